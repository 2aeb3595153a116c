/*
 * A thin V4L2 capture client: open, setFormat, mapBuffers, streamOn, then waitReadable and dequeue
 * for each frame, streamOff, and close, which the destructor also runs and which unmaps every
 * buffer before closing the descriptor. mapBuffers appends one mapping per buffer in index order,
 * so a dequeued descriptor's index selects the mapping its bytes are copied from. frameComment
 * reads the text the simulator places in a JPEG comment segment directly after the start marker.
 */
#include "v4l2client.h"

#include "simcam.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

V4l2Client::~V4l2Client()
{
    close();
}

bool V4l2Client::open(const char* path, int flags)
{
    fd_ = ::open(path, O_RDWR | flags);
    return fd_ >= 0;
}

void V4l2Client::close()
{
    unmapBuffers();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

int V4l2Client::ioctl(unsigned long request, void* arg)
{
    return ::ioctl(fd_, request, arg);
}

bool V4l2Client::setFormat(uint32_t fourcc, int width, int height, v4l2_format* written)
{
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = uint32_t(width);
    fmt.fmt.pix.height = uint32_t(height);
    fmt.fmt.pix.pixelformat = fourcc;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    int rc = ioctl(VIDIOC_S_FMT, &fmt);
    // The written copy is filled even when S_FMT fails, so a caller can inspect what came back
    // either way.
    if (written)
        *written = fmt;
    return rc == 0;
}

// Returns req.count as the driver answered it, which can be fewer than asked; on a failure part
// way, mappings already made stay in buffers_ until unmapBuffers or close.
int V4l2Client::mapBuffers(unsigned count)
{
    v4l2_requestbuffers req{};
    req.count = count;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (ioctl(VIDIOC_REQBUFS, &req) != 0)
        return -1;
    for (unsigned i = 0; i < req.count; ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        if (ioctl(VIDIOC_QUERYBUF, &b) != 0)
            return -1;
        void* p = mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, b.m.offset);
        if (p == MAP_FAILED)
            return -1;
        buffers_.push_back({p, b.length});
        if (ioctl(VIDIOC_QBUF, &b) != 0)
            return -1;
    }
    return int(req.count);
}

bool V4l2Client::streamOn()
{
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    return ioctl(VIDIOC_STREAMON, &type) == 0;
}

bool V4l2Client::streamOff()
{
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    return ioctl(VIDIOC_STREAMOFF, &type) == 0;
}

void V4l2Client::unmapBuffers()
{
    for (auto& m : buffers_)
        munmap(m.start, m.length);
    buffers_.clear();
}

int V4l2Client::waitReadable(int timeoutMs)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd_, &set);
    // The timeout is split into seconds and microseconds, e.g. 1500 ms becomes {1, 500000}.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return select(fd_ + 1, &set, nullptr, nullptr, &tv);
}

bool V4l2Client::dequeue(v4l2_buffer& buf, std::vector<uint8_t>* bytes, bool requeue)
{
    memset(&buf, 0, sizeof buf);
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    if (ioctl(VIDIOC_DQBUF, &buf) != 0)
        return false;
    // Bytes are copied only when the index has a mapping and bytesused fits inside it; otherwise
    // *bytes is left untouched while buf still holds the descriptor as returned.
    if (bytes && buf.index < buffers_.size() && buf.bytesused <= buffers_[buf.index].length) {
        auto* p = static_cast<const uint8_t*>(buffers_[buf.index].start);
        bytes->assign(p, p + buf.bytesused);
    }
    // The result then reflects QBUF, so a frame can be dequeued and copied yet false returned.
    if (requeue && buf.index < buffers_.size()) {
        v4l2_buffer q{};
        q.type = buf.type;
        q.memory = buf.memory;
        q.index = buf.index;
        return ioctl(VIDIOC_QBUF, &q) == 0;
    }
    return true;
}

bool frameComment(const std::vector<uint8_t>& jpeg, unsigned& sequence, unsigned long long& doneNs)
{
    // Expects the comment segment directly after the two start bytes: bytes 2-3 are the FF FE
    // marker and bytes 4-5 a big-endian length that includes its own two bytes.
    if (jpeg.size() < 8 || jpeg[2] != 0xFF || jpeg[3] != 0xFE)
        return false;
    size_t len = (size_t(jpeg[4]) << 8) | jpeg[5];
    // E.g. len 30 covers bytes 4 to 33, so the frame needs at least 34 bytes, and the text is the
    // 28 bytes starting at byte 6.
    if (len < 2 || 4 + len > jpeg.size())
        return false;
    std::string text(reinterpret_cast<const char*>(&jpeg[6]), len - 2);
    return sscanf(text.c_str(), SIMCAM_COMMENT_PREFIX "%u done_ns=%llu", &sequence, &doneNs) == 2;
}
