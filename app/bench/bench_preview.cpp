// Processor time of the live preview per displayed frame: the frame receiver
// (capture thread side) plus the window's paint of what a frame repaints
// (children included, as on screen), as a ratio to one full
// libjpeg-turbo decode of the same frame. The older design, which decoded
// each frame at full size twice under the frame lock, is measured alongside.
//   QT_QPA_PLATFORM=offscreen ./bench_preview
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <benchmark/benchmark.h>
#include <time.h>
#include <turbojpeg.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>

#include "benchpage.h"
#include "mainwindow.h"

namespace {
// The whole process: Qt may hand image work to threads of its own.
double ProcessCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

const QByteArray& Frame(int w, int h)
{
    static std::map<std::pair<int, int>, QByteArray> frames;
    auto& f = frames[{w, h}];
    if (f.isEmpty())
        f = BenchPageFrame(w, h);
    return f;
}

// CPU seconds of one full libjpeg-turbo decode of the frame.
double FullDecodeSeconds(const QByteArray& jpeg, int w, int h)
{
    tjhandle tj = tjInitDecompress();
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
    const int rounds = 20;
    const double start = ProcessCpuSeconds();
    for (int i = 0; i < rounds; ++i)
        tjDecompress2(tj, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                      static_cast<unsigned long>(jpeg.size()), pixels.data(), w, 0, h, TJPF_RGB, 0);
    const double s = (ProcessCpuSeconds() - start) / rounds;
    tjDestroy(tj);
    return s;
}

// Taken down in main, before the application object.
std::unique_ptr<MainWindow>& WindowSlot()
{
    static std::unique_ptr<MainWindow> window;
    return window;
}

MainWindow& Window()
{
    std::unique_ptr<MainWindow>& window = WindowSlot();
    if (!window) {
        MainWindow::UseCameraLibraryForTests("/nonexistent/libMorvPlimoManager.so");
        window = std::make_unique<MainWindow>();
        window->show();
        QCoreApplication::processEvents();
    }
    return *window;
}

// What the screen gets for a frame: the part of the window the receiver asks
// to repaint, with its background and every child widget over it.
void PaintOnce(MainWindow& w, QPixmap& target)
{
    const QRect area = w.PreviewRepaintRect();
    w.render(&target, area.topLeft(), QRegion(area));
}

void BM_TurboJpegFullDecode(benchmark::State& state)
{
    const int w = state.range(0), h = state.range(1);
    const QByteArray& jpeg = Frame(w, h);
    tjhandle tj = tjInitDecompress();
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
    for (auto _ : state)
        tjDecompress2(tj, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                      static_cast<unsigned long>(jpeg.size()), pixels.data(), w, 0, h, TJPF_RGB, 0);
    tjDestroy(tj);
}

void BM_PreviewPerDisplayedFrame(benchmark::State& state)
{
    const int w = state.range(0), h = state.range(1);
    QByteArray jpeg = Frame(w, h);
    MainWindow& window = Window();
    QPixmap target(window.size());
    PaintOnce(window, target); // the receiver learns the preview area
    const double baseline = FullDecodeSeconds(jpeg, w, h);
    const double start = ProcessCpuSeconds();
    for (auto _ : state) {
        MainWindow::CameraCpatureReciveCB(jpeg.data(), jpeg.size(), w, h);
        PaintOnce(window, target);
    }
    const double perFrame = (ProcessCpuSeconds() - start) / state.iterations();
    QCoreApplication::removePostedEvents(&window, QEvent::MetaCall);
    state.counters["ratio_to_full_decode"] = perFrame / baseline;
}

// The earlier form: a full-size decode as the check, under the lock, and
// another full-size decode in every paint.
void BM_TwoFullDecodesPerFrame(benchmark::State& state)
{
    const int w = state.range(0), h = state.range(1);
    const QByteArray& jpeg = Frame(w, h);
    const double baseline = FullDecodeSeconds(jpeg, w, h);
    QPixmap target(686, 508);
    const double start = ProcessCpuSeconds();
    for (auto _ : state) {
        QImage check;
        check.loadFromData(reinterpret_cast<const uchar*>(jpeg.constData()), jpeg.size(), "JPG");
        QByteArray copy(jpeg);
        QImage shown;
        shown.loadFromData(reinterpret_cast<const uchar*>(copy.constData()), copy.size(), "JPG");
        QPainter p(&target);
        p.drawImage(QRect(0, 0, 686, 386), shown, shown.rect());
        benchmark::DoNotOptimize(check);
    }
    const double perFrame = (ProcessCpuSeconds() - start) / state.iterations();
    state.counters["ratio_to_full_decode"] = perFrame / baseline;
}

} // namespace

BENCHMARK(BM_TurboJpegFullDecode)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Args({2592, 1944})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewPerDisplayedFrame)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Args({2592, 1944})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoFullDecodesPerFrame)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Args({2592, 1944})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The receiver prints a line per frame: the table goes to standard error.
    if (!freopen("/dev/null", "w", stdout))
        return 1;
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    WindowSlot().reset();
    return 0;
}
