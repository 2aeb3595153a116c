// A 100-photograph multi-page export as OFD against the same export as PDF, at
// frame sizes 1280x720, 1920x1080 and 2592x1944, through the file manager as the camera library calls it
// (queue the files, CombineMultiFile). The OFD export writes the PDF and converts it through the installed
// bridge and kit, so install first (cmake --install build). The photographs are the JPEGs of
// $DOCUMENT_PHOTOS/images re-saved as the program saves photographs (JPEG at 200 dpi, scaled to fill the
// frame size), or generated pages when it is not set. Run:
// build/filemanager/bench/ofdexport_bench --benchmark_out=/dev/stderr --benchmark_out_format=console
// >/dev/null (the library's debug lines go to standard output).
// BM_FirstExport: a fresh process's first PDF export and first OFD export, each in a child timed by itself,
// interleaved round by round; "ofd_over_pdf" their time ratio, "pdf_peak_MB"/"ofd_peak_MB" the children's
// peak resident memory and "peak_over_pdf_MB" the difference. BM_LaterExports: later exports in one
// process, PDF and OFD alternating. BM_KitMemory: the peak resident memory of a child that converts a PDF
// of 100 or 1000 photographs (2592x1944) with the kit alone, which must not grow with the pages.
#include "benchexport.h"
#include "benchsizes.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kPhotographs = 100;

std::string g_self;
// Per frame width: the folder of the photographs and the photographs.
std::map<int, std::string> g_dir;
std::map<int, std::vector<std::string>> g_photos;

QImage GeneratedPage(int index, QSize size)
{
    QImage page(size, QImage::Format_RGB888);
    page.fill(QColor(235, 232, 225));
    QPainter painter(&page);
    painter.setPen(QColor(30, 30, 40));
    painter.setFont(QFont("Sans", 28 * size.height() / 1944));
    for (int line = 0; line < 40; ++line)
        painter.drawText(120 * size.width() / 2592, (120 + line * 44) * size.height() / 1944,
                         QString("Page %1 line %2: the quick brown fox").arg(index).arg(line));
    return page;
}

void MakePhotographs(QSize size)
{
    char tmpl[] = "/tmp/solvane-ofdbench-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    g_dir[size.width()] = dir;
    QStringList sources;
    const char* photos = getenv("DOCUMENT_PHOTOS");
    if (photos && *photos) {
        const QDir shared(QString(photos) + "/images");
        for (const QString& name : shared.entryList({"*.jpg"}, QDir::Files, QDir::Name))
            sources << shared.filePath(name);
    }
    for (int i = 0; i < kPhotographs; ++i) {
        QImage photo = sources.isEmpty()
                           ? GeneratedPage(i, size)
                           : QImage(sources[i % sources.size()])
                                 .scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        photo.setDotsPerMeterX(7874); // 200 dpi
        photo.setDotsPerMeterY(7874);
        const std::string path = dir + "/" + std::to_string(i) + ".jpg";
        if (!photo.save(QString::fromStdString(path), "JPG", 95))
            std::abort();
        g_photos[size.width()].push_back(path);
    }
}

void BM_FirstExport(benchmark::State& state)
{
    const int width = int(state.range(0));
    const std::vector<std::string>& photos = g_photos[width];
    double pdfTime = 0, ofdTime = 0, pdfPeak = 0, ofdPeak = 0;
    for (auto _ : state) {
        const benchexport::ChildRun pdf =
            benchexport::RunChild(g_self, "--export", g_dir[width] + "/out.pdf", photos);
        const benchexport::ChildRun ofd =
            benchexport::RunChild(g_self, "--export", g_dir[width] + "/out.ofd", photos);
        if (!pdf.ok || !ofd.ok)
            state.SkipWithError("an export failed");
        pdfTime += pdf.seconds;
        ofdTime += ofd.seconds;
        pdfPeak = std::max(pdfPeak, pdf.peakMb);
        ofdPeak = std::max(ofdPeak, ofd.peakMb);
        state.SetIterationTime(ofd.seconds);
    }
    const double n = (double)state.iterations();
    state.counters["pdf_first_ms"] = 1000 * pdfTime / n;
    state.counters["ofd_first_ms"] = 1000 * ofdTime / n;
    state.counters["ofd_over_pdf"] = ofdTime / pdfTime;
    state.counters["pdf_peak_MB"] = pdfPeak;
    state.counters["ofd_peak_MB"] = ofdPeak;
    state.counters["peak_over_pdf_MB"] = ofdPeak - pdfPeak;
}

void BM_LaterExports(benchmark::State& state)
{
    const int width = int(state.range(0));
    const std::vector<std::string>& photos = g_photos[width];
    const std::string pdfOut = g_dir[width] + "/out.pdf", ofdOut = g_dir[width] + "/out.ofd";
    // This process's first exports, reported above.
    if (benchexport::Export(photos, pdfOut) != 0 || benchexport::Export(photos, ofdOut) != 0) {
        state.SkipWithError("an export failed");
        return;
    }
    double pdfTime = 0, ofdTime = 0;
    for (auto _ : state) {
        unlink(pdfOut.c_str());
        unlink(ofdOut.c_str());
        double start = benchexport::WallSeconds();
        const bool pdfOk = benchexport::Export(photos, pdfOut) == 0;
        const double pdf = benchexport::WallSeconds() - start;
        start = benchexport::WallSeconds();
        const bool ofdOk = benchexport::Export(photos, ofdOut) == 0;
        const double ofd = benchexport::WallSeconds() - start;
        if (!pdfOk || !ofdOk)
            state.SkipWithError("an export failed");
        pdfTime += pdf;
        ofdTime += ofd;
        state.SetIterationTime(ofd);
    }
    const double n = (double)state.iterations();
    state.counters["pdf_ms"] = 1000 * pdfTime / n;
    state.counters["ofd_ms"] = 1000 * ofdTime / n;
    state.counters["ofd_over_pdf"] = ofdTime / pdfTime;
}

void BM_KitMemory(benchmark::State& state)
{
    const int pages = int(state.range(0));
    const int width = kBenchSizes[2].width;
    std::vector<std::string> files;
    for (int i = 0; i < pages; ++i)
        files.push_back(g_photos[width][i % kPhotographs]);
    const std::string pdf = g_dir[width] + "/kit.pdf", ofd = g_dir[width] + "/kit.ofd";
    if (benchexport::Export(files, pdf) != 0) {
        state.SkipWithError("the PDF was not written");
        return;
    }
    double peak = 0, seconds = 0;
    for (auto _ : state) {
        unlink(ofd.c_str());
        const benchexport::ChildRun kit = benchexport::RunQuietly({g_self, "--kit", pdf, ofd});
        if (!kit.ok)
            state.SkipWithError("the conversion failed");
        peak = std::max(peak, kit.peakMb);
        seconds += kit.seconds;
        state.SetIterationTime(kit.seconds);
    }
    state.counters["kit_peak_MB"] = peak;
    state.counters["pdf_MB"] = benchexport::FileMb(pdf);
    unlink(pdf.c_str());
    unlink(ofd.c_str());
}

// Child: converts argv[2] into argv[3] with the kit of the build tree.
int ConvertWithKit(char** argv)
{
    void* kit = dlopen(KIT_PATH, RTLD_NOW);
    using PdftoOfd = int (*)(const char*, const char*);
    PdftoOfd convert = kit ? reinterpret_cast<PdftoOfd>(dlsym(kit, "PdftoOfd")) : nullptr;
    if (!convert)
        return 2;
    const double start = benchexport::WallSeconds();
    const int ok = convert(argv[2], argv[3]);
    return benchexport::ReportSeconds(benchexport::WallSeconds() - start) && ok == 1 ? 0 : 1;
}

void RegisterAll()
{
    for (const BenchSize& size : kBenchSizes)
        benchmark::RegisterBenchmark("BM_FirstExport", BM_FirstExport)
            ->ArgNames({"w", "h"})
            ->Args({size.width, size.height})
            ->Iterations(5)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    for (const BenchSize& size : kBenchSizes)
        benchmark::RegisterBenchmark("BM_LaterExports", BM_LaterExports)
            ->ArgNames({"w", "h"})
            ->Args({size.width, size.height})
            ->Iterations(5)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_KitMemory", BM_KitMemory)
        ->ArgName("pages")
        ->Arg(100)
        ->Arg(1000)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && strcmp(argv[1], "--kit") == 0)
        return ConvertWithKit(argv);
    const int child = benchexport::ChildMain(argc, argv);
    if (child >= 0)
        return child;
    g_self = argv[0];
    // Fonts for the generated pages.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    for (const BenchSize& size : kBenchSizes)
        MakePhotographs(QSize(size.width, size.height));
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bool removed = true;
    for (const auto& [width, dir] : g_dir)
        removed = QDir(QString::fromStdString(dir)).removeRecursively() && removed;
    return removed ? 0 : 1;
}
