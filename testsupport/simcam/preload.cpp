// The functions the preload replaces. Each one hands calls that do not concern
// a simulated device on to the next definition (umockdev's preload or libc).
#include "registry.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

using namespace simcam;

namespace {

// Looks the symbol up in the objects loaded after this one, so each replacement can reach the
// definition it shadows.
template <typename T> T next(const char* name)
{
    return reinterpret_cast<T>(dlsym(RTLD_NEXT, name));
}

// Every forwarded function is resolved once, when the single Next object is built.
struct Next
{
    int (*open)(const char*, int, ...) = next<int (*)(const char*, int, ...)>("open");
    int (*open64)(const char*, int, ...) = next<int (*)(const char*, int, ...)>("open64");
    int (*openat)(int, const char*, int, ...) = next<int (*)(int, const char*, int, ...)>("openat");
    int (*openat64)(int, const char*, int, ...) = next<int (*)(int, const char*, int, ...)>("openat64");
    int (*close)(int) = next<int (*)(int)>("close");
    int (*ioctl)(int, unsigned long, ...) = next<int (*)(int, unsigned long, ...)>("ioctl");
    void* (*mmap)(void*, size_t, int, int, int,
                  off_t) = next<void* (*)(void*, size_t, int, int, int, off_t)>("mmap");
    void* (*mmap64)(void*, size_t, int, int, int,
                    off64_t) = next<void* (*)(void*, size_t, int, int, int, off64_t)>("mmap64");
    int (*munmap)(void*, size_t) = next<int (*)(void*, size_t)>("munmap");
    int (*select)(int, fd_set*, fd_set*, fd_set*,
                  timeval*) = next<int (*)(int, fd_set*, fd_set*, fd_set*, timeval*)>("select");
    int (*pselect)(int, fd_set*, fd_set*, fd_set*, const timespec*, const sigset_t*) =
        next<int (*)(int, fd_set*, fd_set*, fd_set*, const timespec*, const sigset_t*)>("pselect");
    int (*poll)(pollfd*, nfds_t, int) = next<int (*)(pollfd*, nfds_t, int)>("poll");
    int (*ppoll)(pollfd*, nfds_t, const timespec*,
                 const sigset_t*) = next<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll");
    int (*access)(const char*, int) = next<int (*)(const char*, int)>("access");
    int (*faccessat)(int, const char*, int, int) = next<int (*)(int, const char*, int, int)>("faccessat");
    int (*stat)(const char*, struct stat*) = next<int (*)(const char*, struct stat*)>("stat");
    int (*lstat)(const char*, struct stat*) = next<int (*)(const char*, struct stat*)>("lstat");
    int (*fstat)(int, struct stat*) = next<int (*)(int, struct stat*)>("fstat");
    int (*stat64)(const char*, struct stat64*) = next<int (*)(const char*, struct stat64*)>("stat64");
    int (*lstat64)(const char*, struct stat64*) = next<int (*)(const char*, struct stat64*)>("lstat64");
    int (*fstat64)(int, struct stat64*) = next<int (*)(int, struct stat64*)>("fstat64");
};

// Built on first use and never destroyed, so the forwards remain usable in calls made while static
// objects are being destroyed at exit.
const Next& nextFn()
{
    static const Next* n = new Next();
    return *n;
}

// Turns a negative errno, as the simulator returns it, into the libc convention: fail(-ENOENT)
// sets errno to ENOENT and returns -1.
int fail(int negativeErrno)
{
    errno = -negativeErrno;
    return -1;
}

// True when open was given a mode argument: with O_CREAT, or with O_TMPFILE, whose value includes
// O_DIRECTORY, so its whole bit pattern must match.
bool hasMode(int flags)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
}

// Opens a simulated device, or answers -2 when the path is not one.
int maybeOpen(const char* path, int flags)
{
    Device* d = findDevice(path);
    if (!d)
        return -2;
    int fd = simOpen(d, flags);
    // A failure comes back as -1 from fail(), so it can never be mistaken for the -2 that means
    // the path is not simulated.
    return fd < 0 ? fail(fd) : fd;
}

// Answers whether the set watches a simulated device, and takes an EINTR fault if one is due.
bool watchesDevice(const std::vector<int>& fds, bool& interrupt)
{
    // At most one EINTR is consumed per call, even when several watched devices have one pending;
    // the counters are decremented under the registry lock.
    interrupt = false;
    bool ours = false;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    for (int fd : fds) {
        auto it = r.files.find(fd);
        if (it == r.files.end())
            continue;
        ours = true;
        Faults& f = it->second.dev->faults;
        if (!interrupt && f.eintrSelect > 0) {
            --f.eintrSelect;
            interrupt = true;
        }
    }
    return ours;
}

std::vector<int> ourFdsInSets(int nfds, fd_set* r, fd_set* w, fd_set* e)
{
    std::vector<int> out;
    // While no simulated descriptor is open, the scan is skipped, so ordinary select calls pay
    // nothing; descriptors at or above FD_SETSIZE are never examined.
    if (!anyOpenFiles())
        return out;
    for (int fd = 0; fd < nfds && fd < FD_SETSIZE; ++fd)
        if (((r && FD_ISSET(fd, r)) || (w && FD_ISSET(fd, w)) || (e && FD_ISSET(fd, e))) && isOurFd(fd))
            out.push_back(fd);
    return out;
}

// Before the real poll: a simulated device is never writable. After it: a
// device that has gone reports POLLERR | POLLHUP, like an unregistered video node.
template <typename Call> int pollDevices(pollfd* fds, nfds_t n, Call call)
{
    std::vector<int> ours;
    if (anyOpenFiles())
        for (nfds_t i = 0; i < n; ++i)
            if (isOurFd(fds[i].fd))
                ours.push_back(int(i));
    if (ours.empty())
        return call();
    // Pending control-file commands are applied before the wait, so a command such as unplug
    // already counts for this poll.
    pollControlFile();
    std::vector<int> fdNumbers;
    for (int i : ours)
        fdNumbers.push_back(fds[i].fd);
    bool interrupt;
    watchesDevice(fdNumbers, interrupt);
    // An injected interrupt returns before the real poll runs, so the caller's events are left as
    // they were.
    if (interrupt)
        return fail(-EINTR);
    std::vector<short> events;
    for (int i : ours) {
        events.push_back(fds[i].events);
        // Write interest is masked for the real call and restored afterwards, because the eventfd
        // behind a simulated descriptor would otherwise report itself writable.
        fds[i].events &= short(~(POLLOUT | POLLWRNORM));
    }
    int rc = call();
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    for (size_t k = 0; k < ours.size(); ++k) {
        pollfd& p = fds[ours[k]];
        p.events = events[k];
        auto it = r.files.find(p.fd);
        // An entry of a dead device that had no events so far is added to rc, which keeps rc equal
        // to the number of entries with nonzero revents.
        if (rc >= 0 && it != r.files.end() && isDead(r, it->second)) {
            if (p.revents == 0)
                ++rc;
            p.revents |= POLLERR | POLLHUP;
        }
    }
    return rc;
}

// Describes a simulated node as a character device with mode 0660, the major number 81 and the
// device's minor, with every other field zeroed. A registered but unplugged device gives ENOENT
// instead of falling through to the real file system.
int statDevice(const char* path, struct stat* st)
{
    Device* d = findDevice(path);
    if (!d)
        return -2;
    pollControlFile();
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    if (!d->present)
        return fail(-ENOENT);
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFCHR | 0660;
    st->st_rdev = makedev(81, unsigned(d->minor));
    st->st_nlink = 1;
    return 0;
}

// Copies only the three fields statDevice sets into the 64-bit layout and zeroes the rest.
template <typename Stat64> void widen(const struct stat& in, Stat64* out)
{
    memset(out, 0, sizeof *out);
    out->st_mode = in.st_mode;
    out->st_rdev = in.st_rdev;
    out->st_nlink = in.st_nlink;
}

// Execute permission is always refused; read or write is refused only while the noaccess fault is
// set, and F_OK on a present device succeeds.
int accessDevice(const char* path, int mode)
{
    Device* d = findDevice(path);
    if (!d)
        return -2;
    pollControlFile();
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    if (!d->present)
        return fail(-ENOENT);
    if ((mode & X_OK) || ((mode & (R_OK | W_OK)) && d->faults.noAccess))
        return fail(-EACCES);
    return 0;
}

} // namespace

namespace simcam {
// Hands the registry the unwrapped open, close, munmap and mmap, so its own control file, memfd
// and buffer mappings bypass these replacements.
const RealFunctions& real()
{
    static const RealFunctions* r =
        new RealFunctions{nextFn().open, nextFn().close, nextFn().munmap, nextFn().mmap};
    return *r;
}
} // namespace simcam

#define EXPORT extern "C" __attribute__((visibility("default")))

// The mode is read only when the flags say it was passed, because reading an absent variadic
// argument is undefined; a simulated open ignores it.
EXPORT int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (hasMode(flags)) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    int fd = maybeOpen(path, flags);
    // Any answer other than -2, including -1 with errno set, comes from the simulator and is
    // returned without touching the real file system.
    return fd != -2 ? fd : nextFn().open(path, flags, mode);
}

EXPORT int open64(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (hasMode(flags)) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    int fd = maybeOpen(path, flags);
    return fd != -2 ? fd : nextFn().open64(path, flags, mode);
}

// The fortified entry point takes no mode; it forwards through the replacement open so simulated
// paths are intercepted here too.
EXPORT int __open_2(const char* path, int flags)
{
    return open(path, flags);
}
EXPORT int __open64_2(const char* path, int flags)
{
    return open64(path, flags);
}

// The path is matched as given, whatever dirfd is, so only absolute /dev paths can reach a
// simulated device.
EXPORT int openat(int dirfd, const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (hasMode(flags)) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    int fd = maybeOpen(path, flags);
    return fd != -2 ? fd : nextFn().openat(dirfd, path, flags, mode);
}

EXPORT int openat64(int dirfd, const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (hasMode(flags)) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    int fd = maybeOpen(path, flags);
    return fd != -2 ? fd : nextFn().openat64(dirfd, path, flags, mode);
}

EXPORT int __openat_2(int dirfd, const char* path, int flags)
{
    return openat(dirfd, path, flags);
}

EXPORT int close(int fd)
{
    // The registry entry and its mark go first, then the real close releases the eventfd; in the
    // other order the number could be reused by a new file while it is still marked as simulated.
    if (isOurFd(fd))
        simClose(fd);
    return nextFn().close(fd);
}

EXPORT int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list ap;
    va_start(ap, request);
    // One pointer-sized argument is always read and forwarded as it is to the real ioctl for
    // descriptors that are not simulated.
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (!isOurFd(fd))
        return nextFn().ioctl(fd, request, arg);
    int rc = handleIoctl(fd, request, arg);
    // The simulator returns a negative errno on failure, which is turned into -1 with errno set.
    return rc < 0 ? fail(rc) : rc;
}

// Checks run in a fixed order: a dead device gives ENODEV, then an injected mmap rule gives its
// error, then a private mapping or a descriptor other than the queue owner gives EINVAL; finally
// the offset must match a buffer long enough for length. The mapping itself is made on the
// device's memfd, not on the eventfd the caller holds.
static void* mapBuffer(void* addr, size_t length, int prot, int flags, int fd, off_t offset)
{
    pollControlFile();
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    auto it = r.files.find(fd);
    if (it == r.files.end()) {
        errno = EBADF;
        return MAP_FAILED;
    }
    Device& d = *it->second.dev;
    int error = 0;
    auto rule = d.faults.fail.find("mmap");
    if (isDead(r, it->second)) {
        error = ENODEV;
    } else if (rule != d.faults.fail.end()) {
        error = rule->second.error;
        // A rule with a positive count fails that many times and then removes itself; a negative
        // count, the default of the fail command, fails every time.
        if (rule->second.count > 0 && --rule->second.count == 0)
            d.faults.fail.erase(rule);
    } else if (!(flags & MAP_SHARED) || d.ownerFd != fd) {
        error = EINVAL;
    }
    const Buffer* buffer = nullptr;
    // If several buffers match the offset, the last one in the list wins.
    for (const auto& b : d.buffers)
        if (off_t(b.offset) == offset && length <= b.length)
            buffer = &b;
    if (!error && !buffer)
        error = EINVAL;
    if (error) {
        errno = error;
        return MAP_FAILED;
    }
    void* p = nextFn().mmap(addr, length, prot, flags, d.memfd, offset);
    // Successful mappings are recorded so that simcam_query can count the live mappings of each
    // device.
    if (p != MAP_FAILED)
        r.mappings.push_back({reinterpret_cast<uintptr_t>(p), length, &d});
    return p;
}

EXPORT void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) noexcept
{
    if (!isOurFd(fd))
        return nextFn().mmap(addr, length, prot, flags, fd, offset);
    return mapBuffer(addr, length, prot, flags, fd, offset);
}

EXPORT void* mmap64(void* addr, size_t length, int prot, int flags, int fd, off64_t offset) noexcept
{
    if (!isOurFd(fd))
        return nextFn().mmap64(addr, length, prot, flags, fd, offset);
    return mapBuffer(addr, length, prot, flags, fd, off_t(offset));
}

// Unmaps first and, only on success, forgets every recorded mapping that overlaps the range, so a
// partial unmap drops the whole record. Removal swaps in the last element, so the list does not
// keep its order.
EXPORT int munmap(void* addr, size_t length) noexcept
{
    int rc = nextFn().munmap(addr, length);
    if (rc == 0) {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mu);
        uintptr_t a = reinterpret_cast<uintptr_t>(addr);
        auto& m = r.mappings;
        for (size_t i = 0; i < m.size();) {
            if (m[i].addr < a + length && a < m[i].addr + m[i].length) {
                m[i] = m.back();
                m.pop_back();
            } else {
                ++i;
            }
        }
    }
    return rc;
}

EXPORT int select(int nfds, fd_set* rd, fd_set* wr, fd_set* ex, timeval* timeout)
{
    // Only the control-file polling and the interrupt fault are simulated here; readiness itself
    // comes from the real select on the eventfds.
    std::vector<int> ours = ourFdsInSets(nfds, rd, wr, ex);
    if (!ours.empty()) {
        pollControlFile();
        bool interrupt;
        watchesDevice(ours, interrupt);
        if (interrupt)
            return fail(-EINTR);
    }
    return nextFn().select(nfds, rd, wr, ex, timeout);
}

EXPORT int pselect(int nfds, fd_set* rd, fd_set* wr, fd_set* ex, const timespec* timeout,
                   const sigset_t* mask)
{
    std::vector<int> ours = ourFdsInSets(nfds, rd, wr, ex);
    if (!ours.empty()) {
        pollControlFile();
        bool interrupt;
        watchesDevice(ours, interrupt);
        if (interrupt)
            return fail(-EINTR);
    }
    return nextFn().pselect(nfds, rd, wr, ex, timeout, mask);
}

EXPORT int poll(pollfd* fds, nfds_t n, int timeout)
{
    return pollDevices(fds, n, [&] { return nextFn().poll(fds, n, timeout); });
}

EXPORT int __poll_chk(pollfd* fds, nfds_t n, int timeout, size_t)
{
    // The buffer size passed to the fortified variant is ignored.
    return poll(fds, n, timeout);
}

EXPORT int ppoll(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask)
{
    return pollDevices(fds, n, [&] { return nextFn().ppoll(fds, n, timeout, mask); });
}

EXPORT int access(const char* path, int mode) noexcept
{
    int rc = accessDevice(path, mode);
    return rc != -2 ? rc : nextFn().access(path, mode);
}

EXPORT int faccessat(int dirfd, const char* path, int mode, int flags) noexcept
{
    int rc = accessDevice(path, mode);
    return rc != -2 ? rc : nextFn().faccessat(dirfd, path, mode, flags);
}

EXPORT int stat(const char* path, struct stat* st) noexcept
{
    int rc = statDevice(path, st);
    return rc != -2 ? rc : nextFn().stat(path, st);
}

EXPORT int lstat(const char* path, struct stat* st) noexcept
{
    // A simulated node is reported the same way as by stat, since no link is involved.
    int rc = statDevice(path, st);
    return rc != -2 ? rc : nextFn().lstat(path, st);
}

EXPORT int stat64(const char* path, struct stat64* st) noexcept
{
    struct stat s;
    // On success the result is copied into the caller's stat64; on any failure the caller's buffer
    // is left untouched.
    int rc = statDevice(path, &s);
    if (rc == 0)
        widen(s, st);
    return rc != -2 ? rc : nextFn().stat64(path, st);
}

EXPORT int lstat64(const char* path, struct stat64* st) noexcept
{
    struct stat s;
    int rc = statDevice(path, &s);
    if (rc == 0)
        widen(s, st);
    return rc != -2 ? rc : nextFn().lstat64(path, st);
}

// The device number of a descriptor's node, or 0 when it is no simulated device.
static dev_t nodeOf(int fd)
{
    if (!isOurFd(fd))
        return 0;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    auto it = r.files.find(fd);
    return it == r.files.end() ? 0 : makedev(81, unsigned(it->second.dev->minor));
}

EXPORT int fstat(int fd, struct stat* st) noexcept
{
    // The real fstat runs on the eventfd first, so fields such as times come from it; only the
    // file type and device number are replaced.
    int rc = nextFn().fstat(fd, st);
    dev_t node = rc == 0 ? nodeOf(fd) : 0;
    if (node) {
        st->st_mode = S_IFCHR | 0660;
        st->st_rdev = node;
    }
    return rc;
}

EXPORT int fstat64(int fd, struct stat64* st) noexcept
{
    int rc = nextFn().fstat64(fd, st);
    dev_t node = rc == 0 ? nodeOf(fd) : 0;
    if (node) {
        st->st_mode = S_IFCHR | 0660;
        st->st_rdev = node;
    }
    return rc;
}
