// Page detection on real photographs with hand-labelled corners: the Jaccard
// index of the quad that mcvDetectRect1 finds against the label, per
// photograph, over the set and per hard-case kind, the skew error, and the
// detection time as a multiple of one full decode of the same photograph.
//   morvimage_detect_bench [FOLDER] [--json=FOUND.json] [benchmark options]
// FOLDER (or $DOCUMENT_PHOTOS) holds corners.json, images/ and
// optionally manifest.json with each photograph's kinds. --json writes the
// found quads in the labels' format (null where nothing was found) for
// checking with another scorer.
#include "morvimage.h"
#include "photoset.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kTimedRuns = 3; // the fastest run counts: others share the machine

struct ImageDeleter
{
    void operator()(McvImage* image) const { mcvReleaseImage(&image); }
};
using ImagePtr = std::unique_ptr<McvImage, ImageDeleter>;

// The library takes no length and reads the stream up to its end marker; the
// size it is told is only checked against the stream's, so pass the stored
// one once it is known.
ImagePtr Decode(const LabelledPhoto& photo, cv::Size size = {})
{
    std::vector<uint8_t> bytes = photo.jpeg;
    return ImagePtr(mcvLoadFromVideoData(bytes.data(), size.width, size.height, MCV_VIDEO_MJPG, 96, 96));
}

// The page's skew in degrees counter-clockwise from its four sides, each
// folded onto the top side's direction and weighted by its length.
double LabelSkew(const std::vector<cv::Point2f>& q)
{
    double sum = 0, weight = 0;
    for (int i = 0; i < 4; ++i) {
        cv::Point2f d = q[size_t((i + 1) % 4)] - q[size_t(i)];
        double length = std::sqrt(d.dot(d));
        double a = std::atan2(d.y, d.x) * 180.0 / CV_PI - 90.0 * i;
        while (a > 45)
            a -= 90;
        while (a <= -45)
            a += 90;
        sum += a * length;
        weight += length;
    }
    return -sum / weight;
}

// The labels start at the corner nearest the picture's top-left, not at the
// page's own top, so a skew is only known up to a quarter turn: fold the
// difference into (-45, 45].
double QuarterFolded(double degrees)
{
    while (degrees > 45)
        degrees -= 90;
    while (degrees <= -45)
        degrees += 90;
    return degrees;
}

template <typename F> double Seconds(F&& run)
{
    auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Row
{
    const LabelledPhoto* photo;
    int width = 0, height = 0;
    bool found = false;
    std::vector<cv::Point2f> quad;
    double jaccard = 0;
    bool skewKnown = false;
    double skewError = 0;
    bool textKnown = false; // the text-first mode
    double textError = 0;
    double decodeSeconds = 0, detectSeconds = 0;
};

Row Measure(const LabelledPhoto& photo)
{
    Row row;
    row.photo = &photo;
    ImagePtr image = Decode(photo, photo.size);
    if (!image)
        return row;
    row.width = image->width;
    row.height = image->height;
    // As the photograph processing calls it: a fresh picture, no options.
    McvRectList list = mcvDetectRect1(image.get(), 0, 0);
    if (list.count > 0) {
        row.found = true;
        for (const McvPoint& p : list.rect[0].corner)
            row.quad.emplace_back(float(p.x), float(p.y));
        row.jaccard = QuadJaccard(row.quad, photo.corners);
    }
    float skew = 0;
    if (mcvEstimateSkew(image.get(), MCV_SKEW_PAGE, &skew) == 0) {
        row.skewKnown = true;
        row.skewError = QuarterFolded(skew - LabelSkew(photo.corners));
    }
    if (mcvEstimateSkew(image.get(), MCV_SKEW_TEXT, &skew) == 0) {
        row.textKnown = true;
        row.textError = QuarterFolded(skew - LabelSkew(photo.corners));
    }
    // Decode and detection by turns, so that both see the same machine load;
    // the fastest of each counts.
    row.decodeSeconds = row.detectSeconds = 1e9;
    for (int i = 0; i < kTimedRuns; ++i) {
        row.decodeSeconds = std::min(row.decodeSeconds,
                                     Seconds([&] { benchmark::DoNotOptimize(Decode(photo, photo.size)); }));
        row.detectSeconds = std::min(row.detectSeconds, Seconds([&] {
                                         McvRectList again = mcvDetectRect1(image.get(), 0, 0);
                                         benchmark::DoNotOptimize(again.count);
                                     }));
    }
    return row;
}

void WriteJson(const std::string& path, const std::vector<Row>& rows)
{
    std::ofstream out(path);
    out << "{\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        out << " \"" << rows[i].photo->name << "\": ";
        if (!rows[i].found) {
            out << "null";
        } else {
            out << "[";
            for (size_t k = 0; k < 4; ++k)
                out << (k ? ", " : "") << "[" << rows[i].quad[k].x << ", " << rows[i].quad[k].y << "]";
            out << "]";
        }
        out << (i + 1 < rows.size() ? ",\n" : "\n");
    }
    out << "}\n";
}

void PrintTable(const std::vector<Row>& rows)
{
    printf("%-34s %9s %7s %8s %9s %9s %6s\n", "photograph", "size", "Jaccard", "skew err", "decode ms",
           "detect ms", "ratio");
    for (const Row& r : rows) {
        char skew[16] = "-";
        if (r.skewKnown)
            snprintf(skew, sizeof(skew), "%+.2f", r.skewError);
        char size[24];
        snprintf(size, sizeof(size), "%dx%d", r.width, r.height);
        printf("%-34s %9s %7.4f %8s %9.1f %9.1f %6.2f%s\n", r.photo->name.c_str(), size, r.jaccard, skew,
               r.decodeSeconds * 1e3, r.detectSeconds * 1e3, r.detectSeconds / r.decodeSeconds,
               r.found ? "" : "  (no page)");
    }
    double sum = 0, decode1600 = 0, detect1600 = 0;
    int below = 0, notFound = 0, skewOff = 0, skewKnown = 0, full = 0;
    for (const Row& r : rows) {
        sum += r.jaccard;
        below += r.jaccard < 0.5;
        notFound += !r.found;
        if (r.skewKnown) {
            ++skewKnown;
            skewOff += std::fabs(r.skewError) > 2;
        }
        if (std::max(r.width, r.height) == 1600) {
            ++full;
            decode1600 += r.decodeSeconds;
            detect1600 += r.detectSeconds;
        }
    }
    std::vector<const Row*> order;
    for (const Row& r : rows)
        order.push_back(&r);
    std::sort(order.begin(), order.end(), [](const Row* a, const Row* b) { return a->jaccard < b->jaccard; });
    printf("\nphotographs %zu  mean Jaccard %.4f  below 0.5: %d  no page: %d\n", rows.size(),
           sum / double(rows.size()), below, notFound);
    printf("skew measured on %d, off by more than 2 degrees on %d\n", skewKnown, skewOff);
    printf("worst five:");
    for (size_t i = 0; i < std::min<size_t>(5, order.size()); ++i)
        printf(" %s %.4f%s", order[i]->photo->name.c_str(), order[i]->jaccard, i < 4 ? "," : "\n");
    if (full > 0)
        printf(
            "time ratio detection / decode over the %d photographs of 1600 px: %.2fx (%.1f ms / %.1f ms)\n",
            full, detect1600 / decode1600, detect1600 / full * 1e3, decode1600 / full * 1e3);
}

bool HasKind(const Row& r, const std::string& kind)
{
    const std::vector<std::string>& kinds = r.photo->kinds;
    if (kind == "*")
        return true;
    if (kind == "-")
        return kinds.empty();
    if (kind == "+")
        return !kinds.empty();
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// One line per group: all, the photographs without a kind, those with one,
// then each kind (a photograph may have several). The skew errors are those
// of the page-first mode and of the text-first one.
void PrintKinds(const std::vector<Row>& rows)
{
    const std::pair<const char*, const char*> groups[] = {{"*", "all"},
                                                          {"-", "no kind (first set)"},
                                                          {"+", "any kind (added set)"},
                                                          {"a", "(a) hand over an edge"},
                                                          {"b", "(b) tilted 25-45 deg"},
                                                          {"c", "(c) light on light"},
                                                          {"d", "(d) magazine pictures"},
                                                          {"e", "(e) held in the air"}};
    printf("\n%-24s %4s %8s %8s %7s %10s %10s %10s %10s\n", "kind", "n", "Jaccard", "lowest", "no page",
           "|skew| med", "|skew| max", "text med", "text max");
    auto median = [](std::vector<double>& v) { return v.empty() ? 0.0 : v[v.size() / 2]; };
    for (const auto& group : groups) {
        std::vector<double> skews, texts;
        double sum = 0, lowest = 1;
        int n = 0, missing = 0;
        for (const Row& r : rows) {
            if (!HasKind(r, group.first))
                continue;
            ++n;
            sum += r.jaccard;
            lowest = std::min(lowest, r.jaccard);
            missing += !r.found;
            if (r.skewKnown)
                skews.push_back(std::fabs(r.skewError));
            if (r.textKnown)
                texts.push_back(std::fabs(r.textError));
        }
        if (n == 0)
            continue;
        std::sort(skews.begin(), skews.end());
        std::sort(texts.begin(), texts.end());
        printf("%-24s %4d %8.4f %8.4f %7d %10.2f %10.2f %10.2f %10.2f\n", group.second, n, sum / n, lowest,
               missing, median(skews), skews.empty() ? 0.0 : skews.back(), median(texts),
               texts.empty() ? 0.0 : texts.back());
    }
}

std::vector<LabelledPhoto> gPhotos;

// The same two times under Google Benchmark, over the whole set per iteration.
void BM_DecodeSet(benchmark::State& state)
{
    for (auto _ : state)
        for (const LabelledPhoto& p : gPhotos)
            benchmark::DoNotOptimize(Decode(p, p.size));
}
BENCHMARK(BM_DecodeSet)->Unit(benchmark::kMillisecond);

void BM_DetectSet(benchmark::State& state)
{
    std::vector<ImagePtr> images;
    for (const LabelledPhoto& p : gPhotos)
        images.push_back(Decode(p, p.size));
    for (auto _ : state)
        for (ImagePtr& image : images)
            if (image)
                benchmark::DoNotOptimize(mcvDetectRect1(image.get(), 0, 0).count);
}
BENCHMARK(BM_DetectSet)->Unit(benchmark::kMillisecond);

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const char* fromEnvironment = getenv("DOCUMENT_PHOTOS");
    std::string folder = fromEnvironment ? fromEnvironment : "", json;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--json=", 7) == 0)
            json = argv[i] + 7;
        else if (argv[i][0] != '-')
            folder = argv[i];
        else
            return benchmark::ReportUnrecognizedArguments(argc, argv) ? 1 : 0;
    }
    if (folder.empty() || !IsFolder(folder)) {
        fprintf(stderr, "no photograph folder at '%s'; name one: %s FOLDER (or DOCUMENT_PHOTOS)\n",
                folder.c_str(), argv[0]);
        return 1;
    }
    std::string error;
    if (!LoadPhotoSet(folder, gPhotos, error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    mcvInit();
    std::vector<Row> rows;
    for (const LabelledPhoto& p : gPhotos)
        rows.push_back(Measure(p));
    PrintTable(rows);
    PrintKinds(rows);
    if (!json.empty())
        WriteJson(json, rows);
    fflush(stdout);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
