/*
 * Measures how long libjpeg-turbo takes to decode one JPEG in full to RGB when the decodes are
 * paced like a camera's frames, and compares that with back-to-back decodes. MeasurePacedDecodes
 * reads the header once and does one untimed decode. It then sleeps to absolute monotonic
 * deadlines one period apart. At each deadline it copies the bytes and times one decode into
 * pacedMs. Once a second it also times a burst of decodes of those same bytes into hotMs.
 * Deadlines that have already passed are counted in skippedPeriods and are not replayed. Every
 * duration is thread CPU time, so time spent sleeping is never counted.
 */
#include "floorpace.h"

#include <errno.h>
#include <time.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace {
// Reads the given clock as one 64-bit nanosecond count, so the same helper serves CLOCK_MONOTONIC
// deadlines and CLOCK_THREAD_CPUTIME_ID durations.
int64_t Nanoseconds(clockid_t clock)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

void SleepUntil(int64_t monotonicNs)
{
    timespec at;
    at.tv_sec = static_cast<time_t>(monotonicNs / 1000000000);
    at.tv_nsec = static_cast<long>(monotonicNs % 1000000000);
    // The deadline is absolute, so time spent decoding before the sleep does not push back later
    // deadlines. clock_nanosleep returns its error number instead of setting errno, and on EINTR
    // the sleep is restarted toward the same deadline.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

struct TjDeleter
{
    // Lets unique_ptr own the decompressor handle, so every early return destroys it.
    void operator()(void* tj) const { tjDestroy(tj); }
};
} // namespace

int MeasurePacedDecodes(const std::vector<unsigned char>& jpeg, const PacedOptions& options,
                        PacedResult& result)
{
    std::unique_ptr<void, TjDeleter> tj(tjInitDecompress());
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    if (!tj ||
        tjDecompressHeader3(tj.get(), jpeg.data(), jpeg.size(), &w, &h, &subsampling, &colorspace) != 0) {
        fprintf(stderr, "decode_floor: %s\n", tjGetErrorStr2(tj.get()));
        return -1;
    }
    result.width = w;
    result.height = h;
    // Three bytes per pixel for TJPF_RGB; for example, 1920x1080 needs 6,220,800 bytes. Every
    // decode writes into this one buffer.
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
    // The elapsed time is recorded even when the decode fails; the error is then printed and the
    // nonzero code is returned, so the caller can stop.
    auto timedDecode = [&](const std::vector<unsigned char>& bytes, std::vector<double>& into) {
        const int64_t start = Nanoseconds(CLOCK_THREAD_CPUTIME_ID);
        const int rc =
            tjDecompress2(tj.get(), bytes.data(), bytes.size(), pixels.data(), w, 0, h, TJPF_RGB, 0);
        into.push_back((Nanoseconds(CLOCK_THREAD_CPUTIME_ID) - start) * 1e-6);
        if (rc != 0)
            fprintf(stderr, "decode_floor: %s\n", tjGetErrorStr2(tj.get()));
        return rc;
    };
    std::vector<double> untimed;
    if (timedDecode(jpeg, untimed) != 0) // also faults in the pixel memory
        return -1;

    // For example, a rate of 30 gives a period of llround(33,333,333.3) = 33,333,333 ns.
    const auto period = static_cast<int64_t>(std::llround(1e9 / options.rate));
    const int64_t second = 1000000000;
    const int64_t start = Nanoseconds(CLOCK_MONOTONIC);
    const int64_t end = start + static_cast<int64_t>(options.seconds * 1e9);
    // The first decode waits one full period. A deadline is used only while it lies inside the
    // window, so 2 seconds at rate 30 gives about 60 paced decodes.
    int64_t next = start + period;
    int64_t nextBurst = start + second;
    while (next <= end) {
        SleepUntil(next);
        // A frame arrives in new memory each period, not in the cache of the last decode.
        const std::vector<unsigned char> fresh(jpeg);
        if (timedDecode(fresh, result.pacedMs) != 0)
            return -1;
        if (options.burst > 0 && next >= nextBurst) {
            for (int i = 0; i < options.burst; ++i)
                if (timedDecode(fresh, result.hotMs) != 0)
                    return -1;
            // Moving the burst mark forward by exactly one second keeps bursts at once a second,
            // even when a burst starts late.
            nextBurst += second;
        }
        // Periods already over are passed over, not caught up back to back
        // (that would be a hot loop again).
        next += period;
        const int64_t now = Nanoseconds(CLOCK_MONOTONIC);
        if (next <= now) {
            // For example, with a 33.3 ms period and now 50 ms past next: behind = 50/33.3 + 1 =
            // 2. Two periods are counted as skipped, and next moves 66.7 ms later, which is past
            // now.
            const int64_t behind = (now - next) / period + 1;
            result.skippedPeriods += static_cast<long>(behind);
            next += behind * period;
        }
    }
    return 0;
}
