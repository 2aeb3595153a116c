/*
 * Intercepts ioctl() and select() in the test process by defining them here and forwarding each
 * call to the next definition found with dlsym(RTLD_NEXT). V4L2 requests (type 'V') go to the real
 * call, then to the test's Rewrite, and are logged as an Event under gLock; other requests pass
 * through unlogged. Atomics keep the last dequeued buffer and a held-buffer count for reading
 * without the lock. Reset() clears the log, the rewrite, the last timestamp, the held count and
 * the late wake.
 */
#include "v4l2_observer.h"

#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/select.h>
#include <time.h>

#include <atomic>
#include <mutex>

namespace v4l2obs {
namespace {

// Guards gLog and gRewrite; ioctl holds it while running the rewrite, so a Rewrite must not call
// SetRewrite, Log or Reset.
std::mutex gLock;
std::vector<Event> gLog;
Rewrite gRewrite;
std::atomic<int64_t> gLastTimestamp{0};
std::atomic<uint32_t> gLastBytesused{0};
std::atomic<uint32_t> gLastIndex{0};
std::atomic<int> gHeld{0};
std::atomic<int> gLateWakeUs{0};

bool IsV4l2(unsigned long request)
{
    return _IOC_TYPE(request) == 'V';
}

} // namespace

int64_t NowNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Example: 2 s and 500 ns give 2000000500.
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void Reset()
{
    std::lock_guard<std::mutex> hold(gLock);
    gLog.clear();
    gRewrite = nullptr;
    gLastTimestamp.store(0);
    gHeld.store(0);
    gLateWakeUs.store(0);
}

void SetLateWakeUs(int us)
{
    gLateWakeUs.store(us);
}

void SetRewrite(Rewrite rewrite)
{
    std::lock_guard<std::mutex> hold(gLock);
    gRewrite = std::move(rewrite);
}

std::vector<Event> Log()
{
    std::lock_guard<std::mutex> hold(gLock);
    return gLog;
}

int64_t LastDequeuedTimestampNs()
{
    return gLastTimestamp.load();
}

uint32_t LastDequeuedBytesused()
{
    return gLastBytesused.load();
}

int HeldBuffers()
{
    return gHeld.load();
}

uint32_t LastDequeuedIndex()
{
    return gLastIndex.load();
}

} // namespace v4l2obs

using namespace v4l2obs;

extern "C" int ioctl(int fd, unsigned long request, ...)
{
    typedef int (*IoctlFn)(int, unsigned long, ...);
    // Resolved once, on the first call, as a function-local static.
    static IoctlFn next = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "ioctl"));
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);

    int result = next(fd, request, arg);
    // Taken at once, because the locking and logging below may change errno; restored before
    // returning.
    int error = result == -1 ? errno : 0;
    if (!IsV4l2(request)) {
        return result;
    }

    Event ev{request, result, error, 0, 0, 0, 0, 0};
    {
        std::lock_guard<std::mutex> hold(gLock);
        if (gRewrite) {
            // Runs before the fields are logged, so the log shows the answer the caller gets.
            gRewrite(request, arg, result, error);
        }
        ev.result = result;
        ev.error = error;
        if (request == VIDIOC_QUERYBUF && arg != nullptr && result == 0) {
            ev.length = static_cast<const v4l2_buffer*>(arg)->length;
        }
        if ((request == VIDIOC_DQBUF || request == VIDIOC_QBUF) && arg != nullptr) {
            const v4l2_buffer* buf = static_cast<const v4l2_buffer*>(arg);
            ev.index = buf->index;
            ev.bytesused = buf->bytesused;
            // Example: tv_sec 3 and tv_usec 250 give 3000250000 ns.
            ev.bufferTimestampNs = static_cast<int64_t>(buf->timestamp.tv_sec) * 1000000000LL +
                                   static_cast<int64_t>(buf->timestamp.tv_usec) * 1000LL;
            if (request == VIDIOC_DQBUF && result == 0) {
                gLastTimestamp.store(ev.bufferTimestampNs);
                gLastBytesused.store(ev.bytesused);
                gLastIndex.store(ev.index);
            }
        }
        // Only successful answers count: REQBUFS granting 4 then four QBUFs leaves 0, one DQBUF
        // makes it 1.
        if (result == 0) {
            // Every granted buffer starts with the application.
            if (request == VIDIOC_REQBUFS) {
                // The driver writes the granted count back into arg, so this is what was granted,
                // not asked for.
                gHeld.store(static_cast<int>(static_cast<const v4l2_requestbuffers*>(arg)->count));
            } else if (request == VIDIOC_QBUF) {
                gHeld.fetch_sub(1);
            } else if (request == VIDIOC_DQBUF) {
                gHeld.fetch_add(1);
            }
        }
        ev.atNs = NowNs();
        gLog.push_back(ev);
    }
    errno = error;
    return result;
}

extern "C" int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, struct timeval* timeout)
{
    typedef int (*SelectFn)(int, fd_set*, fd_set*, fd_set*, struct timeval*);
    static SelectFn next = reinterpret_cast<SelectFn>(dlsym(RTLD_NEXT, "select"));
    const int result = next(nfds, readfds, writefds, exceptfds, timeout);
    const int late = gLateWakeUs.load();
    // Only a timed-out select (result 0) is delayed; ready descriptors and errors return at once.
    if (result == 0 && late > 0) {
        const int error = errno;
        // Example: 1500000 us gives 1 s and 500000000 ns.
        struct timespec ts = {late / 1000000, (late % 1000000) * 1000L};
        // nanosleep leaves the remaining time in ts, so an interrupted sleep resumes with only the
        // rest.
        while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
        }
        errno = error;
    }
    return result;
}
