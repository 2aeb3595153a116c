// Time to make one thumbnail icon of a photograph (1280x720, 1920x1080 and
// 2592x1944, or the one given), as a ratio to a full decode of the same
// photograph, timed interleaved with it. The icon is read at reduced scale; the
// full decode followed by a fast scale to 100 x 100 is measured alongside. A
// photograph given that does not decode stops it with a message.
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
std::map<int, QString> g_photos;                        // by case argument
std::map<std::pair<std::string, int>, double> g_ratios; // to the full decode, by case and argument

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

double SecondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One full decode of the photograph, timed.
double FullDecodeSeconds(const QString& path)
{
    const auto t0 = std::chrono::steady_clock::now();
    QImage image = QImageReader(path).read();
    benchmark::DoNotOptimize(image.constBits());
    return SecondsSince(t0);
}

// Runs a case with its baseline beside it: after each iteration (outside the
// case's timing) one full decode of the same photograph, so that a stall of
// the machine falls on both and the ratio compares runs made under one load.
template <typename Body> void Interleaved(benchmark::State& state, const char* name, Body body)
{
    double total = 0;
    double full = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        body();
        total += SecondsSince(t0);
        state.PauseTiming();
        full += FullDecodeSeconds(Photo(state));
        state.ResumeTiming();
    }
    if (full > 0) {
        state.counters["ratio_to_full_decode"] = total / full;
        g_ratios[{name, int(state.range(0))}] = total / full;
    }
}

void BM_FullDecode(benchmark::State& state)
{
    for (auto _ : state)
        FullDecodeSeconds(Photo(state));
}

void BM_FullDecodeThenScale(benchmark::State& state)
{
    Interleaved(state, "full+scale", [&] {
        QIcon icon(QPixmap::fromImage(QImageReader(Photo(state))
                                          .read()
                                          .scaled(100, 100, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
        benchmark::DoNotOptimize(icon.cacheKey());
    });
}

void BM_Thumbnail(benchmark::State& state)
{
    Interleaved(state, "thumbnail", [&] {
        QIcon icon = ThumbnailStrip::Thumbnail(Photo(state));
        benchmark::DoNotOptimize(icon.cacheKey());
    });
}
// Reference: libjpeg-turbo decoding straight at 1/8 scale with its fastest
// options. Entropy decoding of every coefficient is left in any scaled read
// of a baseline JPEG, which bounds what reading at reduced scale can save.
void BM_TurbojpegEighthScale(benchmark::State& state)
{
    tjhandle tj = tjInitDecompress();
    Interleaved(state, "turbo/8", [&] {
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
    });
    tjDestroy(tj);
}
} // namespace

// A photograph's cases one after the other, the full decode alone first (its
// absolute time); every other case times its own full decodes beside it.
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
        // A photograph that does not decode would time failing reads.
        const QString given = QString::fromLocal8Bit(argv[1]);
        QImageReader probe(given);
        if (!probe.canRead() || !probe.size().isValid() || probe.read().isNull()) {
            fprintf(stderr, "bench_thumbnail: %s is not a readable photograph: %s\n", argv[1],
                    qPrintable(probe.errorString()));
            return 1;
        }
        g_photos[0] = given;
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
        printf("%dx%d thumbnail / full decode: %.3f (full decode then scale: %.3f; libjpeg-turbo at 1/8: "
               "%.3f), each against full decodes interleaved with it\n",
               size.width(), size.height(), g_ratios[{"thumbnail", key}], g_ratios[{"full+scale", key}],
               g_ratios[{"turbo/8", key}]);
    }
    return 0;
}
