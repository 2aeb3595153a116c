// Streams from the simulated camera through CameraCapture and reports, per
// frame size: delivered frames per second, processor time of the capture
// thread per delivered frame (the callback's own time left out), and the age
// of a delivered frame (the device's done timestamp to the callback's start).
//
// Run it with the simulated camera attached, e.g.
//   testsupport/simcam/simcam-run <build>/camera/bench/capture_bench
// The same program built with the frames delivered oldest first is
// capture_bench_oldest_first, for comparison.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cameracapture.h"
#include "simcam_device.h"
#include "simcam.h"

namespace {

int64_t MonotonicNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The simulated camera writes "simcam seq=N done_ns=T" in a comment segment
// right after SOI, T being when it marked the buffer done.
int64_t DoneNs(const unsigned char* p, int size)
{
    if (size < 8 || p[2] != 0xFF || p[3] != 0xFE) {
        return 0;
    }
    int len = (p[4] << 8) | p[5];
    if (len < 2 || 4 + len > size) {
        return 0;
    }
    std::string text(reinterpret_cast<const char*>(p + 6), static_cast<size_t>(len - 2));
    size_t at = text.find("done_ns=");
    return at == std::string::npos ? 0 : atoll(text.c_str() + at + 8);
}

int64_t ThreadCpuNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

struct Stats
{
    std::mutex lock;
    std::vector<double> agesMs;
    int64_t captureCpuNs = 0; // between the end of one callback and the start of the next
    int64_t lastOutCpuNs = -1;
    int64_t firstAtNs = 0;
    int64_t lastAtNs = 0;
    int frames = 0;
    int badFrames = 0;
};

Stats* gStats = nullptr;
std::atomic<int> gCallbackWorkMs{0};

int OnFrame(void* data, int size, int width, int height)
{
    int64_t inCpu = ThreadCpuNs();
    int64_t now = MonotonicNs();
    const unsigned char* p = static_cast<const unsigned char*>(data);
    int64_t stamp = DoneNs(p, size);
    bool good = size > 4 && p[0] == 0xFF && p[1] == 0xD8 && width > 0 && height > 0;
    {
        std::lock_guard<std::mutex> hold(gStats->lock);
        Stats& s = *gStats;
        if (!good) {
            ++s.badFrames;
        }
        if (s.frames == 0) {
            s.firstAtNs = now;
        }
        s.lastAtNs = now;
        if (stamp > 0) {
            s.agesMs.push_back((now - stamp) / 1e6);
        }
        if (s.lastOutCpuNs >= 0) {
            s.captureCpuNs += inCpu - s.lastOutCpuNs;
        }
        ++s.frames;
    }
    // The receiver's own work (a preview decodes and copies the frame);
    // slept, so that it is not counted as capture time either way.
    int work = gCallbackWorkMs.load();
    if (work > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(work));
    }
    gStats->lastOutCpuNs = ThreadCpuNs();
    return 0;
}

double Percentile(std::vector<double> v, double q)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(q * (v.size() - 1) + 0.5);
    return v[i];
}

void BM_Stream(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int fps = static_cast<int>(state.range(2));
    gCallbackWorkMs.store(static_cast<int>(state.range(3)));
    const double seconds = 5.0;

    for (auto _ : state) {
        Stats stats;
        gStats = &stats;
        CameraCapture cap;
        if (cap.OpenCameraCapture(simcamtest::DevicePath()) != 0) {
            state.SkipWithError("cannot open the simulated camera (run under its launcher)");
            return;
        }
        if (cap.SetCameraFPS(fps) != 0) {
            state.SkipWithError("frame rate refused");
            return;
        }
        char* list = cap.GetCameraResList();
        free(list);
        int resNo = simcamtest::FindResolution(cap, width, height);
        if (resNo < 0 || cap.SetCameraResolution(resNo) != 0) {
            state.SkipWithError("size not offered");
            return;
        }
        if (cap.StartCameraCapture(OnFrame) != 0) {
            state.SkipWithError("start failed");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
        cap.CloseCameraCapture();
        gStats = nullptr;

        int delivered = stats.frames;
        double span = (stats.lastAtNs - stats.firstAtNs) / 1e9;
        state.counters["frames"] = delivered;
        state.counters["bad_frames"] = stats.badFrames;
        state.counters["delivered_fps"] = delivered > 1 ? (delivered - 1) / span : 0;
        state.counters["capture_cpu_us_per_frame"] =
            delivered > 1 ? stats.captureCpuNs / 1e3 / (delivered - 1) : 0;
        state.counters["age_ms_median"] = Percentile(stats.agesMs, 0.5);
        state.counters["age_ms_p95"] = Percentile(stats.agesMs, 0.95);
        state.counters["age_ms_max"] = Percentile(stats.agesMs, 1.0);
        state.counters["frame_period_ms"] = 1000.0 / fps;
        state.SetIterationTime(span);
    }
}

// Sizes x frame rates x time the receiver spends in the callback (0, or a
// preview's decode of the frame at that size).
BENCHMARK(BM_Stream)
    ->ArgNames({"w", "h", "fps", "cb_ms"})
    ->Args({1280, 720, 15, 0})
    ->Args({1280, 720, 30, 0})
    ->Args({1920, 1080, 15, 0})
    ->Args({1920, 1080, 15, 40})
    ->Args({1920, 1080, 30, 0})
    ->Args({1920, 1080, 30, 40})
    ->Args({2592, 1944, 15, 0})
    ->Args({2592, 1944, 15, 60})
    ->Args({2592, 1944, 30, 0})
    ->Args({2592, 1944, 30, 60})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
