// A multi-page PDF of 100 camera photographs (JPEGs of 1280x720, 1920x1080
// and 2592x1944, one size a case, written by SaveRGB888Image at 200 dpi, as
// the photograph server writes them) through AddImageFiletoMultiFile +
// CombineMultiFile, against img2pdf on the same files and against the floor:
// the same bytes read once and written into one file, flushed with fsync as
// the export flushes its document.
// BM_FirstMultiPagePdf: a fresh process's first export (timed by the child
// itself, start-up excluded; img2pdf's whole run, its start-up included), the
// floor in a fresh process too, interleaved round by round; "peak_MB" is the
// exporting child's peak resident memory. BM_MultiPagePdf: later exports in
// one process, the floor and img2pdf interleaved with them.
// Run: build/filemanager/bench/multipagepdf_bench --benchmark_out=/dev/stderr --benchmark_out_format=console
// >/dev/null (the library's debug lines go to standard output). "over_img2pdf" and "over_floor" are the
// export's elapsed time over img2pdf's and the floor's.
// The photographs go to a scratch folder in $TMPDIR (default /tmp), removed at
// the end unless BENCH_KEEP_PHOTOS is set (to profile an export of them).
#include "benchexport.h"
#include "benchsizes.h"
#include "morvfilemanager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const int kPhotos = 100;
const int kQuality = 90;

// A photographed page: a sheet with text-like strokes on a desk, lit
// unevenly, with sensor noise, different for every seed. The sheet is laid
// out on a 2592x1944 frame and scaled to the others.
std::vector<uint8_t> Photograph(uint32_t seed, int width, int height)
{
    std::vector<uint8_t> p((size_t)width * height * 3);
    const int left = 300 * width / 2592, right = 2300 * width / 2592;
    const int top = 120 * height / 1944, bottom = 1850 * height / 1944;
    uint32_t state = seed * 2654435761u + 1;
    int shift = (int)(seed % 37);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            int noise = (int)(state >> 29);
            bool sheet = x > left + shift && x < right && y > top && y < bottom - shift;
            bool stroke =
                sheet && ((x + shift) / 6) % 7 < 4 && (y / 36) % 3 == 1 && ((x / 180) + seed) % 5 != 0;
            int light = 30 * (x + y) / (width + height);
            int base = stroke ? 40 : sheet ? 205 + light : 90 + (y / 50 % 2) * 20;
            uint8_t* px = &p[((size_t)y * width + x) * 3];
            px[0] = (uint8_t)(base + noise - (sheet ? 0 : 30)); // blue
            px[1] = (uint8_t)(base + noise - (sheet ? 0 : 15));
            px[2] = (uint8_t)(base + noise);
        }
    }
    return p;
}

struct PhotoSet
{
    std::string folder;
    std::vector<std::string> files;
    double bytes = 0;
};

// By frame width, made when a case first needs them.
std::map<int, PhotoSet> g_sets;

const PhotoSet& Photos(int width, int height)
{
    auto found = g_sets.find(width);
    if (found != g_sets.end())
        return found->second;
    return g_sets[width] = [&] {
        PhotoSet s;
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/solvane-pdfbench-XXXXXX";
        if (!mkdtemp(&pattern[0]))
            return s;
        s.folder = pattern;
        for (int i = 0; i < kPhotos; ++i) {
            char name[64];
            snprintf(name, sizeof(name), "/photo-%03d.jpg", i);
            std::string path = s.folder + name;
            std::vector<uint8_t> pixels = Photograph((uint32_t)i, width, height);
            MorvFileManager files;
            files.MorvFile_SetResolution(200, 200);
            files.MorvFile_SetCompression(kQuality);
            if (files.SaveRGB888Image((char*)pixels.data(), width, height, 0x31, path.c_str()) != 0)
                return PhotoSet();
            struct stat st;
            stat(path.c_str(), &st);
            s.bytes += (double)st.st_size;
            s.files.push_back(path);
        }
        return s;
    }();
}

std::string g_self;

std::vector<std::string> Img2pdf(const PhotoSet& photos, const std::string& out)
{
    std::vector<std::string> args = {"img2pdf", "-o", out};
    args.insert(args.end(), photos.files.begin(), photos.files.end());
    return args;
}

// The export's, img2pdf's and the floor's mean times and the export's ratios.
void SetTimes(benchmark::State& state, const char* oursName, double ours, double img2pdf, double floor)
{
    const double n = (double)state.iterations();
    state.counters[oursName] = 1000 * ours / n;
    state.counters["img2pdf_ms"] = 1000 * img2pdf / n;
    state.counters["floor_ms"] = 1000 * floor / n;
    state.counters["over_img2pdf"] = ours / img2pdf;
    state.counters["over_floor"] = ours / floor;
}

// A fresh process's first export, which is what a user gets, against img2pdf
// and the floor, each in a fresh process, interleaved round by round.
void BM_FirstMultiPagePdf(benchmark::State& state)
{
    const PhotoSet& photos = Photos(int(state.range(0)), int(state.range(1)));
    if (photos.files.empty()) {
        state.SkipWithError("photographs not written");
        return;
    }
    double oursTime = 0, img2pdfTime = 0, floorTime = 0, peakMb = 0;
    const std::string ours = photos.folder + "/ours.pdf", floorFile = photos.folder + "/floor.bin";
    for (auto _ : state) {
        // Each makes a new file, as the program's exports do.
        unlink(ours.c_str());
        unlink(floorFile.c_str());
        const benchexport::ChildRun floor = benchexport::RunChild(g_self, "--floor", floorFile, photos.files);
        const benchexport::ChildRun img2pdf =
            benchexport::RunQuietly(Img2pdf(photos, photos.folder + "/img2pdf.pdf"));
        const benchexport::ChildRun first = benchexport::RunChild(g_self, "--export", ours, photos.files);
        if (!floor.ok || !img2pdf.ok || !first.ok)
            state.SkipWithError("a child failed");
        floorTime += floor.seconds;
        img2pdfTime += img2pdf.wallSeconds;
        oursTime += first.seconds;
        peakMb = std::max(peakMb, first.peakMb);
        state.SetIterationTime(first.seconds);
    }
    SetTimes(state, "first_ms", oursTime, img2pdfTime, floorTime);
    state.counters["peak_MB"] = peakMb;
    state.counters["inputs_MB"] = photos.bytes / (1024.0 * 1024.0);
}

// Later exports in one process, against img2pdf and the floor, interleaved.
void BM_MultiPagePdf(benchmark::State& state)
{
    const PhotoSet& photos = Photos(int(state.range(0)), int(state.range(1)));
    if (photos.files.empty()) {
        state.SkipWithError("photographs not written");
        return;
    }
    const std::string ours = photos.folder + "/ours.pdf";
    if (benchexport::Export(photos.files, ours) != 0) { // the process's first, reported above
        state.SkipWithError("CombineMultiFile failed");
        return;
    }
    double oursTime = 0, img2pdfTime = 0, floorTime = 0;
    const std::string floorFile = photos.folder + "/floor.bin";
    for (auto _ : state) {
        unlink(ours.c_str());
        unlink(floorFile.c_str());
        double start = benchexport::WallSeconds();
        if (!benchexport::WriteFloor(photos.files, floorFile))
            state.SkipWithError("floor failed");
        floorTime += benchexport::WallSeconds() - start;
        const benchexport::ChildRun img2pdf =
            benchexport::RunQuietly(Img2pdf(photos, photos.folder + "/img2pdf.pdf"));
        if (!img2pdf.ok)
            state.SkipWithError("img2pdf failed");
        img2pdfTime += img2pdf.wallSeconds;
        start = benchexport::WallSeconds();
        if (benchexport::Export(photos.files, ours) != 0)
            state.SkipWithError("CombineMultiFile failed");
        const double seconds = benchexport::WallSeconds() - start;
        oursTime += seconds;
        state.SetIterationTime(seconds);
    }
    SetTimes(state, "ours_ms", oursTime, img2pdfTime, floorTime);
    state.counters["pdf_MB"] = benchexport::FileMb(ours);
}

void RemovePhotos()
{
    if (getenv("BENCH_KEEP_PHOTOS"))
        return;
    for (const auto& [width, photos] : g_sets) {
        for (const std::string& f : photos.files)
            unlink(f.c_str());
        for (const char* name : {"/ours.pdf", "/img2pdf.pdf", "/floor.bin"})
            unlink((photos.folder + name).c_str());
        if (!photos.folder.empty())
            rmdir(photos.folder.c_str());
    }
}

} // namespace

void BySize(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"w", "h"});
    for (const BenchSize& size : kBenchSizes)
        b->Args({size.width, size.height});
    b->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
}

BENCHMARK(BM_FirstMultiPagePdf)->Apply(BySize);
BENCHMARK(BM_MultiPagePdf)->Apply(BySize);

int main(int argc, char** argv)
{
    const int child = benchexport::ChildMain(argc, argv);
    if (child >= 0)
        return child;
    g_self = argv[0];
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemovePhotos();
    return 0;
}
