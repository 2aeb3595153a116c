// The capture thread's wait on the frame lock while photographs are taken.
// A receiver thread hands 2592x1944 MJPG frames to the window's frame
// hand-off at 30 fps, as the camera library's capture thread does, while the
// GUI side takes photographs back to back: a copy of the frame under the lock,
// then a full decode and a quality-95 encode of the copy (the photograph's
// processing) without it. Reported: how long a photograph held the lock (the
// longest the receiver can wait on it), the photograph's processing (which
// the lock used to cover), and the receiver's hand-off times with and without
// photographs running.
//   QT_QPA_PLATFORM=offscreen ./bench_framelock
#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "benchpage.h"
#include "latestframe.h"

namespace {
using Clock = std::chrono::steady_clock;

QByteArray g_frame;

// The photograph's processing of its copy: decode and encode again.
void Process(const std::vector<unsigned char>& jpeg, int w, int h)
{
    tjhandle tj = tjInitDecompress();
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
    tjDecompress2(tj, jpeg.data(), jpeg.size(), pixels.data(), w, w * 3, h, TJPF_RGB, 0);
    tjDestroy(tj);
    tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, pixels.data(), w, w * 3, h, TJPF_RGB, &out, &size, TJSAMP_420, 95, 0);
    benchmark::DoNotOptimize(size);
    tjFree(out);
    tjDestroy(tj);
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

void Run(benchmark::State& state, bool photographs)
{
    const int seconds = 5;
    std::vector<double> handoffMs;
    std::vector<double> holdUs;
    std::vector<double> processMs;
    int taken = 0;
    for (auto _ : state) {
        LatestFrame frame;
        // The view is known and the buffer sized before the measured frames.
        frame.TakeForPaint(PreviewView{686, 508, 0});
        frame.Accept(g_frame.constData(), g_frame.size(), 2592, 1944);
        frame.TakeForPaint(PreviewView{686, 508, 0});
        std::atomic<bool> stop{false};
        std::thread receiver([&] {
            auto next = Clock::now();
            while (!stop.load()) {
                const auto t0 = Clock::now();
                frame.Accept(g_frame.constData(), g_frame.size(), 2592, 1944);
                handoffMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                frame.TakeForPaint(PreviewView{686, 508, 0}); // painted: the next frame is taken
                next += std::chrono::microseconds(33333);
                std::this_thread::sleep_until(next);
            }
        });
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            if (!photographs) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            std::vector<unsigned char> copy;
            int w = 0, h = 0;
            const auto t0 = Clock::now();
            frame.CopyFrame(&copy, &w, &h);
            holdUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            const auto t1 = Clock::now();
            Process(copy, w, h);
            processMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t1).count());
            ++taken;
        }
        stop = true;
        receiver.join();
    }
    state.counters["handoff_median_ms"] = Percentile(handoffMs, 0.5);
    state.counters["handoff_p99_ms"] = Percentile(handoffMs, 0.99);
    state.counters["handoff_longest_ms"] = Percentile(handoffMs, 1.0);
    if (photographs) {
        state.counters["lock_hold_median_us"] = Percentile(holdUs, 0.5);
        state.counters["lock_hold_longest_us"] = Percentile(holdUs, 1.0);
        state.counters["photographs"] = taken;
        // What the lock was held for when it covered the whole photograph.
        state.counters["processing_median_ms"] = Percentile(processMs, 0.5);
    }
}

void BM_ReceiverAlone(benchmark::State& state)
{
    Run(state, false);
}
void BM_ReceiverWhilePhotographing(benchmark::State& state)
{
    Run(state, true);
}
} // namespace

BENCHMARK(BM_ReceiverAlone)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReceiverWhilePhotographing)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    g_frame = BenchPageFrame(2592, 1944);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
