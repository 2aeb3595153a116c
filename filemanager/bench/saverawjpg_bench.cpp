// SaveRGB888Image of a 2592x1944 BGR buffer to JPG at quality 95, against a
// bare libjpeg-turbo compression of the same pixels at the same quality.
// Run: build/filemanager/bench/saverawjpg_bench --benchmark_out=/dev/stderr --benchmark_out_format=console
// >/dev/null (the library's debug lines go to standard output). Counters of SaveRGB888Image: "ratio_cpu" is
// its processor time over tjCompress2's, "ratio_wall" the same for elapsed time (which also holds the writing
// of the file, that the bare compression does not do).
#include "morvfilemanager.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kWidth = 2592;
const int kHeight = 1944;
const int kQuality = 95;

// A document-like picture: smooth shading with text-like strokes, so the
// entropy coder works as hard as on a real photograph.
const std::vector<uint8_t>& Pixels()
{
    static std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p((size_t)kWidth * kHeight * 3);
        uint32_t state = 12345;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                state = state * 1664525u + 1013904223u;
                uint8_t noise = (uint8_t)(state >> 28);
                bool stroke = ((x / 7) % 9 == 0 && (y / 40) % 3 == 1) || ((y % 40) < 3 && (x / 300) % 2 == 0);
                uint8_t base = stroke ? 30 : (uint8_t)(200 + (x + y) % 40);
                uint8_t* px = &p[((size_t)y * kWidth + x) * 3];
                px[0] = (uint8_t)(base + noise);
                px[1] = (uint8_t)(base - noise / 2);
                px[2] = (uint8_t)(base + noise / 3);
            }
        }
        return p;
    }();
    return pixels;
}

double g_turboCpu = 0;
double g_turboWall = 0;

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

void BM_TurboJpegCompress(benchmark::State& state)
{
    const std::vector<uint8_t>& pixels = Pixels();
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    double cpu = 0;
    double wall = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        double cpuStart = ThreadCpuSeconds();
        double wallStart = WallSeconds();
        if (tjCompress2(handle, pixels.data(), kWidth, kWidth * 3, kHeight, TJPF_BGR, &jpeg, &size,
                        TJSAMP_420, kQuality, 0) != 0)
            state.SkipWithError(tjGetErrorStr2(handle));
        cpu += ThreadCpuSeconds() - cpuStart;
        wall += WallSeconds() - wallStart;
        ++runs;
        benchmark::DoNotOptimize(size);
    }
    g_turboCpu = runs ? cpu / runs : 0;
    g_turboWall = runs ? wall / runs : 0;
    tjFree(jpeg);
    tjDestroy(handle);
    state.counters["bytes"] = (double)size;
}

void BM_SaveRGB888Image(benchmark::State& state)
{
    std::vector<uint8_t> pixels = Pixels();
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
        MorvFileManager files;
        files.MorvFile_SetResolution(200, 200);
        files.MorvFile_SetCompression(kQuality);
        if (files.SaveRGB888Image((char*)pixels.data(), kWidth, kHeight, 0x31, path.c_str()) != 0)
            state.SkipWithError("SaveRGB888Image failed");
        cpu += ThreadCpuSeconds() - cpuStart;
        wall += WallSeconds() - wallStart;
        ++runs;
    }
    unlink(path.c_str());
    rmdir(folder);
    if (runs && g_turboCpu > 0 && g_turboWall > 0) {
        state.counters["ratio_cpu"] = (cpu / runs) / g_turboCpu;
        state.counters["ratio_wall"] = (wall / runs) / g_turboWall;
    }
}

// Both in turn in every iteration, so that a busy machine slows both alike.
void BM_SaveRGB888ImageOverTurbo(benchmark::State& state)
{
    std::vector<uint8_t> pixels = Pixels();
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
        tjCompress2(handle, pixels.data(), kWidth, kWidth * 3, kHeight, TJPF_BGR, &jpeg, &size, TJSAMP_420,
                    kQuality, 0);
        turboCpu += ThreadCpuSeconds() - cpu;
        turboWall += WallSeconds() - wall;
        cpu = ThreadCpuSeconds();
        wall = WallSeconds();
        MorvFileManager files;
        files.MorvFile_SetResolution(200, 200);
        files.MorvFile_SetCompression(kQuality);
        if (files.SaveRGB888Image((char*)pixels.data(), kWidth, kHeight, 0x31, path.c_str()) != 0)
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

} // namespace

BENCHMARK(BM_SaveRGB888ImageOverTurbo)->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(BM_TurboJpegCompress)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SaveRGB888Image)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
