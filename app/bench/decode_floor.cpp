// The floor of the whole-program benchmark: the processor time of one full
// libjpeg-turbo decode of the very frame the simulated camera sends, measured
// while the program runs, so both see the same machine.
//
//   decode_floor --save FILE NODE WIDTH HEIGHT
//       takes one MJPG frame from the camera node into FILE (before the
//       program opens the camera and holds it while streaming);
//   decode_floor --file FILE --seconds S --rate FPS [--burst N]
//       decodes FILE once per camera period for S seconds, each time from a
//       fresh copy of its bytes, and once a second N (10) times back to back,
//       then prints one line:
//       paced_ms=<median> paced_mean_ms=<mean> hot_ms=<median of the bursts>
//       n=<paced decodes> hot_n=<burst decodes> skipped=<periods passed over>
//       bytes=<frame size> size=<W>x<H>
#include "floorgrab.h"
#include "floorpace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

namespace {
int Usage(const char* self)
{
    fprintf(stderr,
            "usage: %s --save FILE NODE WIDTH HEIGHT\n"
            "       %s --file FILE --seconds S --rate FPS [--burst N]\n",
            self, self);
    return 2;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<long>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 != 0)
        return *middle;
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

double Mean(const std::vector<double>& values)
{
    return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / values.size();
}

// Positive number or 0 (not a number, trailing text, not positive).
double Positive(const char* text)
{
    char* end = nullptr;
    const double value = strtod(text, &end);
    return end != text && *end == '\0' && value > 0 ? value : 0;
}

int Save(const char* file, const char* node, const char* width, const char* height)
{
    const int w = atoi(width), h = atoi(height);
    if (w <= 0 || h <= 0)
        return 2;
    std::vector<unsigned char> frame;
    if (GrabMjpgFrame(node, w, h, frame) != 0)
        return 1;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    out.close();
    if (!out) {
        fprintf(stderr, "decode_floor: cannot write %s\n", file);
        return 1;
    }
    return 0;
}

int Paced(const char* file, const PacedOptions& options)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> jpeg{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    if (!in || jpeg.empty()) {
        fprintf(stderr, "decode_floor: cannot read %s\n", file);
        return 1;
    }
    PacedResult result;
    if (MeasurePacedDecodes(jpeg, options, result) != 0)
        return 1;
    if (result.pacedMs.empty()) {
        fprintf(stderr, "decode_floor: the window is shorter than one period\n");
        return 1;
    }
    printf("paced_ms=%.3f paced_mean_ms=%.3f hot_ms=%.3f n=%zu hot_n=%zu skipped=%ld bytes=%zu size=%dx%d\n",
           Median(result.pacedMs), Mean(result.pacedMs), Median(result.hotMs), result.pacedMs.size(),
           result.hotMs.size(), result.skippedPeriods, jpeg.size(), result.width, result.height);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && strcmp(argv[1], "--save") == 0)
        return Save(argv[2], argv[3], argv[4], argv[5]);

    const char* file = nullptr;
    PacedOptions options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--file")
            file = value;
        else if (name == "--seconds")
            options.seconds = Positive(value);
        else if (name == "--rate")
            options.rate = Positive(value);
        else if (name == "--burst")
            options.burst = atoi(value);
        else
            return Usage(argv[0]);
    }
    if (argc % 2 == 0 || !file || options.seconds <= 0 || options.rate <= 0 || options.burst < 0)
        return Usage(argv[0]);
    return Paced(file, options);
}
