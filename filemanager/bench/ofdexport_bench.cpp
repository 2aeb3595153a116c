// A 100-photograph multi-page export as OFD against the same export as PDF, at
// frame sizes 1280x720, 1920x1080 and 2592x1944, through the file manager as the camera library calls it
// (queue the files, CombineMultiFile). The OFD export writes the PDF and converts it through the installed
// bridge and kit, so install first (cmake --install build). The photographs are
// ../shared/testdata/document-photos re-saved as the program saves photographs (JPEG at 200 dpi, scaled to
// fill the frame size), or generated pages when that folder is missing. Run:
// build/filemanager/bench/ofdexport_bench --benchmark_out=/dev/stderr --benchmark_out_format=console
// >/dev/null (the library's debug lines go to standard output). The counter "ratio_to_pdf" of the OFD export
// is its elapsed time over the PDF export's, measured in the same run.
#include "benchsizes.h"
#include "morvfilemanager.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kPhotographs = 100;

// Per frame width: the folder of the photographs, the photographs, and the
// PDF export's seconds for the OFD export's ratio.
std::map<int, std::string> g_dir;
std::map<int, std::vector<std::string>> g_photos;
std::map<int, double> g_pdfSeconds;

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
    const QDir shared(QString(SOURCE_DIR) + "/../shared/testdata/document-photos/images");
    for (const QString& name : shared.entryList({"*.jpg"}, QDir::Files, QDir::Name))
        sources << shared.filePath(name);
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

double Export(const std::vector<std::string>& photos, const std::string& output)
{
    MorvFileManager files;
    files.MorvFile_SetResolution(200, 200);
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& photo : photos)
        files.AddImageFiletoMultiFile(photo.c_str());
    const int result = files.CombineMultiFile(output.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result != 0 || access(output.c_str(), F_OK) != 0) {
        fprintf(stderr, "export to %s failed (%d)\n", output.c_str(), result);
        std::abort();
    }
    unlink(output.c_str());
    return seconds;
}

void BM_PdfExport(benchmark::State& state)
{
    const int width = int(state.range(0));
    double total = 0;
    for (auto _ : state) {
        const double seconds = Export(g_photos[width], g_dir[width] + "/out.pdf");
        total += seconds;
        state.SetIterationTime(seconds);
    }
    g_pdfSeconds[width] = total / state.iterations();
}

void BM_OfdExport(benchmark::State& state)
{
    const int width = int(state.range(0));
    double total = 0;
    for (auto _ : state) {
        const double seconds = Export(g_photos[width], g_dir[width] + "/out.ofd");
        total += seconds;
        state.SetIterationTime(seconds);
    }
    if (g_pdfSeconds[width] > 0)
        state.counters["ratio_to_pdf"] = total / state.iterations() / g_pdfSeconds[width];
}

// Each size's PDF export runs right before its OFD export, so that the ratio
// compares the two under the same load.
void RegisterBySize()
{
    for (const BenchSize& size : kBenchSizes) {
        benchmark::RegisterBenchmark("BM_PdfExport", BM_PdfExport)
            ->ArgNames({"w", "h"})
            ->Args({size.width, size.height})
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(3);
        benchmark::RegisterBenchmark("BM_OfdExport", BM_OfdExport)
            ->ArgNames({"w", "h"})
            ->Args({size.width, size.height})
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(3);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Fonts for the generated pages.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    for (const BenchSize& size : kBenchSizes)
        MakePhotographs(QSize(size.width, size.height));
    RegisterBySize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bool removed = true;
    for (const auto& [width, dir] : g_dir)
        removed = QDir(QString::fromStdString(dir)).removeRecursively() && removed;
    return removed ? 0 : 1;
}
