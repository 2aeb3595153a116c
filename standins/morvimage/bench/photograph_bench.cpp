// A photograph of a page on a desk, at 1280x720, 1920x1080 and 2592x1944:
// decode, deskew and crop, colour style and JPEG encode, against a bare
// libjpeg-turbo decode + encode. The "x_baseline" counter is each case's time
// over the baseline's at the same size, the baseline timed after each
// iteration of the case (interleaved).
//   taskset -c 0 morvimage_bench
#include "benchframe.h"
#include "morvimage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

void Encode(tjhandle tj, const unsigned char* pixels, int width, int height, int channels)
{
    unsigned char* out = nullptr;
    unsigned long size = 0;
    int format = channels == 1 ? TJPF_GRAY : channels == 3 ? TJPF_BGR : TJPF_BGRA;
    tjCompress2(tj, pixels, width, 0, height, format, &out, &size, channels == 1 ? TJSAMP_GRAY : TJSAMP_420,
                95, 0);
    benchmark::DoNotOptimize(out);
    tjFree(out);
}

BENCHMARK(BM_DecodeEncodeBaseline)->Apply(BenchFrameSizeArgs)->Unit(benchmark::kMillisecond);

// Arguments: frame width and height, colour style (0 colour, 1 grey, 2
// black-and-white), crop (0 off, 1 deskew and cut).
void BM_Photograph(benchmark::State& state)
{
    const cv::Size size = BenchFrameSize(state);
    const int style = int(state.range(2));
    const bool crop = state.range(3) != 0;
    std::vector<uint8_t> jpeg = BenchPageFrame(size);
    tjhandle enc = tjInitCompress();
    DecodeEncodeBeside baseline(size);
    for (auto _ : state) {
        baseline.Time(state, [&] {
            McvImage* image =
                mcvLoadFromVideoData(jpeg.data(), size.width, size.height, MCV_VIDEO_MJPG, 96, 96);
            auto replace = [&](McvImage* next) {
                if (next) {
                    mcvReleaseImage(&image);
                    image = next;
                }
            };
            if (crop) {
                replace(mcvAdjustSkew(image, MCV_SKEW_PAGE));
                McvRectList found = mcvDetectRect1(image, 0, 0);
                if (found.count > 0)
                    replace(mcvCutR(image, &found.rect[0], found.rect[0].cutMode));
            }
            if (style == 1)
                replace(mcvGrayStyle(image));
            else if (style == 2)
                replace(mcvThreshold(image, 128));
            Encode(enc, mcvGetImageData(image), image->width, image->height, image->channels);
            mcvReleaseImage(&image);
        });
    }
    state.counters["x_baseline"] = baseline.Ratio();
    tjDestroy(enc);
}
BENCHMARK(BM_Photograph)
    ->ArgNames({"w", "h", "style", "crop"})
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (const cv::Size& size : BenchFrameSizes())
            for (int style : {0, 1, 2})
                for (int crop : {0, 1})
                    b->Args({size.width, size.height, style, crop});
    })
    ->Unit(benchmark::kMillisecond);

} // namespace

// The frames are rendered before any timing starts.
int main(int argc, char** argv)
{
    PrepareBenchFrames();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
