// A plain V4L2 capture client for the simulator's tests: the same calls a
// streaming application issues, with nothing hidden.
#pragma once

#include <linux/videodev2.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class V4l2Client
{
public:
    ~V4l2Client();
    bool open(const char* path, int flags = 0); // O_RDWR is added
    void close();
    int fd() const { return fd_; }

    int ioctl(unsigned long request, void* arg); // -1 and errno as the kernel answers
    bool setFormat(uint32_t fourcc, int width, int height, v4l2_format* written = nullptr);
    // REQBUFS, QUERYBUF, mmap and QBUF of every buffer; returns the granted count or -1.
    int mapBuffers(unsigned count);
    bool streamOn();
    bool streamOff();
    void unmapBuffers();
    // select() for reading: 1 ready, 0 timeout, -1 error (errno set).
    int waitReadable(int timeoutMs);
    // DQBUF; on success the frame bytes are copied out and the buffer is requeued.
    bool dequeue(v4l2_buffer& buf, std::vector<uint8_t>* bytes = nullptr, bool requeue = true);

    struct Mapped
    {
        void* start;
        size_t length;
    };
    const std::vector<Mapped>& buffers() const { return buffers_; }

private:
    int fd_ = -1;
    std::vector<Mapped> buffers_;
};

// Reads "simcam seq=N done_ns=T" from a frame's comment segment; false without one.
bool frameComment(const std::vector<uint8_t>& jpeg, unsigned& sequence, unsigned long long& doneNs);
