// A 100-photograph multi-page export as OFD against the same export as PDF,
// through the file manager as the camera library calls it (queue the files,
// CombineMultiFile). The OFD export writes the PDF and converts it through the
// installed bridge and kit, so install first (cmake --install build). The
// photographs are ../shared/testdata/document-photos re-saved as the program
// saves photographs (JPEG at 200 dpi), or generated pages when that folder is
// missing.
// Run: build/filemanager/bench/ofdexport_bench --benchmark_out=/dev/stderr --benchmark_out_format=console
// >/dev/null (the library's debug lines go to standard output). The counter "ratio_to_pdf" of the OFD export
// is its elapsed time over the PDF export's, measured in the same run.
#include "morvfilemanager.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kPhotographs = 100;

std::string g_dir;
std::vector<std::string> g_photos;
double g_pdfSeconds = 0;

QImage GeneratedPage(int index)
{
    QImage page(2592, 1944, QImage::Format_RGB888);
    page.fill(QColor(235, 232, 225));
    QPainter painter(&page);
    painter.setPen(QColor(30, 30, 40));
    painter.setFont(QFont("Sans", 28));
    for (int line = 0; line < 40; ++line)
        painter.drawText(120, 120 + line * 44,
                         QString("Page %1 line %2: the quick brown fox").arg(index).arg(line));
    return page;
}

void MakePhotographs()
{
    char tmpl[] = "/tmp/solvane-ofdbench-XXXXXX";
    g_dir = mkdtemp(tmpl);
    QStringList sources;
    const QDir shared(QString(SOURCE_DIR) + "/../shared/testdata/document-photos/images");
    for (const QString& name : shared.entryList({"*.jpg"}, QDir::Files, QDir::Name))
        sources << shared.filePath(name);
    for (int i = 0; i < kPhotographs; ++i) {
        QImage photo = sources.isEmpty() ? GeneratedPage(i) : QImage(sources[i % sources.size()]);
        photo.setDotsPerMeterX(7874); // 200 dpi
        photo.setDotsPerMeterY(7874);
        const std::string path = g_dir + "/" + std::to_string(i) + ".jpg";
        if (!photo.save(QString::fromStdString(path), "JPG", 95))
            std::abort();
        g_photos.push_back(path);
    }
}

double Export(const std::string& output)
{
    MorvFileManager files;
    files.MorvFile_SetResolution(200, 200);
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& photo : g_photos)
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
    double total = 0;
    for (auto _ : state) {
        const double seconds = Export(g_dir + "/out.pdf");
        total += seconds;
        state.SetIterationTime(seconds);
    }
    g_pdfSeconds = total / state.iterations();
}

void BM_OfdExport(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        const double seconds = Export(g_dir + "/out.ofd");
        total += seconds;
        state.SetIterationTime(seconds);
    }
    if (g_pdfSeconds > 0)
        state.counters["ratio_to_pdf"] = total / state.iterations() / g_pdfSeconds;
}

BENCHMARK(BM_PdfExport)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_OfdExport)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

int main(int argc, char** argv)
{
    // Fonts for the generated pages.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    MakePhotographs();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const std::string cleanup = "rm -rf '" + g_dir + "'";
    return system(cleanup.c_str()) == 0 ? 0 : 1;
}
