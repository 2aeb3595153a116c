// The floor of the whole-program benchmark: takes one MJPG frame from a camera
// node (the simulated one in whole_program_bench.sh, so the very frame the
// program is sent) and prints the processor time of one full libjpeg-turbo
// decode of it, in milliseconds, as "decode_ms=<mean> bytes=<size>".
//   decode_floor /dev/video0 1920 1080 [rounds]
#include <errno.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <time.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
double ThreadCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

int Fail(const char* what)
{
    fprintf(stderr, "decode_floor: %s: %s\n", what, strerror(errno));
    return 1;
}

// One frame at the size asked for, copied out of the driver's buffer.
int GrabFrame(const char* node, int w, int h, std::vector<unsigned char>& frame)
{
    const int fd = open(node, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return Fail("open");
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = static_cast<unsigned>(w);
    fmt.fmt.pix.height = static_cast<unsigned>(h);
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_MJPEG;
    if (ioctl(fd, VIDIOC_S_FMT, &fmt) < 0)
        return Fail("S_FMT");
    if (fmt.fmt.pix.width != static_cast<unsigned>(w) || fmt.fmt.pix.height != static_cast<unsigned>(h) ||
        fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_MJPEG) {
        fprintf(stderr, "decode_floor: the camera offers no MJPG %dx%d\n", w, h);
        return 1;
    }
    v4l2_requestbuffers req{};
    req.count = 1;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (ioctl(fd, VIDIOC_REQBUFS, &req) < 0 || req.count < 1)
        return Fail("REQBUFS");
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    buf.index = 0;
    if (ioctl(fd, VIDIOC_QUERYBUF, &buf) < 0)
        return Fail("QUERYBUF");
    void* mem = mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buf.m.offset);
    if (mem == MAP_FAILED)
        return Fail("mmap");
    const size_t length = buf.length;
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (ioctl(fd, VIDIOC_QBUF, &buf) < 0 || ioctl(fd, VIDIOC_STREAMON, &type) < 0)
        return Fail("QBUF/STREAMON");
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1)
        return Fail("no frame within 5 s");
    if (ioctl(fd, VIDIOC_DQBUF, &buf) < 0)
        return Fail("DQBUF");
    const auto* bytes = static_cast<const unsigned char*>(mem);
    frame.assign(bytes, bytes + buf.bytesused);
    ioctl(fd, VIDIOC_STREAMOFF, &type);
    munmap(mem, length);
    close(fd);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s NODE WIDTH HEIGHT [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int w = atoi(argv[2]), h = atoi(argv[3]);
    const int rounds = argc > 4 ? atoi(argv[4]) : 30;
    if (w <= 0 || h <= 0 || rounds <= 0)
        return 2;
    std::vector<unsigned char> frame;
    if (GrabFrame(argv[1], w, h, frame) != 0)
        return 1;

    tjhandle tj = tjInitDecompress();
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
    auto decode = [&] {
        return tjDecompress2(tj, frame.data(), frame.size(), pixels.data(), w, 0, h, TJPF_RGB, 0);
    };
    if (decode() != 0) { // also warms the caches
        fprintf(stderr, "decode_floor: %s\n", tjGetErrorStr2(tj));
        return 1;
    }
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < rounds; ++i)
        decode();
    const double ms = (ThreadCpuSeconds() - start) * 1000.0 / rounds;
    tjDestroy(tj);
    printf("decode_ms=%.3f bytes=%zu\n", ms, frame.size());
    return 0;
}
