// The photograph path of SaveVideoData on a frame of a page on a desk, at
// 1280x720, 1920x1080 and 2592x1944, for each colour style with crop off and
// on, written as a JPG file by the image file manager; "x_baseline" is each
// case's time over a bare libjpeg-turbo decode + encode of the same frame,
// timed after each iteration of the case (interleaved).
//   taskset -c 0 photograph_server_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "benchframe.h"
#include "cimageprocessserver.h"

namespace {

BENCHMARK(BM_DecodeEncodeBaseline)->Apply(BenchFrameSizeArgs)->Unit(benchmark::kMillisecond);

// Arguments: frame width and height, colour style (0 colour, 1 grey, 2
// black-and-white), crop (-1 off, 0 deskew and cut).
void BM_SaveVideoData(benchmark::State& state)
{
    const cv::Size size = BenchFrameSize(state);
    std::vector<uint8_t> frame = BenchPageFrame(size);
    DecodeEncodeBeside baseline(size);
    std::string path = "/tmp/photograph-bench-" + std::to_string(getpid()) + ".jpg";
    CImageProcessServer server;
    server.SetImageJPGQuality(95);
    server.SetImageColorStyle(int(state.range(2)));
    server.SetAutoCrop(int(state.range(3)));
    // Its debug lines would flood the report; send them nowhere meanwhile.
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDOUT_FILENO);
    bool failed = false;
    for (auto _ : state) {
        baseline.Time(state, [&] {
            failed =
                failed || server.SaveVideoData(frame.data(), size.width, size.height, 0, path.c_str()) != 0;
        });
    }
    if (failed) {
        state.SkipWithError("save failed");
    }
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(devnull);
    state.counters["x_baseline"] = baseline.Ratio();
    unlink(path.c_str());
}
BENCHMARK(BM_SaveVideoData)
    ->ArgNames({"w", "h", "style", "crop"})
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (const cv::Size& size : BenchFrameSizes()) {
            for (int style : {0, 1, 2}) {
                for (int crop : {-1, 0}) {
                    b->Args({size.width, size.height, style, crop});
                }
            }
        }
    })
    ->Unit(benchmark::kMillisecond);

} // namespace

// The frames are rendered before any timing starts.
int main(int argc, char** argv)
{
    PrepareBenchFrames();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
