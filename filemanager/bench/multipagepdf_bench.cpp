// A multi-page PDF of 100 camera photographs (JPEGs of 1280x720, 1920x1080
// and 2592x1944, one size a case, written by
// SaveRGB888Image at 200 dpi, as the photograph server writes them) through
// AddImageFiletoMultiFile + CombineMultiFile, against img2pdf on the same files
// and against cat of the files to /dev/null (the floor: reading them once).
// Run: build/filemanager/bench/multipagepdf_bench --benchmark_out=/dev/stderr --benchmark_out_format=console
// >/dev/null (the library's debug lines go to standard output). Counters: "over_img2pdf" and "over_cat" are
// the combine's elapsed time over img2pdf's and cat's; "peak_MB" is the peak resident memory of a process
// that makes the same document, "inputs_MB" the sum of the photographs' sizes.
// The photographs go to a scratch folder in $TMPDIR (default /tmp).
#include "benchsizes.h"
#include "morvfilemanager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <utility>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const int kPhotos = 100;
const int kQuality = 90;

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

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

// Runs a command with its output discarded; its exit status, and its peak
// resident memory in kB.
int RunQuietly(const std::vector<std::string>& args, long* peakKb = nullptr)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid)
        return -1;
    if (peakKb)
        *peakKb = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Combine(const std::vector<std::string>& files, const std::string& out)
{
    MorvFileManager manager;
    for (const std::string& file : files)
        if (manager.AddImageFiletoMultiFile(file.c_str()) != 0)
            return -1;
    manager.MorvFile_SetResolution(200, 200);
    manager.MorvFile_SetCompression(kQuality);
    return manager.CombineMultiFile(out.c_str());
}

std::string g_self;

void BM_MultiPagePdf(benchmark::State& state)
{
    const PhotoSet& photos = Photos(int(state.range(0)), int(state.range(1)));
    if (photos.files.empty()) {
        state.SkipWithError("photographs not written");
        return;
    }
    std::string ours = photos.folder + "/ours.pdf";
    std::string theirs = photos.folder + "/img2pdf.pdf";
    std::vector<std::string> cat = {"cat"};
    std::vector<std::string> img2pdf = {"img2pdf", "-o", theirs};
    for (const std::string& f : photos.files) {
        cat.push_back(f);
        img2pdf.push_back(f);
    }
    double oursTime = 0, img2pdfTime = 0, catTime = 0;
    for (auto _ : state) {
        double start = WallSeconds();
        if (RunQuietly(cat) != 0)
            state.SkipWithError("cat failed");
        catTime += WallSeconds() - start;
        start = WallSeconds();
        if (RunQuietly(img2pdf) != 0)
            state.SkipWithError("img2pdf failed");
        img2pdfTime += WallSeconds() - start;
        start = WallSeconds();
        if (Combine(photos.files, ours) != 0)
            state.SkipWithError("CombineMultiFile failed");
        oursTime += WallSeconds() - start;
    }
    // Peak memory of a process that does nothing but the same document.
    std::vector<std::string> child = {g_self, "--combine", photos.folder + "/child.pdf"};
    for (const std::string& f : photos.files)
        child.push_back(f);
    long peakKb = 0;
    if (RunQuietly(child, &peakKb) != 0)
        state.SkipWithError("combining child failed");
    double n = (double)state.iterations();
    state.counters["ours_ms"] = 1000 * oursTime / n;
    state.counters["img2pdf_ms"] = 1000 * img2pdfTime / n;
    state.counters["cat_ms"] = 1000 * catTime / n;
    state.counters["over_img2pdf"] = oursTime / img2pdfTime;
    state.counters["over_cat"] = oursTime / catTime;
    state.counters["peak_MB"] = peakKb / 1024.0;
    state.counters["inputs_MB"] = photos.bytes / (1024.0 * 1024.0);
    struct stat st;
    if (stat(ours.c_str(), &st) == 0)
        state.counters["pdf_MB"] = st.st_size / (1024.0 * 1024.0);
}

void RemovePhotos()
{
    for (const auto& [width, photos] : g_sets) {
        for (const std::string& f : photos.files)
            unlink(f.c_str());
        for (const char* name : {"/ours.pdf", "/img2pdf.pdf", "/child.pdf"})
            unlink((photos.folder + name).c_str());
        if (!photos.folder.empty())
            rmdir(photos.folder.c_str());
    }
}

} // namespace

BENCHMARK(BM_MultiPagePdf)
    ->ArgNames({"w", "h"})
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (const BenchSize& size : kBenchSizes)
            b->Args({size.width, size.height});
    })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

int main(int argc, char** argv)
{
    // Child mode: make one document and exit, for the peak memory figure.
    if (argc >= 3 && strcmp(argv[1], "--combine") == 0)
        return Combine(std::vector<std::string>(argv + 3, argv + argc), argv[2]) == 0 ? 0 : 1;
    g_self = argv[0];
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemovePhotos();
    return 0;
}
