/*
 * Holds the state of every simulated video device and of the descriptors opened on them, set up
 * from SIMCAM_* environment variables on first use and then changed by text commands. Commands
 * come from SIMCAM_COMMANDS, from simcam_command, or from lines appended to a control file that
 * pollControlFile re-reads whenever an intercepted call runs it. Each open descriptor is a real
 * non-blocking eventfd whose counter is kept nonzero while the descriptor should look readable, so
 * the real poll and select report simulated readiness. The registry mutex guards the device and
 * descriptor state, while an atomic mark table answers isOurFd for low descriptor numbers without
 * taking it.
 */
#include "registry.h"

#include "simcam.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace simcam {
namespace {

// Descriptors below this are answered from g_fdMark without the lock; higher ones are looked up in
// r.files under it.
constexpr int kMarkedFds = 65536;
std::atomic<uint8_t> g_fdMark[kMarkedFds];
// Number of open simulated descriptors, which lets the poll and select paths skip all work while
// it is zero.
std::atomic<int> g_openFiles{0};

// The default device: an uncompressed format first, then MJPG up to 5 MP;
// 640x480 and 1280x720 are offered by both.
const char* kDefaultFormats = "YUYV:640x480,1280x720;MJPG:640x480,1280x720,1920x1080,2592x1944";

// Splits at any of the separator characters, trims spaces, tabs and carriage returns from each
// piece and drops pieces left empty: "a,,b " with "," gives {"a", "b"}, and an empty text gives
// nothing.
std::vector<std::string> split(const std::string& text, const char* separators)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find_first_of(separators, pos);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(pos, end - pos);
        size_t a = piece.find_first_not_of(" \t\r"), b = piece.find_last_not_of(" \t\r");
        if (a != std::string::npos)
            out.push_back(piece.substr(a, b - a + 1));
        pos = end + 1;
    }
    return out;
}

// Each ';' entry is NAME:WxH,WxH,...; an entry with no colon or no name before it is skipped, and
// a size that is not two positive integers is dropped, so a format can end up with no sizes.
std::vector<PixelFormat> parseFormats(const std::string& text)
{
    std::vector<PixelFormat> formats;
    for (const std::string& entry : split(text, ";")) {
        size_t colon = entry.find(':');
        if (colon == std::string::npos || colon == 0)
            continue;
        PixelFormat f;
        f.fourcc = fourccOf(entry.substr(0, colon).c_str());
        f.description = f.fourcc == v4l2_fourcc('M', 'J', 'P', 'G')   ? "Motion-JPEG"
                        : f.fourcc == v4l2_fourcc('Y', 'U', 'Y', 'V') ? "YUYV 4:2:2"
                                                                      : entry.substr(0, colon);
        for (const std::string& size : split(entry.substr(colon + 1), ",")) {
            int w = 0, h = 0;
            if (sscanf(size.c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0)
                f.sizes.push_back({w, h});
        }
        formats.push_back(f);
    }
    return formats;
}

// offset is how far the control file has been read and partial holds text after its last newline;
// fd is opened lazily by pollControlFile.
struct ControlFile
{
    std::mutex mu;
    std::string path;
    int fd = -1;
    off_t offset = 0;
    std::string partial;
};

ControlFile& controlFile()
{
    static ControlFile* c = new ControlFile(); // used until the very end of the process
    return *c;
}

Device* findDeviceIn(Registry& r, const char* path);
int applyCommandsTo(Registry& r, const char* text);

// Returns the whole file, or null when it cannot be opened or is empty; the 'e' mode opens it
// close-on-exec, and a read error ends the loop keeping what was read.
std::shared_ptr<const std::vector<uint8_t>> readPicture(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rbe");
    if (!f)
        return nullptr;
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        bytes->insert(bytes->end(), buf, buf + n);
    fclose(f);
    if (bytes->empty())
        return nullptr;
    return bytes;
}

// An empty or unusable SIMCAM_FORMATS falls back to the default list, so formats[0] always exists.
// Devices default to /dev/video0, and a path not of the form /dev/videoN leaves the minor
// unchanged. SIMCAM_COMMANDS is applied to r directly because registry() is still being
// initialised here and calling it would re-enter that initialisation.
Registry* createRegistry()
{
    auto* r = new Registry();
    const char* devs = getenv("SIMCAM_DEVICES");
    const char* fmts = getenv("SIMCAM_FORMATS");
    const char* card = getenv("SIMCAM_CARD");
    const char* log = getenv("SIMCAM_LOG");
    if (card && *card)
        r->card = card;
    r->log = log && *log && strcmp(log, "0") != 0;
    std::vector<PixelFormat> formats = parseFormats(fmts && *fmts ? fmts : kDefaultFormats);
    if (formats.empty())
        formats = parseFormats(kDefaultFormats);
    for (const std::string& path : split(devs && *devs ? devs : "/dev/video0", ",")) {
        auto d = std::make_unique<Device>();
        d->path = path;
        sscanf(path.c_str(), "/dev/video%d", &d->minor);
        d->formats = formats;
        // Like a UVC camera: the first format at its first size until S_FMT.
        d->fourcc = formats[0].fourcc;
        d->width = formats[0].sizes.empty() ? 640 : formats[0].sizes[0].width;
        d->height = formats[0].sizes.empty() ? 480 : formats[0].sizes[0].height;
        d->crop = {0, 0, uint32_t(d->width), uint32_t(d->height)};
        r->devices.push_back(std::move(d));
    }
    const char* ctl = getenv("SIMCAM_CONTROL");
    if (ctl && *ctl)
        controlFile().path = ctl;
    const char* commands = getenv("SIMCAM_COMMANDS");
    if (commands && *commands)
        applyCommandsTo(*r, commands);
    return r;
}

// Accepts a name from the table or any integer strtol reads in base 0, so "EIO", "5" and "0x5" are
// all accepted; "0" parses as well, which fail uses to clear a rule.
bool parseErrno(const std::string& text, int& out)
{
    static const std::pair<const char*, int> names[] = {
        {"EIO", EIO},       {"EINVAL", EINVAL}, {"ENODEV", ENODEV},       {"EBUSY", EBUSY},
        {"ENOMEM", ENOMEM}, {"EINTR", EINTR},   {"EAGAIN", EAGAIN},       {"ENOENT", ENOENT},
        {"EACCES", EACCES}, {"EPERM", EPERM},   {"ENOTTY", ENOTTY},       {"ENOSPC", ENOSPC},
        {"EPIPE", EPIPE},   {"ENXIO", ENXIO},   {"ETIMEDOUT", ETIMEDOUT},
    };
    for (const auto& n : names)
        if (text == n.first) {
            out = n.second;
            return true;
        }
    char* end = nullptr;
    long v = strtol(text.c_str(), &end, 0);
    if (end == text.c_str() || *end)
        return false;
    out = int(v);
    return true;
}

// Reads words[i] as a non-negative integer; a missing word, trailing characters or a negative
// value make it fail.
bool parseCount(const std::vector<std::string>& words, size_t i, int& out)
{
    if (i >= words.size())
        return false;
    char* end = nullptr;
    long v = strtol(words[i].c_str(), &end, 0);
    if (end == words[i].c_str() || *end || v < 0)
        return false;
    out = int(v);
    return true;
}

// Applies one command to one device; the registry lock is held.
bool applyToDevice(Registry& r, Device& d, const std::vector<std::string>& w)
{
    // Returns false for an unknown command or a bad argument, and the caller reports the whole
    // line as not understood.
    const std::string& cmd = w[0];
    Faults& f = d.faults;
    int n = 0;
    auto flag = [&](bool& field) {
        if (!parseCount(w, 1, n))
            return false;
        field = n != 0;
        return true;
    };
    // The counted faults store the number as given, and 0 is allowed.
    if (cmd == "truncate")
        return parseCount(w, 1, f.truncate);
    if (cmd == "oversize")
        return parseCount(w, 1, f.oversize);
    if (cmd == "badindex")
        return parseCount(w, 1, f.badIndex);
    if (cmd == "eintr-select")
        return parseCount(w, 1, f.eintrSelect);
    if (cmd == "eintr-ioctl")
        return parseCount(w, 1, f.eintrIoctl);
    if (cmd == "nostreaming")
        return flag(f.noStreaming);
    if (cmd == "nocapture")
        return flag(f.noCapture);
    if (cmd == "nohuffman")
        return flag(f.noHuffman);
    if (cmd == "noaccess")
        return flag(f.noAccess);
    if (cmd == "metadata") {
        if (!parseCount(w, 1, n))
            return false;
        d.metadata = n != 0;
        return true;
    }
    if (cmd == "maxbuffers") {
        if (!parseCount(w, 1, n))
            return false;
        f.maxBuffers = unsigned(n);
        return true;
    }
    if (cmd == "zerobuffers") {
        if (!parseCount(w, 1, n))
            return false;
        // zerobuffers 1 sets the buffer limit to 0, zerobuffers 0 restores a limit of 8.
        f.maxBuffers = n ? 0 : 8;
        return true;
    }
    if (cmd == "openfail") {
        if (w.size() < 2)
            return false;
        return parseErrno(w[1], f.openErrno);
    }
    if (cmd == "stall" || cmd == "resume") {
        f.stall = cmd == "stall";
        return true;
    }
    if (cmd == "fail") {
        // fail NAME ERRNO [COUNT]: the count defaults to -1, and an errno or count of 0 removes
        // the rule for NAME instead of adding one.
        int err = 0, count = -1;
        if (w.size() < 3 || !parseErrno(w[2], err))
            return false;
        if (w.size() > 3 && !parseCount(w, 3, count))
            return false;
        if (err == 0 || count == 0)
            f.fail.erase(w[1]);
        else
            f.fail[w[1]] = {err, count};
        return true;
    }
    if (cmd == "unplug") {
        // Raising the generation makes every descriptor opened before the unplug dead for good;
        // the readiness update and the notify wake pollers and threads waiting on frameCv so they
        // see it.
        if (d.present) {
            d.present = false;
            ++d.generation;
            updateDeviceReadiness(r, d);
            r.frameCv.notify_all();
        }
        return true;
    }
    if (cmd == "plug") {
        // plug leaves the generation alone, so descriptors opened before an unplug stay dead.
        d.present = true;
        return true;
    }
    if (cmd == "rates") {
        // "rates 30" or "rates 30,15,5"; "rates" alone: any rate again.
        std::vector<int> rates;
        // More than one argument is rejected, and each listed rate must be an integer from 1 to
        // 60.
        if (w.size() > 2)
            return false;
        if (w.size() == 2) {
            std::stringstream list(w[1]);
            std::string item;
            while (std::getline(list, item, ',')) {
                char* end = nullptr;
                long v = strtol(item.c_str(), &end, 10);
                if (end == item.c_str() || *end || v < 1 || v > 60)
                    return false;
                rates.push_back(int(v));
            }
            if (rates.empty())
                return false;
        }
        d.rates = std::move(rates);
        // The current rate moves to the nearest one still allowed.
        d.fps = nearestRate(d, d.fps);
        return true;
    }
    if (cmd == "reset") {
        // The generation and the metadata setting are kept, so descriptors from before an unplug
        // stay dead after a reset.
        d.faults = Faults();
        d.rates.clear();
        d.present = true;
        d.picture.reset();
        return true;
    }
    return false;
}

} // namespace

Registry& registry()
{
    static Registry* r = [] {
        Registry* created = createRegistry();
        // A child forked while a frame timer held the lock would never get it;
        // it may still close a descriptor before exec (as spawn helpers do).
        pthread_atfork([] { registry().mu.lock(); }, [] { registry().mu.unlock(); },
                       [] { registry().mu.unlock(); });
        return created;
    }(); // never destroyed: descriptors may close during exit
    return *r;
}

bool isOurFd(int fd)
{
    if (fd < 0)
        return false;
    // For descriptors below kMarkedFds the mark table answers without the lock, which keeps this
    // cheap on every intercepted close, ioctl and mmap.
    if (fd < kMarkedFds)
        return g_fdMark[fd].load(std::memory_order_acquire) != 0;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    return r.files.count(fd) != 0;
}

void markFd(int fd, bool ours)
{
    // The open count changes for every descriptor, but only low numbers are marked; each true call
    // must be paired with one false call, or anyOpenFiles goes wrong.
    if (fd >= 0 && fd < kMarkedFds)
        g_fdMark[fd].store(ours ? 1 : 0, std::memory_order_release);
    g_openFiles.fetch_add(ours ? 1 : -1, std::memory_order_acq_rel);
}

// With no rate list, any rate from 1 to 60 is allowed; otherwise the closest listed rate wins and
// a tie goes to the higher one: 10 against {5, 15} gives 15, 20 against {30, 15, 5} gives 15.
int nearestRate(const Device& d, int fps)
{
    if (d.rates.empty())
        return std::clamp(fps, 1, 60);
    int best = d.rates.front();
    for (int rate : d.rates) {
        int gap = std::abs(rate - fps), bestGap = std::abs(best - fps);
        if (gap < bestGap || (gap == bestGap && rate > best))
            best = rate;
    }
    return best;
}

bool anyOpenFiles()
{
    return g_openFiles.load(std::memory_order_acquire) > 0;
}

Device* findDevice(const char* path)
{
    // The prefix test comes first, so paths outside /dev never cause the registry to be created.
    if (!path || strncmp(path, "/dev/", 5) != 0)
        return nullptr;
    return findDeviceIn(registry(), path);
}

// A descriptor is dead while its device is unplugged or once its generation is older than the
// device's; since plug keeps the generation, such a descriptor never comes back.
bool isDead(const Registry&, const OpenFile& f)
{
    return !f.dev->present || f.generation != f.dev->generation;
}

// A descriptor should be readable when it is dead, or when it owns the queue and a finished buffer
// waits in done. Writing 1 to the eventfd makes it readable and reading drains it to 0; signalled
// changes only when the transfer succeeded, so a failed one is tried again on the next update.
void updateReadiness(Registry& r, OpenFile& f)
{
    bool want = isDead(r, f) || (f.dev->ownerFd == f.fd && !f.dev->done.empty());
    if (want == f.signalled)
        return;
    uint64_t v = 1;
    ssize_t n = want ? write(f.fd, &v, sizeof v) : read(f.fd, &v, sizeof v);
    if (n == sizeof v)
        f.signalled = want;
}

void updateDeviceReadiness(Registry& r, Device& d)
{
    // Updates every descriptor open on d, so a change to the device reaches all of them.
    for (auto& entry : r.files)
        if (entry.second.dev == &d)
            updateReadiness(r, entry.second);
}

namespace {

Device* findDeviceIn(Registry& r, const char* path)
{
    if (!path || strncmp(path, "/dev/", 5) != 0)
        return nullptr;
    for (auto& d : r.devices)
        if (d->path == path)
            return d.get();
    return nullptr;
}

// Lines are split at ';' or newline, and a line starting with '#' is skipped. A leading /dev path
// limits the line to that device, and an unknown path fails only that line. Later lines still run
// after a failure; the result is -1 if any line failed and 0 otherwise.
int applyCommandsTo(Registry& r, const char* text)
{
    if (!text)
        return -1;
    int result = 0;
    for (const std::string& line : split(text, ";\n")) {
        if (line[0] == '#')
            continue;
        std::vector<std::string> words = split(line, " \t");
        Device* only = nullptr;
        if (!words.empty() && words[0].rfind("/dev/", 0) == 0) {
            only = findDeviceIn(r, words[0].c_str());
            words.erase(words.begin());
            if (!only) {
                result = -1;
                continue;
            }
        }
        if (words.empty())
            continue;
        if (words[0] == "control" && words.size() == 2 && !only) {
            // Follow another control file from its start.
            ControlFile& c = controlFile();
            std::lock_guard<std::mutex> lock(c.mu);
            // The old control file is closed through the real close, bypassing the interposed one.
            if (c.fd >= 0)
                real().close(c.fd);
            c.fd = -1;
            c.offset = 0;
            c.partial.clear();
            c.path = words[1];
            continue;
        }
        if (words[0] == "picture") {
            // Read before the lock is taken; "picture" alone goes back to the page.
            std::shared_ptr<const std::vector<uint8_t>> picture;
            // A failed read leaves every device's picture unchanged.
            if (words.size() > 1 && !(picture = readPicture(words[1]))) {
                fprintf(stderr, "simcam: cannot read picture %s\n", words[1].c_str());
                result = -1;
                continue;
            }
            std::lock_guard<std::mutex> lock(r.mu);
            for (auto& d : r.devices)
                if (!only || only == d.get())
                    d->picture = picture;
            continue;
        }
        std::lock_guard<std::mutex> lock(r.mu);
        bool ok = true;
        // Every selected device gets the command even after one has failed, because applyToDevice
        // is evaluated before && ok.
        for (auto& d : r.devices)
            if (!only || only == d.get())
                ok = applyToDevice(r, *d, words) && ok;
        if (!ok) {
            fprintf(stderr, "simcam: command not understood: %s\n", line.c_str());
            result = -1;
        } else if (r.log) {
            fprintf(stderr, "simcam: %s\n", line.c_str());
        }
    }
    return result;
}

} // namespace

int applyCommands(const char* text)
{
    return applyCommandsTo(registry(), text);
}

// Reads everything appended since the last call with pread at the stored offset and applies only
// complete lines; text after the last newline waits in partial. The commands run after c.mu is
// released, because a control command among them takes c.mu itself.
void pollControlFile()
{
    ControlFile& c = controlFile();
    registry(); // reads SIMCAM_CONTROL
    if (c.path.empty())
        return;
    std::string complete;
    {
        std::lock_guard<std::mutex> lock(c.mu);
        if (c.fd < 0)
            c.fd = real().open(c.path.c_str(), O_RDONLY | O_CLOEXEC);
        // A control file that does not exist yet is tried again on every call.
        if (c.fd < 0)
            return;
        char buf[4096];
        ssize_t n;
        while ((n = pread(c.fd, buf, sizeof buf, c.offset)) > 0) {
            c.offset += n;
            c.partial.append(buf, size_t(n));
        }
        size_t end = c.partial.rfind('\n');
        if (end == std::string::npos)
            return;
        complete = c.partial.substr(0, end + 1);
        c.partial.erase(0, end + 1);
    }
    applyCommands(complete.c_str());
}

// Returns a negative errno for an unplugged device or an openfail fault, checked in that order.
// The descriptor is a non-blocking eventfd, close-on-exec when the caller asked for it, so the
// real poll, select and close work on it unchanged.
int simOpen(Device* dev, int flags)
{
    pollControlFile();
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    if (!dev->present)
        return -ENOENT;
    if (dev->faults.openErrno)
        return -dev->faults.openErrno;
    int fd = eventfd(0, EFD_NONBLOCK | ((flags & O_CLOEXEC) ? EFD_CLOEXEC : 0));
    if (fd < 0)
        return -errno;
    OpenFile f;
    f.fd = fd;
    f.dev = dev;
    f.generation = dev->generation;
    f.flags = flags;
    r.files[fd] = f;
    dev->lastOpenFlags = flags;
    markFd(fd, true);
    updateReadiness(r, r.files[fd]);
    if (r.log)
        fprintf(stderr, "simcam: open %s flags=0x%x -> %d\n", dev->path.c_str(), unsigned(flags), fd);
    return fd;
}

void simClose(int fd)
{
    Registry& r = registry();
    std::unique_lock<std::mutex> lock(r.mu);
    auto it = r.files.find(fd);
    if (it == r.files.end())
        return;
    Device* d = it->second.dev;
    if (d->ownerFd == fd) {
        // Closing the queue's owner ends its stream and frees the buffers, as in the kernel.
        d->streaming = false;
        stopTimer(lock, *d);
        releaseBuffers(r, *d);
        d->ownerFd = -1;
        r.frameCv.notify_all();
    }
    // The entry is erased before markFd clears the mark, both under the registry lock.
    r.files.erase(fd);
    markFd(fd, false);
    if (r.log)
        fprintf(stderr, "simcam: close %d\n", fd);
}

// Unmaps and closes through real(), so this bookkeeping is not routed back into the interposed
// munmap and close; since mem and memfd are reset afterwards, a second call only clears the
// already empty lists.
void releaseBuffers(Registry&, Device& d)
{
    d.queued.clear();
    d.done.clear();
    d.buffers.clear();
    if (d.mem)
        real().munmap(d.mem, d.memSize);
    if (d.memfd >= 0)
        real().close(d.memfd);
    d.mem = nullptr;
    d.memfd = -1;
    d.memSize = 0;
}

// Names shorter than four characters are padded with spaces and anything after the fourth is
// ignored, so "Y8" becomes 'Y', '8', ' ', ' '.
uint32_t fourccOf(const char* text)
{
    char c[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; i < 4 && text[i]; ++i)
        c[i] = text[i];
    return v4l2_fourcc(c[0], c[1], c[2], c[3]);
}

// The inverse of fourccOf: the lowest byte comes first, and padding spaces are kept.
std::string fourccText(uint32_t fourcc)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[i] = char((fourcc >> (8 * i)) & 0xff);
    return s;
}

} // namespace simcam

// C entry point for tests; returns 0 when every line was understood and -1 otherwise.
extern "C" __attribute__((visibility("default"))) int simcam_command(const char* commands)
{
    return simcam::applyCommands(commands);
}

// Reports one counter or setting of a device, or of the first device when device is null, and -1
// for an unknown device or key; open_files and mapped count only the entries belonging to that
// device.
extern "C" __attribute__((visibility("default"))) long long simcam_query(const char* device, const char* key)
{
    using namespace simcam;
    Registry& r = registry();
    Device* d = device ? findDevice(device) : (r.devices.empty() ? nullptr : r.devices[0].get());
    if (!d || !key)
        return -1;
    std::lock_guard<std::mutex> lock(r.mu);
    std::string k = key;
    if (k == "open_files") {
        long long n = 0;
        for (auto& e : r.files)
            n += e.second.dev == d;
        return n;
    }
    if (k == "mapped") {
        long long n = 0;
        for (auto& m : r.mappings)
            n += m.dev == d;
        return n;
    }
    if (k == "last_open_flags")
        return d->lastOpenFlags;
    if (k == "buffers")
        return (long long)d->buffers.size();
    if (k == "streaming")
        return d->streaming;
    if (k == "frames")
        return d->framesDone;
    if (k == "dropped")
        return d->framesDropped;
    if (k == "dqbuf")
        return d->dqbufs;
    if (k == "qbuf")
        return d->qbufs;
    if (k == "width")
        return d->width;
    if (k == "height")
        return d->height;
    if (k == "fps")
        return d->fps;
    if (k == "fourcc")
        return d->fourcc;
    if (k == "present")
        return d->present;
    if (k == "metadata")
        return d->metadata;
    return -1;
}
