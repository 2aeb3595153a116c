// The V4L2 side of a simulated camera: the ioctls a capture client issues and
// the frame timer that fills queued buffers at the set frame rate.
#include "framesource.h"
#include "registry.h"
#include "simcam.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace simcam {
namespace {

constexpr uint32_t kMjpg = v4l2_fourcc('M', 'J', 'P', 'G');

// Linear search; null means the device does not offer that fourcc.
const PixelFormat* formatOf(const Device& d, uint32_t fourcc)
{
    for (const auto& f : d.formats)
        if (f.fourcc == fourcc)
            return &f;
    return nullptr;
}

// Compressed MJPG reports 0 bytes per line; any other format is counted at 2 bytes per pixel, e.g.
// 640 wide gives 1280.
uint32_t bytesPerLine(uint32_t fourcc, int width)
{
    return fourcc == kMjpg ? 0 : uint32_t(width) * 2;
}

// Large enough for any frame of the size, as UVC cameras announce it.
uint32_t sizeImage(int width, int height)
{
    // E.g. 640x480 gives 614400 bytes; an MJPG frame plus its comment segment must fit in this
    // size, or produceFrame sends the JPEG unchanged, cut to the buffer.
    return uint32_t(width) * uint32_t(height) * 2;
}

void fillPix(v4l2_pix_format& pix, uint32_t fourcc, int w, int h)
{
    memset(&pix, 0, sizeof pix);
    pix.width = uint32_t(w);
    pix.height = uint32_t(h);
    pix.pixelformat = fourcc;
    pix.field = V4L2_FIELD_NONE;
    pix.bytesperline = bytesPerLine(fourcc, w);
    pix.sizeimage = sizeImage(w, h);
    pix.colorspace = fourcc == kMjpg ? V4L2_COLORSPACE_JPEG : V4L2_COLORSPACE_SRGB;
}

// What the driver makes of a requested format: an unknown pixel format
// becomes the first one, and the size the nearest one offered (by the area
// that does not overlap, as uvcvideo measures it).
void adjustFormat(const Device& d, v4l2_pix_format& pix)
{
    // With an unknown fourcc, d.formats[0] is used, so a device needs at least one format.
    const PixelFormat* f = formatOf(d, pix.pixelformat);
    if (!f)
        f = &d.formats[0];
    FrameSize best{int(pix.width), int(pix.height)};
    long long bestDistance = -1;
    for (const auto& s : f->sizes) {
        long long w = std::min<long long>(s.width, pix.width), h = std::min<long long>(s.height, pix.height);
        // E.g. 1000x700 against 640x480: 307200 + 700000 - 2*307200 = 392800; against 1280x720:
        // 921600 + 700000 - 2*700000 = 221600, so 1280x720 wins. Ties keep the earlier size
        // because the test is strict, and with no sizes the requested size stays.
        long long distance = (long long)s.width * s.height + (long long)pix.width * pix.height - 2 * w * h;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = s;
        }
    }
    fillPix(pix, f->fourcc, best.width, best.height);
}

void fillBuffer(const Device& d, unsigned index, v4l2_buffer& b)
{
    // Only the caller's type survives; every other field is rebuilt from device state. The index
    // is not bounds-checked here, so callers check it first.
    const Buffer& buf = d.buffers[index];
    uint32_t type = b.type;
    memset(&b, 0, sizeof b);
    b.index = index;
    b.type = type;
    b.memory = V4L2_MEMORY_MMAP;
    b.m.offset = uint32_t(buf.offset);
    b.length = uint32_t(buf.length);
    b.field = V4L2_FIELD_NONE;
    b.flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | V4L2_BUF_FLAG_TSTAMP_SRC_SOE;
    if (buf.state == Buffer::Queued)
        b.flags |= V4L2_BUF_FLAG_QUEUED;
    if (buf.state == Buffer::Done)
        b.flags |= V4L2_BUF_FLAG_DONE;
    b.bytesused = buf.bytesused;
    b.sequence = buf.sequence;
    b.timestamp = buf.timestamp;
}

uint64_t monotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// Copies the due frame into the oldest queued buffer and marks it done. The
// buffer's timestamp is the frame's start of exposure (its tick); the comment
// segment carries the moment it was marked done.
void produceFrame(Registry& r, Device& d, const EncodedFrame& frame, uint64_t exposureNs)
{
    // With no buffer queued, the frame is lost but the sequence still advances, so the client sees
    // a gap in sequence numbers.
    if (d.queued.empty()) {
        ++d.sequence;
        ++d.framesDropped;
        return;
    }
    unsigned index = d.queued.front();
    d.queued.pop_front();
    Buffer& b = d.buffers[index];
    uint8_t* dst = d.mem + b.offset;
    uint64_t now = monotonicNs();
    size_t total = 0;
    if (d.fourcc == kMjpg) {
        // A set picture takes precedence, then the noHuffman variant, then the normal JPEG.
        const std::vector<uint8_t>& jpeg = d.picture            ? *d.picture
                                           : d.faults.noHuffman ? frame.jpegNoDht
                                                                : frame.jpeg;
        char text[96];
        int n = snprintf(text, sizeof text, SIMCAM_COMMENT_PREFIX "%u done_ns=%llu", d.sequence,
                         (unsigned long long)now);
        // The segment is 4 header bytes (marker and length) plus the text, and its length field
        // counts the text plus its own two bytes: text of 30 gives a field of 32 and a segment of
        // 34. The start marker goes at bytes 0-1, the segment at 2 to comment+1, and the rest of
        // the JPEG after it.
        size_t comment = 4 + size_t(n);
        if (jpeg.size() >= 2 && jpeg[0] == 0xFF && jpeg[1] == 0xD8 && jpeg.size() + comment <= b.length) {
            memcpy(dst, jpeg.data(), 2);
            uint8_t head[4] = {0xFF, 0xFE, uint8_t((n + 2) >> 8), uint8_t((n + 2) & 0xff)};
            memcpy(dst + 2, head, 4);
            memcpy(dst + 6, text, size_t(n));
            memcpy(dst + comment + 2, jpeg.data() + 2, jpeg.size() - 2);
            total = jpeg.size() + comment;
        } else {
            // A given picture that is no JPEG, or too big, goes out as it is, cut to the buffer.
            total = std::min(jpeg.size(), b.length);
            memcpy(dst, jpeg.data(), total);
        }
    } else {
        total = std::min(frame.yuyv.size(), b.length);
        memcpy(dst, frame.yuyv.data(), total);
    }
    b.bytesused = uint32_t(total);
    // Each pending truncate fault halves the reported size of one frame, and each oversize fault
    // reports 4096 bytes more than the buffer holds; when both are pending, oversize is applied
    // last and wins.
    if (d.faults.truncate > 0) {
        --d.faults.truncate;
        b.bytesused = uint32_t(total / 2);
    }
    if (d.faults.oversize > 0) {
        --d.faults.oversize;
        b.bytesused = uint32_t(b.length + 4096);
    }
    b.sequence = d.sequence++;
    b.timestamp.tv_sec = time_t(exposureNs / 1000000000ull);
    b.timestamp.tv_usec = suseconds_t((exposureNs % 1000000000ull) / 1000);
    b.state = Buffer::Done;
    d.done.push_back(index);
    ++d.framesDone;
    // Marking readiness and waking frameCv releases any DQBUF call blocked in doIoctl.
    updateDeviceReadiness(r, d);
    r.frameCv.notify_all();
}

// Runs on its own thread from STREAMON until stopTimer sets timerStop; it holds r.mu except while
// waiting for the next tick.
void timerLoop(Device* d, int width, int height)
{
    pthread_setname_np(pthread_self(), "simcam-frames");
    // The reference is taken without the lock, and the same frame serves every tick, as the size
    // cannot change while streaming.
    const EncodedFrame& frame = frameForSize(width, height); // rendered before the lock is taken
    Registry& r = registry();
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        pollControlFile();
        std::unique_lock<std::mutex> lock(r.mu);
        // fps is read again on each tick; a value below 1 counts as 1, and 30 fps gives a period
        // of 33333333 ns.
        auto period = std::chrono::nanoseconds(1000000000ll / std::max(1, d->fps));
        next += period;
        // wait_until returns true only when timerStop is set, which ends the thread; a timeout
        // means the tick is due.
        if (d->timerCv.wait_until(lock, next, [d] { return d->timerStop; }))
            return;
        // A sensor keeps its cadence: ticks this thread slept through are frames
        // lost, counted in the sequence, not a burst of late frames.
        auto late = std::chrono::steady_clock::now() - next;
        // E.g. with a 33.3 ms period and a wake-up 100 ms late, missed is 3: the sequence and the
        // drop count grow by 3 and next moves 3 periods ahead.
        if (late >= period) {
            auto missed = late / period;
            d->sequence += uint32_t(missed);
            d->framesDropped += missed;
            next += missed * period;
        }
        // The exposure time is the start of the tick just reached, on the steady clock's epoch.
        uint64_t exposureNs = uint64_t(
            std::chrono::duration_cast<std::chrono::nanoseconds>((next - period).time_since_epoch()).count());
        // When absent, stalled or not streaming, the tick passes without advancing the sequence.
        if (d->present && !d->faults.stall && d->streaming)
            produceFrame(r, *d, frame, exposureNs);
    }
}

// Always returns true. A count of 0 or 1 makes the rule fire once before handleIoctl erases it, 2
// makes it fire twice, and a negative count is never decremented, so that rule fires on every
// call.
bool takeFault(Faults::Rule* rule)
{
    if (rule->count > 0)
        --rule->count;
    return true;
}

int checkType(uint32_t type)
{
    return type == V4L2_BUF_TYPE_VIDEO_CAPTURE ? 0 : -EINVAL;
}

int allocateBuffers(Registry& r, Device& d, unsigned count)
{
    // Each buffer is rounded up to whole pages so every mmap offset is page aligned: 320x240 needs
    // 153600 bytes, which is 38 pages of 4096, i.e. 155648. One memfd holds all buffers back to
    // back, buffer i at i*length.
    size_t page = size_t(sysconf(_SC_PAGESIZE));
    size_t length = (sizeImage(d.width, d.height) + page - 1) / page * page;
    int memfd = memfd_create("simcam-buffers", MFD_CLOEXEC);
    if (memfd < 0)
        return -errno;
    if (ftruncate(memfd, off_t(length * count)) != 0) {
        int e = errno;
        real().close(memfd);
        return -e;
    }
    void* mem = real().mmap(nullptr, length * count, PROT_READ | PROT_WRITE, MAP_SHARED, memfd, 0);
    if (mem == MAP_FAILED) {
        int e = errno;
        real().close(memfd);
        return -e;
    }
    // The device is changed only after every step has succeeded, so a failure leaves d as it was.
    d.memfd = memfd;
    d.mem = static_cast<uint8_t*>(mem);
    d.memSize = length * count;
    d.buffers.assign(count, Buffer());
    for (unsigned i = 0; i < count; ++i) {
        d.buffers[i].offset = i * length;
        d.buffers[i].length = length;
    }
    (void)r;
    return 0;
}

// Runs with r.mu held through lock; a blocking DQBUF and STREAMOFF release it for a while, so
// state read before those steps must be checked again afterwards.
int doIoctl(Registry& r, std::unique_lock<std::mutex>& lock, OpenFile& f, unsigned long request, void* arg)
{
    Device& d = *f.dev;
    // owner means this open file holds the buffer queue that REQBUFS created.
    bool owner = d.ownerFd == f.fd;
    // A node without video capture refuses every request for the capture type.
    if ((d.faults.noCapture || d.metadata) && request != VIDIOC_QUERYCAP)
        return -EINVAL;
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(arg);
        memset(cap, 0, sizeof *cap);
        snprintf(reinterpret_cast<char*>(cap->driver), sizeof cap->driver, "uvcvideo");
        snprintf(reinterpret_cast<char*>(cap->card), sizeof cap->card, "%s", r.card.c_str());
        snprintf(reinterpret_cast<char*>(cap->bus_info), sizeof cap->bus_info, "usb-simcam-%d", d.minor);
        cap->version = (6u << 16) | (1u << 8);
        uint32_t caps = V4L2_CAP_EXT_PIX_FORMAT;
        // A metadata node or the noCapture fault advertises metadata capture in place of video
        // capture, matching the refusal of every other request above.
        caps |= (d.faults.noCapture || d.metadata) ? V4L2_CAP_META_CAPTURE : V4L2_CAP_VIDEO_CAPTURE;
        if (!d.faults.noStreaming)
            caps |= V4L2_CAP_STREAMING;
        cap->device_caps = caps;
        // capabilities is the device caps plus the flag saying device_caps is filled in.
        cap->capabilities = caps | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto* fmt = static_cast<v4l2_fmtdesc*>(arg);
        if (checkType(fmt->type) || fmt->index >= d.formats.size())
            return -EINVAL;
        const PixelFormat& p = d.formats[fmt->index];
        uint32_t index = fmt->index, type = fmt->type;
        memset(fmt, 0, sizeof *fmt);
        fmt->index = index;
        fmt->type = type;
        fmt->flags = p.fourcc == kMjpg ? V4L2_FMT_FLAG_COMPRESSED : 0;
        snprintf(reinterpret_cast<char*>(fmt->description), sizeof fmt->description, "%s",
                 p.description.c_str());
        fmt->pixelformat = p.fourcc;
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* fs = static_cast<v4l2_frmsizeenum*>(arg);
        // The buffer type is not checked here; an unknown fourcc or an index past the last size
        // gives EINVAL, which ends a client's enumeration.
        const PixelFormat* p = formatOf(d, fs->pixel_format);
        if (!p || fs->index >= p->sizes.size())
            return -EINVAL;
        fs->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        fs->discrete.width = uint32_t(p->sizes[fs->index].width);
        fs->discrete.height = uint32_t(p->sizes[fs->index].height);
        return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        static const std::vector<int> anyRates = {30, 15, 5};
        // Without configured rates, 30, 15 and 5 fps are offered, and the width and height must
        // match an offered size exactly.
        const std::vector<int>& rates = d.rates.empty() ? anyRates : d.rates;
        auto* fi = static_cast<v4l2_frmivalenum*>(arg);
        const PixelFormat* p = formatOf(d, fi->pixel_format);
        if (!p || fi->index >= rates.size())
            return -EINVAL;
        bool sizeOffered = std::any_of(p->sizes.begin(), p->sizes.end(), [fi](const FrameSize& s) {
            return uint32_t(s.width) == fi->width && uint32_t(s.height) == fi->height;
        });
        if (!sizeOffered)
            return -EINVAL;
        fi->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        fi->discrete.numerator = 1;
        fi->discrete.denominator = uint32_t(rates[fi->index]);
        return 0;
    }
    case VIDIOC_G_FMT: {
        auto* fmt = static_cast<v4l2_format*>(arg);
        if (checkType(fmt->type))
            return -EINVAL;
        fillPix(fmt->fmt.pix, d.fourcc, d.width, d.height);
        return 0;
    }
    case VIDIOC_TRY_FMT:
    case VIDIOC_S_FMT: {
        auto* fmt = static_cast<v4l2_format*>(arg);
        if (checkType(fmt->type))
            return -EINVAL;
        // Like uvcvideo: no format change while a buffer queue exists.
        if (request == VIDIOC_S_FMT && (d.streaming || !d.buffers.empty()))
            return -EBUSY;
        // TRY_FMT returns the adjusted format but stores nothing; S_FMT also resets the crop to
        // the full frame.
        adjustFormat(d, fmt->fmt.pix);
        if (request == VIDIOC_S_FMT) {
            d.fourcc = fmt->fmt.pix.pixelformat;
            d.width = int(fmt->fmt.pix.width);
            d.height = int(fmt->fmt.pix.height);
            d.crop = {0, 0, uint32_t(d.width), uint32_t(d.height)};
        }
        return 0;
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
        auto* parm = static_cast<v4l2_streamparm*>(arg);
        if (checkType(parm->type))
            return -EINVAL;
        if (request == VIDIOC_S_PARM) {
            if (d.streaming)
                return -EBUSY;
            const v4l2_fract& t = parm->parm.capture.timeperframe;
            // Rounds to the nearest whole rate: 1001/30000 gives (30000 + 500) / 1001 = 30. A zero
            // numerator or denominator counts as 1 fps, and the result is clamped to 1-60 before
            // nearestRate picks a supported rate.
            long long fps = (t.numerator == 0 || t.denominator == 0)
                                ? 1
                                : (t.denominator + t.numerator / 2) / t.numerator;
            // Like a UVC driver: the nearest interval the camera supports is
            // taken and written back, never a refusal.
            d.fps = nearestRate(d, int(std::clamp<long long>(fps, 1, 60)));
        }
        // G_PARM and S_PARM both reply with the current rate as the interval 1/fps.
        memset(&parm->parm, 0, sizeof parm->parm);
        parm->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        parm->parm.capture.timeperframe.numerator = 1;
        parm->parm.capture.timeperframe.denominator = uint32_t(d.fps);
        return 0;
    }
    case VIDIOC_CROPCAP: {
        auto* cc = static_cast<v4l2_cropcap*>(arg);
        if (checkType(cc->type))
            return -EINVAL;
        cc->bounds = {0, 0, uint32_t(d.width), uint32_t(d.height)};
        cc->defrect = cc->bounds;
        cc->pixelaspect = {1, 1};
        return 0;
    }
    case VIDIOC_G_CROP:
    case VIDIOC_S_CROP: {
        auto* crop = static_cast<v4l2_crop*>(arg);
        if (checkType(crop->type))
            return -EINVAL;
        if (request == VIDIOC_S_CROP) {
            v4l2_rect c = crop->c;
            // The rectangle is clamped to the frame: on 640x480, left 600 with width 100 becomes
            // width 40, and every dimension stays at least 1.
            c.left = std::clamp(c.left, 0, d.width - 1);
            c.top = std::clamp(c.top, 0, d.height - 1);
            c.width = std::clamp<uint32_t>(c.width, 1, uint32_t(d.width - c.left));
            c.height = std::clamp<uint32_t>(c.height, 1, uint32_t(d.height - c.top));
            d.crop = c;
        }
        crop->c = d.crop;
        return 0;
    }
    case VIDIOC_REQBUFS: {
        auto* req = static_cast<v4l2_requestbuffers*>(arg);
        if (checkType(req->type) || req->memory != V4L2_MEMORY_MMAP)
            return -EINVAL;
        // A queue that belongs to another open file cannot be replaced or freed from here.
        if (d.ownerFd >= 0 && !owner)
            return -EBUSY;
        if (d.streaming)
            return -EBUSY;
        // Mappings of the old buffers stay valid (the memory lives on), as the kernel orphans them.
        releaseBuffers(r, d);
        d.ownerFd = -1;
        // The count is capped at maxBuffers; a count of 0 returns after freeing the buffers with
        // no owner set, which releases the queue.
        unsigned count = std::min(req->count, d.faults.maxBuffers);
        memset(req->reserved, 0, sizeof req->reserved);
        req->capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP;
        // req->count is 0 until allocation succeeds, so a failed allocation reports no buffers.
        req->count = 0;
        if (count == 0)
            return 0;
        if (int e = allocateBuffers(r, d, count))
            return e;
        req->count = count;
        d.ownerFd = f.fd;
        return 0;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF:
    case VIDIOC_DQBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (checkType(b->type) || b->memory != V4L2_MEMORY_MMAP)
            return -EINVAL;
        if (d.ownerFd >= 0 && !owner)
            return -EBUSY;
        if (request == VIDIOC_QUERYBUF) {
            if (b->index >= d.buffers.size())
                return -EINVAL;
            fillBuffer(d, b->index, *b);
            return 0;
        }
        if (request == VIDIOC_QBUF) {
            // Only an Idle buffer can be queued; queuing one that is already queued or done gives
            // EINVAL.
            if (b->index >= d.buffers.size() || d.buffers[b->index].state != Buffer::Idle)
                return -EINVAL;
            d.buffers[b->index].state = Buffer::Queued;
            d.buffers[b->index].bytesused = 0;
            d.queued.push_back(b->index);
            ++d.qbufs;
            fillBuffer(d, b->index, *b);
            return 0;
        }
        if (!d.streaming)
            return -EINVAL;
        // Blocks until a frame is done unless the file is non-blocking; after each wake the device
        // may be gone, stopped or owned by another file, and each case ends the wait with its own
        // error.
        while (d.done.empty()) {
            if (f.flags & O_NONBLOCK)
                return -EAGAIN;
            r.frameCv.wait(lock);
            if (isDead(r, f))
                return -ENODEV;
            if (!d.streaming || d.ownerFd != f.fd)
                return -EINVAL;
        }
        unsigned index = d.done.front();
        d.done.pop_front();
        fillBuffer(d, index, *b);
        if (d.faults.badIndex > 0) {
            // The driver hands out a broken descriptor and recycles the frame's buffer itself.
            --d.faults.badIndex;
            // The badIndex fault reports an index 5 past the end and puts the frame's buffer back
            // in the queue, so the client never gets that buffer back.
            d.buffers[index].state = Buffer::Queued;
            d.queued.push_back(index);
            b->index = uint32_t(d.buffers.size() + 5);
            b->flags &= ~V4L2_BUF_FLAG_DONE;
        } else {
            // The buffer becomes Idle and must be queued again; the reply drops DONE because the
            // buffer has left the done queue.
            d.buffers[index].state = Buffer::Idle;
            b->flags &= ~V4L2_BUF_FLAG_DONE;
        }
        ++d.dqbufs;
        updateReadiness(r, f);
        return 0;
    }
    case VIDIOC_STREAMON: {
        auto* type = static_cast<int*>(arg);
        if (checkType(uint32_t(*type)))
            return -EINVAL;
        // Only the queue owner can start, and only with buffers; a second STREAMON succeeds
        // without starting another timer.
        if (!owner || d.buffers.empty())
            return -EINVAL;
        if (d.streaming)
            return 0;
        d.streaming = true;
        d.timerStop = false;
        // The thread gets the size current at this moment and a pointer to d, which stays in use
        // until stopTimer joins the thread.
        d.timer = std::thread(timerLoop, &d, d.width, d.height);
        return 0;
    }
    case VIDIOC_STREAMOFF: {
        auto* type = static_cast<int*>(arg);
        if (checkType(uint32_t(*type)))
            return -EINVAL;
        if (d.ownerFd >= 0 && !owner)
            return -EBUSY;
        // Every buffer returns to Idle and both queues are emptied, so buffers must be queued
        // again before the next STREAMON; blocked DQBUF callers wake, see streaming off and return
        // EINVAL.
        d.streaming = false;
        stopTimer(lock, d);
        d.queued.clear();
        d.done.clear();
        for (auto& b : d.buffers) {
            b.state = Buffer::Idle;
            b.bytesused = 0;
        }
        updateDeviceReadiness(r, d);
        r.frameCv.notify_all();
        return 0;
    }
    case VIDIOC_QUERYCTRL: {
        auto* q = static_cast<v4l2_queryctrl*>(arg);
        uint32_t id = q->id;
        memset(q, 0, sizeof *q);
        q->id = id;
        // The fields in order are id, type, name, minimum, maximum, step, default, flags and
        // reserved; e.g. Auto Exposure is a menu from 0 to 3 with default 3.
        if (id == V4L2_CID_EXPOSURE_AUTO) {
            *q = {id, V4L2_CTRL_TYPE_MENU, "Auto Exposure", 0, 3, 1, 3, 0, {0, 0}};
        } else if (id == V4L2_CID_EXPOSURE_ABSOLUTE) {
            *q = {id, V4L2_CTRL_TYPE_INTEGER, "Exposure Time, Absolute", 3, 2047, 1, 156, 0, {0, 0}};
        } else if (id == V4L2_CID_EXPOSURE) {
            *q = {id, V4L2_CTRL_TYPE_INTEGER, "Exposure", -10, 10, 1, 0, 0, {0, 0}};
        } else {
            return -EINVAL;
        }
        return 0;
    }
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: {
        auto* c = static_cast<v4l2_control*>(arg);
        int32_t* field = c->id == V4L2_CID_EXPOSURE_AUTO       ? &d.exposureAuto
                         : c->id == V4L2_CID_EXPOSURE_ABSOLUTE ? &d.exposureAbsolute
                         : c->id == V4L2_CID_EXPOSURE          ? &d.exposureGear
                                                               : nullptr;
        if (!field)
            return -EINVAL;
        if (request == VIDIOC_S_CTRL) {
            // S_CTRL accepts only 1 or 3 for auto exposure and clamps the other two controls to
            // their QUERYCTRL range; both requests reply with the stored value.
            if (c->id == V4L2_CID_EXPOSURE_AUTO && c->value != 1 && c->value != 3)
                return -EINVAL;
            if (c->id == V4L2_CID_EXPOSURE_ABSOLUTE)
                c->value = std::clamp(c->value, 3, 2047);
            if (c->id == V4L2_CID_EXPOSURE)
                c->value = std::clamp(c->value, -10, 10);
            *field = c->value;
        }
        c->value = *field;
        return 0;
    }
    case VIDIOC_ENUMINPUT: {
        auto* in = static_cast<v4l2_input*>(arg);
        // Only input 0 exists.
        if (in->index != 0)
            return -EINVAL;
        memset(in, 0, sizeof *in);
        snprintf(reinterpret_cast<char*>(in->name), sizeof in->name, "Camera 1");
        in->type = V4L2_INPUT_TYPE_CAMERA;
        return 0;
    }
    case VIDIOC_G_INPUT:
        *static_cast<int*>(arg) = 0;
        return 0;
    case VIDIOC_S_INPUT:
        return *static_cast<int*>(arg) == 0 ? 0 : -EINVAL;
    default:
        // ENOTTY tells the caller the request is not supported at all.
        return -ENOTTY;
    }
}

} // namespace

// The thread is moved out of d before the lock is released, so a concurrent call finds nothing
// joinable and returns at once; the lock is released while joining because the timer thread needs
// r.mu to return from its wait.
void stopTimer(std::unique_lock<std::mutex>& lock, Device& d)
{
    if (!d.timer.joinable())
        return;
    d.timerStop = true;
    d.timerCv.notify_all();
    std::thread t = std::move(d.timer);
    lock.unlock();
    t.join();
    lock.lock();
}

// Fault rules are looked up by these names, and any unlisted request maps to "OTHER", so a rule
// with that name applies to all of them.
const char* ioctlName(unsigned long request)
{
    switch (request) {
#define NAME(x)                                                                                              \
    case VIDIOC_##x:                                                                                         \
        return #x;
        // clang-format off
        NAME(QUERYCAP)
        NAME(ENUM_FMT)
        NAME(ENUM_FRAMESIZES)
        NAME(ENUM_FRAMEINTERVALS)
        NAME(G_FMT)
        NAME(S_FMT)
        NAME(TRY_FMT)
        NAME(G_PARM)
        NAME(S_PARM)
        NAME(CROPCAP)
        NAME(G_CROP)
        NAME(S_CROP)
        NAME(REQBUFS)
        NAME(QUERYBUF)
        NAME(QBUF)
        NAME(DQBUF)
        NAME(STREAMON)
        NAME(STREAMOFF)
        NAME(QUERYCTRL)
        NAME(G_CTRL)
        NAME(S_CTRL)
        NAME(ENUMINPUT)
        NAME(G_INPUT)
        NAME(S_INPUT)
        // clang-format on
#undef NAME
    default:
        return "OTHER";
    }
}

int handleIoctl(int fd, unsigned long wideRequest, void* arg)
{
    // The kernel takes the request as a 32-bit number: callers that pass it
    // sign-extended (an int constant widened to long) reach the same driver call.
    const unsigned long request = static_cast<uint32_t>(wideRequest);
    pollControlFile();
    Registry& r = registry();
    // The size is read under a short lock; for an fd unknown here, w and h stay 0 and nothing is
    // rendered.
    if (request == VIDIOC_STREAMON) {
        // Render the page before the lock is taken; it takes a while at 5 MP.
        int w = 0, h = 0;
        {
            std::lock_guard<std::mutex> lock(r.mu);
            auto it = r.files.find(fd);
            if (it != r.files.end()) {
                w = it->second.dev->width;
                h = it->second.dev->height;
            }
        }
        if (w > 0 && h > 0)
            frameForSize(w, h);
    }
    std::unique_lock<std::mutex> lock(r.mu);
    auto it = r.files.find(fd);
    // A descriptor not opened through the simulator gives EBADF.
    if (it == r.files.end())
        return -EBADF;
    OpenFile& f = it->second;
    Device& d = *f.dev;
    int result;
    // The checks run in order: null argument, dead device, a pending EINTR fault, a named failure
    // rule, and only then the real handling; each fault that fires uses up one count.
    if (!arg) {
        result = -EFAULT;
    } else if (isDead(r, f)) {
        result = -ENODEV;
    } else if (d.faults.eintrIoctl > 0) {
        --d.faults.eintrIoctl;
        result = -EINTR;
    } else {
        auto rule = d.faults.fail.find(ioctlName(request));
        if (rule != d.faults.fail.end() && takeFault(&rule->second)) {
            result = -rule->second.error;
            if (rule->second.count == 0)
                d.faults.fail.erase(rule);
        } else {
            result = doIoctl(r, lock, f, request, arg);
        }
    }
    // The result is logged as the negative errno or 0, e.g. "simcam: ioctl 5 QBUF -> 0".
    if (r.log)
        fprintf(stderr, "simcam: ioctl %d %s -> %d\n", fd, ioctlName(request), result);
    return result;
}

} // namespace simcam
