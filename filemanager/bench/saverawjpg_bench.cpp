// SaveRGB888Image of a BGR buffer (1280x720, 1920x1080, 2592x1944) to JPG at
// quality 95, against a bare libjpeg-turbo compression of the same pixels at
// the same quality.
// Run: build/filemanager/bench/saverawjpg_bench --benchmark_out=/dev/stderr --benchmark_out_format=console
// >/dev/null (the library's debug lines go to standard output). Counters of SaveRGB888Image: "ratio_cpu" is
// its processor time over tjCompress2's, "ratio_wall" the same for elapsed time (which also holds the writing
// of the file, that the bare compression does not do).
#include "benchsizes.h"
#include "morvfilemanager.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kQuality = 95;

struct Frame
{
    int width;
    int height;
};

Frame FrameOf(const benchmark::State& state)
{
    return {int(state.range(0)), int(state.range(1))};
}

// A document-like picture: smooth shading with text-like strokes, so the
// entropy coder works as hard as on a real photograph. Made once per size.
const std::vector<uint8_t>& Pixels(Frame frame)
{
    static std::map<int, std::vector<uint8_t>> made;
    std::vector<uint8_t>& p = made[frame.width];
    if (!p.empty())
        return p;
    p.resize((size_t)frame.width * frame.height * 3);
    uint32_t state = 12345;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            state = state * 1664525u + 1013904223u;
            uint8_t noise = (uint8_t)(state >> 28);
            bool stroke = ((x / 7) % 9 == 0 && (y / 40) % 3 == 1) || ((y % 40) < 3 && (x / 300) % 2 == 0);
            uint8_t base = stroke ? 30 : (uint8_t)(200 + (x + y) % 40);
            uint8_t* px = &p[((size_t)y * frame.width + x) * 3];
            px[0] = (uint8_t)(base + noise);
            px[1] = (uint8_t)(base - noise / 2);
            px[2] = (uint8_t)(base + noise / 3);
        }
    }
    return p;
}

// One bare compression's processor and elapsed time, per frame width, from
// BM_TurboJpegCompress for BM_SaveRGB888Image's ratios.
std::map<int, double> g_turboCpu;
std::map<int, double> g_turboWall;

double ThreadCpuSeconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int Compress(tjhandle handle, const std::vector<uint8_t>& pixels, Frame frame, unsigned char** jpeg,
             unsigned long* size)
{
    return tjCompress2(handle, pixels.data(), frame.width, frame.width * 3, frame.height, TJPF_BGR, jpeg,
                       size, TJSAMP_420, kQuality, 0);
}

int Save(const std::vector<uint8_t>& pixels, Frame frame, const std::string& path)
{
    MorvFileManager files;
    files.MorvFile_SetResolution(200, 200);
    files.MorvFile_SetCompression(kQuality);
    return files.SaveRGB888Image((char*)pixels.data(), frame.width, frame.height, 0x31, path.c_str());
}

void BM_TurboJpegCompress(benchmark::State& state)
{
    const Frame frame = FrameOf(state);
    const std::vector<uint8_t>& pixels = Pixels(frame);
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    double cpu = 0;
    double wall = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        double cpuStart = ThreadCpuSeconds();
        double wallStart = WallSeconds();
        if (Compress(handle, pixels, frame, &jpeg, &size) != 0)
            state.SkipWithError(tjGetErrorStr2(handle));
        cpu += ThreadCpuSeconds() - cpuStart;
        wall += WallSeconds() - wallStart;
        ++runs;
        benchmark::DoNotOptimize(size);
    }
    g_turboCpu[frame.width] = runs ? cpu / runs : 0;
    g_turboWall[frame.width] = runs ? wall / runs : 0;
    tjFree(jpeg);
    tjDestroy(handle);
    state.counters["bytes"] = (double)size;
}

void BM_SaveRGB888Image(benchmark::State& state)
{
    const Frame frame = FrameOf(state);
    std::vector<uint8_t> pixels = Pixels(frame);
    char folder[] = "/tmp/solvane-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    std::string path = std::string(folder) + "/photo.jpg";
    double cpu = 0;
    double wall = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        double cpuStart = ThreadCpuSeconds();
        double wallStart = WallSeconds();
        if (Save(pixels, frame, path) != 0)
            state.SkipWithError("SaveRGB888Image failed");
        cpu += ThreadCpuSeconds() - cpuStart;
        wall += WallSeconds() - wallStart;
        ++runs;
    }
    unlink(path.c_str());
    rmdir(folder);
    const double turboCpu = g_turboCpu[frame.width];
    const double turboWall = g_turboWall[frame.width];
    if (runs && turboCpu > 0 && turboWall > 0) {
        state.counters["ratio_cpu"] = (cpu / runs) / turboCpu;
        state.counters["ratio_wall"] = (wall / runs) / turboWall;
    }
}

// Both in turn in every iteration, so that a busy machine slows both alike.
void BM_SaveRGB888ImageOverTurbo(benchmark::State& state)
{
    const Frame frame = FrameOf(state);
    std::vector<uint8_t> pixels = Pixels(frame);
    char folder[] = "/tmp/solvane-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    std::string path = std::string(folder) + "/photo.jpg";
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    double turboCpu = 0, turboWall = 0, saveCpu = 0, saveWall = 0;
    for (auto _ : state) {
        double cpu = ThreadCpuSeconds();
        double wall = WallSeconds();
        Compress(handle, pixels, frame, &jpeg, &size);
        turboCpu += ThreadCpuSeconds() - cpu;
        turboWall += WallSeconds() - wall;
        cpu = ThreadCpuSeconds();
        wall = WallSeconds();
        if (Save(pixels, frame, path) != 0)
            state.SkipWithError("SaveRGB888Image failed");
        saveCpu += ThreadCpuSeconds() - cpu;
        saveWall += WallSeconds() - wall;
    }
    tjFree(jpeg);
    tjDestroy(handle);
    unlink(path.c_str());
    rmdir(folder);
    if (turboCpu > 0 && turboWall > 0) {
        state.counters["ratio_cpu"] = saveCpu / turboCpu;
        state.counters["ratio_wall"] = saveWall / turboWall;
    }
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"w", "h"});
    for (const BenchSize& size : kBenchSizes)
        b->Args({size.width, size.height});
}

} // namespace

BENCHMARK(BM_SaveRGB888ImageOverTurbo)->Apply(Sizes)->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(BM_TurboJpegCompress)->Apply(Sizes)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SaveRGB888Image)->Apply(Sizes)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
