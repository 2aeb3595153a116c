// Test fixture: the test program's own ioctl(), which sees every V4L2 request
// of the capture code before the simulated camera does. It logs the requests
// with their time and can change what the driver answered, for driver
// behaviour the simulated camera does not offer. Its own select() can wake
// timed waits late.
#pragma once

#include <linux/videodev2.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace v4l2obs {

struct Event
{
    unsigned long request;
    int result;
    int error;                 // errno when result is -1
    int64_t atNs;              // CLOCK_MONOTONIC when the call returned
    uint32_t index;            // buffer index for QBUF/DQBUF
    uint32_t bytesused;        // DQBUF
    int64_t bufferTimestampNs; // DQBUF: the driver's timestamp
    uint32_t length;           // QUERYBUF: the buffer's length
};

// Called after the real ioctl; may change the answer (arg, result, errno).
using Rewrite = std::function<void(unsigned long request, void* arg, int& result, int& error)>;

void Reset();                     // forget the log and the rewrite
void SetRewrite(Rewrite rewrite); // applied to every later V4L2 request
std::vector<Event> Log();
int64_t NowNs();

// The timestamp of the buffer most recently dequeued (0 if none): the frame
// that a callback running now is handed.
int64_t LastDequeuedTimestampNs();
// Its bytesused and index.
uint32_t LastDequeuedBytesused();
uint32_t LastDequeuedIndex();
// Buffers dequeued and not given back since the last VIDIOC_REQBUFS.
int HeldBuffers();

// Every select() that times out returns this much later (0: on time), as
// when a loaded machine wakes a sleeping thread late.
void SetLateWakeUs(int us);

} // namespace v4l2obs
