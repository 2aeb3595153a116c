/*
 * Captures a single MJPG frame from a V4L2 camera node through one memory-mapped buffer. Fd and
 * Mapping close the descriptor and unmap the buffer on every return path, and Fail reports errno
 * and gives -1.
 */
#include "floorgrab.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

namespace {
int Fail(const char* what)
{
    fprintf(stderr, "decode_floor: %s: %s\n", what, strerror(errno));
    return -1;
}

struct Fd
{
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            close(fd);
    }
};

struct Mapping
{
    void* mem = MAP_FAILED;
    size_t length = 0;
    ~Mapping()
    {
        if (mem != MAP_FAILED)
            munmap(mem, length);
    }
};
} // namespace

int GrabMjpgFrame(const char* node, int width, int height, std::vector<unsigned char>& frame)
{
    const Fd dev{open(node, O_RDWR | O_CLOEXEC)};
    if (dev.fd < 0)
        return Fail(node);
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = static_cast<unsigned>(width);
    fmt.fmt.pix.height = static_cast<unsigned>(height);
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_MJPEG;
    if (ioctl(dev.fd, VIDIOC_S_FMT, &fmt) < 0)
        return Fail("S_FMT");
    // The driver may adjust the requested format in place, so anything other than the exact size
    // and MJPG is refused.
    if (fmt.fmt.pix.width != static_cast<unsigned>(width) ||
        fmt.fmt.pix.height != static_cast<unsigned>(height) ||
        fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_MJPEG) {
        fprintf(stderr, "decode_floor: the camera offers no MJPG %dx%d\n", width, height);
        return -1;
    }
    v4l2_requestbuffers req{};
    req.count = 1;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (ioctl(dev.fd, VIDIOC_REQBUFS, &req) < 0 || req.count < 1)
        return Fail("REQBUFS");
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    buf.index = 0;
    if (ioctl(dev.fd, VIDIOC_QUERYBUF, &buf) < 0)
        return Fail("QUERYBUF");
    // Declared after dev, the mapping is destroyed first, so the buffer is unmapped before the
    // descriptor is closed.
    Mapping map;
    map.length = buf.length;
    map.mem = mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, dev.fd, buf.m.offset);
    if (map.mem == MAP_FAILED)
        return Fail("mmap");
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (ioctl(dev.fd, VIDIOC_QBUF, &buf) < 0 || ioctl(dev.fd, VIDIOC_STREAMON, &type) < 0)
        return Fail("QBUF/STREAMON");
    pollfd p{dev.fd, POLLIN, 0};
    // Waits up to 5000 ms for the queued buffer to fill. A timeout returns 0 and an error returns
    // -1, and both are reported as failure.
    if (poll(&p, 1, 5000) != 1)
        return Fail("no frame within 5 s");
    if (ioctl(dev.fd, VIDIOC_DQBUF, &buf) < 0)
        return Fail("DQBUF");
    const auto* bytes = static_cast<const unsigned char*>(map.mem);
    // Only bytesused bytes are copied, since an MJPG frame can be shorter than the buffer's
    // length.
    frame.assign(bytes, bytes + buf.bytesused);
    // Streaming is stopped before returning, and its result is not checked.
    ioctl(dev.fd, VIDIOC_STREAMOFF, &type);
    return 0;
}
