// Time to make one thumbnail icon of a 2592x1944 photograph, as a ratio to a
// full decode of the same photograph. The icon is read at reduced scale; the
// full decode followed by a fast scale to 100 x 100 is measured alongside.
//   QT_QPA_PLATFORM=offscreen ./bench_thumbnail [photograph.jpg]
#include <QApplication>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>

#include <cstdio>
#include <map>
#include <string>

#include "thumbnailstrip.h"

namespace {
QString g_photo;
std::map<std::string, double> g_seconds; // per iteration, by case

// A photograph as the camera library saves one: a white page with lines of
// text, slightly turned, on a darker desk, quality 95.
bool MakePhotograph(const QString& path, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(QColor(92, 70, 52));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(w / 2.0, h / 2.0);
    p.rotate(3.5);
    const int pw = w * 6 / 10, ph = h * 85 / 100;
    p.fillRect(-pw / 2, -ph / 2, pw, ph, Qt::white);
    QFont font;
    font.setPixelSize(h / 60);
    p.setFont(font);
    p.setPen(Qt::black);
    for (int y = -ph / 2 + h / 20, line = 0; y < ph / 2 - h / 30; ++line, y += h / 40)
        p.drawText(-pw / 2 + w / 40, y,
                   QString("Line %1: the quick brown fox jumps over the lazy dog 0123456789").arg(line));
    p.end();
    return img.save(path, "JPG", 95);
}

void Record(benchmark::State& state, const char* name, double seconds)
{
    g_seconds[name] = seconds / static_cast<double>(state.iterations());
}

void BM_FullDecode(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QImage image = QImageReader(g_photo).read();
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
        QIcon icon(QPixmap::fromImage(
            QImageReader(g_photo).read().scaled(100, 100, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
        benchmark::DoNotOptimize(icon.cacheKey());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Record(state, "full+scale", total);
    state.counters["ratio_to_full_decode"] = g_seconds["full+scale"] / g_seconds["full"];
}

void BM_Thumbnail(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QIcon icon = ThumbnailStrip::Thumbnail(g_photo);
        benchmark::DoNotOptimize(icon.cacheKey());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Record(state, "thumbnail", total);
    state.counters["ratio_to_full_decode"] = g_seconds["thumbnail"] / g_seconds["full"];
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
        QFile file(g_photo);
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
    state.counters["ratio_to_full_decode"] = g_seconds["turbo/8"] / g_seconds["full"];
}
} // namespace

BENCHMARK(BM_FullDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullDecodeThenScale)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Thumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TurbojpegEighthScale)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    if (argc > 1) {
        g_photo = QString::fromLocal8Bit(argv[1]);
    } else {
        g_photo = dir.path() + "/photograph.jpg";
        if (!MakePhotograph(g_photo, 2592, 1944)) {
            fprintf(stderr, "could not write %s\n", qPrintable(g_photo));
            return 1;
        }
    }
    const QSize size = QImageReader(g_photo).size();
    printf("photograph %s: %dx%d\n", qPrintable(g_photo), size.width(), size.height());
    benchmark::RunSpecifiedBenchmarks();
    printf("thumbnail / full decode: %.3f (full decode then scale: %.3f; libjpeg-turbo at 1/8: %.3f)\n",
           g_seconds["thumbnail"] / g_seconds["full"], g_seconds["full+scale"] / g_seconds["full"],
           g_seconds["turbo/8"] / g_seconds["full"]);
    return 0;
}
