// Time to make one thumbnail icon of a photograph (1280x720, 1920x1080 and
// 2592x1944, or the one given), as a ratio to a full decode of the same
// photograph. The icon is read at reduced scale; the full decode followed by a
// fast scale to 100 x 100 is measured alongside.
//   QT_QPA_PLATFORM=offscreen build/app/bench/bench_thumbnail [photograph.jpg]
#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>

#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "benchpage.h"
#include "benchsizes.h"
#include "thumbnailstrip.h"

namespace {
std::map<int, QString> g_photos;                         // by case argument
std::map<std::pair<std::string, int>, double> g_seconds; // per iteration, by case and argument

// A photograph as the camera library saves one: a white page with lines of
// text, slightly turned, on a darker desk, quality 95.
bool MakePhotograph(const QString& path, int w, int h)
{
    return DrawBenchPage(w, h).save(path, "JPG", 95);
}

// The photograph of a case: its one argument names it.
const QString& Photo(const benchmark::State& state)
{
    return g_photos[int(state.range(0))];
}

// Records a case's seconds per iteration; its ratio to the full decode of the
// same photograph once that is known.
void Record(benchmark::State& state, const char* name, double seconds)
{
    const int key = int(state.range(0));
    g_seconds[{name, key}] = seconds / static_cast<double>(state.iterations());
    const auto full = g_seconds.find({"full", key});
    if (full != g_seconds.end() && std::string(name) != "full")
        state.counters["ratio_to_full_decode"] = g_seconds[{name, key}] / full->second;
}

void BM_FullDecode(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QImage image = QImageReader(Photo(state)).read();
        benchmark::DoNotOptimize(image.constBits());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Record(state, "full", total);
}

void BM_FullDecodeThenScale(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QIcon icon(QPixmap::fromImage(QImageReader(Photo(state))
                                          .read()
                                          .scaled(100, 100, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
        benchmark::DoNotOptimize(icon.cacheKey());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Record(state, "full+scale", total);
}

void BM_Thumbnail(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QIcon icon = ThumbnailStrip::Thumbnail(Photo(state));
        benchmark::DoNotOptimize(icon.cacheKey());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Record(state, "thumbnail", total);
}
// Reference: libjpeg-turbo decoding straight at 1/8 scale with its fastest
// options. Entropy decoding of every coefficient is left in any scaled read
// of a baseline JPEG, which bounds what reading at reduced scale can save.
void BM_TurbojpegEighthScale(benchmark::State& state)
{
    double total = 0;
    tjhandle tj = tjInitDecompress();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QFile file(Photo(state));
        file.open(QIODevice::ReadOnly);
        const QByteArray data = file.readAll();
        int w = 0, h = 0, sub = 0, space = 0;
        tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(data.constData()),
                            static_cast<unsigned long>(data.size()), &w, &h, &sub, &space);
        QImage img((w + 7) / 8, (h + 7) / 8, QImage::Format_RGB888);
        tjDecompress2(tj, reinterpret_cast<const unsigned char*>(data.constData()),
                      static_cast<unsigned long>(data.size()), img.bits(), img.width(), img.bytesPerLine(),
                      img.height(), TJPF_RGB, TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE);
        benchmark::DoNotOptimize(img.constBits());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    tjDestroy(tj);
    Record(state, "turbo/8", total);
}
} // namespace

// A photograph's cases one after the other, full decode first, so that each
// ratio compares runs made under the same load.
void Register(int key, const QSize& size)
{
    const std::pair<const char*, void (*)(benchmark::State&)> cases[] = {
        {"BM_FullDecode", BM_FullDecode},
        {"BM_FullDecodeThenScale", BM_FullDecodeThenScale},
        {"BM_Thumbnail", BM_Thumbnail},
        {"BM_TurbojpegEighthScale", BM_TurbojpegEighthScale},
    };
    for (const auto& [name, run] : cases)
        benchmark::RegisterBenchmark(name, run)
            ->ArgName(key == size.width() ? "w" : "photo")
            ->Arg(key)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    if (argc > 1) {
        g_photos[0] = QString::fromLocal8Bit(argv[1]);
    } else {
        for (const BenchSize& size : kBenchSizes) {
            const QString path = dir.path() + QString("/photograph-%1.jpg").arg(size.width);
            if (!MakePhotograph(path, size.width, size.height)) {
                fprintf(stderr, "could not write %s\n", qPrintable(path));
                return 1;
            }
            g_photos[size.width] = path;
        }
    }
    for (const auto& [key, path] : g_photos)
        Register(key, QImageReader(path).size());
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& [key, path] : g_photos) {
        const QSize size = QImageReader(path).size();
        const double full = g_seconds[{"full", key}];
        if (full <= 0)
            continue;
        printf("%dx%d thumbnail / full decode: %.3f (full decode then scale: %.3f; libjpeg-turbo at 1/8: "
               "%.3f)\n",
               size.width(), size.height(), g_seconds[{"thumbnail", key}] / full,
               g_seconds[{"full+scale", key}] / full, g_seconds[{"turbo/8", key}] / full);
    }
    return 0;
}
