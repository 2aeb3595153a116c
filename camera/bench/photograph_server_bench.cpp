// The photograph path of SaveVideoData on a 2592x1944 frame of a page on a
// desk, for each colour style with crop off and on, written as a JPG file by
// the image file manager; "x_baseline" is each case's time over a bare
// libjpeg-turbo decode + encode of the same frame.
//   taskset -c 0 photograph_server_bench
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cimageprocessserver.h"
#include "pagescene.h"

namespace {

const std::vector<uint8_t>& Frame()
{
    static const std::vector<uint8_t> jpeg = [] {
        PageScene s;
        s.name = "bench";
        s.frame = {2592, 1944};
        s.page = {1300, 1700};
        s.centre = {1250, 990};
        s.angle = 7;
        return RenderScene(s).jpeg;
    }();
    return jpeg;
}

double DecodeEncodeOnce(tjhandle dec, tjhandle enc, std::vector<unsigned char>& pixels)
{
    const std::vector<uint8_t>& jpeg = Frame();
    auto start = std::chrono::steady_clock::now();
    tjDecompress2(dec, jpeg.data(), jpeg.size(), pixels.data(), 2592, 0, 1944, TJPF_BGR, 0);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(enc, pixels.data(), 2592, 0, 1944, TJPF_BGR, &out, &size, TJSAMP_420, 95, 0);
    tjFree(out);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double BaselineSeconds()
{
    static const double seconds = [] {
        tjhandle dec = tjInitDecompress(), enc = tjInitCompress();
        std::vector<unsigned char> pixels(2592 * 1944 * 3);
        double total = 0;
        const int runs = 10;
        for (int i = 0; i < runs; ++i)
            total += DecodeEncodeOnce(dec, enc, pixels);
        tjDestroy(dec);
        tjDestroy(enc);
        return total / runs;
    }();
    return seconds;
}

void BM_DecodeEncodeBaseline(benchmark::State& state)
{
    tjhandle dec = tjInitDecompress(), enc = tjInitCompress();
    std::vector<unsigned char> pixels(2592 * 1944 * 3);
    for (auto _ : state)
        DecodeEncodeOnce(dec, enc, pixels);
    tjDestroy(dec);
    tjDestroy(enc);
}
BENCHMARK(BM_DecodeEncodeBaseline)->Unit(benchmark::kMillisecond);

// Arguments: colour style (0 colour, 1 grey, 2 black-and-white), crop (-1
// off, 0 deskew and cut).
void BM_SaveVideoData(benchmark::State& state)
{
    std::vector<uint8_t> frame = Frame();
    double baseline = BaselineSeconds();
    std::string path = "/tmp/photograph-bench-" + std::to_string(getpid()) + ".jpg";
    CImageProcessServer server;
    server.SetImageJPGQuality(95);
    server.SetImageColorStyle(int(state.range(0)));
    server.SetAutoCrop(int(state.range(1)));
    // Its debug lines would flood the report; send them nowhere meanwhile.
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDOUT_FILENO);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (server.SaveVideoData(frame.data(), 2592, 1944, 0, path.c_str()) != 0)
            state.SkipWithError("save failed");
    }
    double perRun = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                    double(state.iterations());
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(devnull);
    state.counters["x_baseline"] = perRun / baseline;
    unlink(path.c_str());
}
BENCHMARK(BM_SaveVideoData)
    ->ArgNames({"style", "crop"})
    ->ArgsProduct({{0, 1, 2}, {-1, 0}})
    ->Unit(benchmark::kMillisecond);

} // namespace

// The frame is rendered and the baseline measured before any timing starts.
int main(int argc, char** argv)
{
    Frame();
    BaselineSeconds();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
