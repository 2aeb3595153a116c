// A 2592x1944 photograph of a page on a desk: decode, deskew and crop, colour
// style and JPEG encode, against a bare libjpeg-turbo decode + encode. The
// "x_baseline" counter is each case's time over the baseline's.
//   taskset -c 0 morvimage_bench
#include "morvimage.h"
#include "pagescene.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <vector>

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

double BaselineSeconds()
{
    static const double seconds = [] {
        const std::vector<uint8_t>& jpeg = Frame();
        tjhandle dec = tjInitDecompress(), enc = tjInitCompress();
        std::vector<unsigned char> pixels(2592 * 1944 * 3);
        const int runs = 10;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i) {
            tjDecompress2(dec, jpeg.data(), jpeg.size(), pixels.data(), 2592, 0, 1944, TJPF_BGR, 0);
            Encode(enc, pixels.data(), 2592, 1944, 3);
        }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
        tjDestroy(dec);
        tjDestroy(enc);
        return s;
    }();
    return seconds;
}

void BM_DecodeEncodeBaseline(benchmark::State& state)
{
    const std::vector<uint8_t>& jpeg = Frame();
    tjhandle dec = tjInitDecompress(), enc = tjInitCompress();
    std::vector<unsigned char> pixels(2592 * 1944 * 3);
    for (auto _ : state) {
        tjDecompress2(dec, jpeg.data(), jpeg.size(), pixels.data(), 2592, 0, 1944, TJPF_BGR, 0);
        Encode(enc, pixels.data(), 2592, 1944, 3);
    }
    tjDestroy(dec);
    tjDestroy(enc);
}
BENCHMARK(BM_DecodeEncodeBaseline)->Unit(benchmark::kMillisecond);

// Arguments: colour style (0 colour, 1 grey, 2 black-and-white), crop (0 off,
// 1 deskew and cut).
void BM_Photograph(benchmark::State& state)
{
    const int style = int(state.range(0));
    const bool crop = state.range(1) != 0;
    std::vector<uint8_t> jpeg = Frame();
    tjhandle enc = tjInitCompress();
    double baseline = BaselineSeconds();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        McvImage* image = mcvLoadFromVideoData(jpeg.data(), 2592, 1944, MCV_VIDEO_MJPG, 96, 96);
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
    }
    double perRun = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                    double(state.iterations());
    state.counters["x_baseline"] = perRun / baseline;
    tjDestroy(enc);
}
BENCHMARK(BM_Photograph)
    ->ArgNames({"style", "crop"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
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
