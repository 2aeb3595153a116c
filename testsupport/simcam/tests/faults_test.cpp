// Every fault the simulated camera injects on request shows up where a
// capture client meets it, and the device works normally once it is used up.
#include "simcam.h"
#include "v4l2client.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

class SimcamFaults : public ::testing::Test
{
protected:
    // A nonzero reset result means the control entry point did not answer, which the message puts
    // down to the library not being preloaded; a failed ASSERT in SetUp keeps the test body from
    // running.
    void SetUp() override { ASSERT_EQ(simcam_ctl("reset"), 0) << "libsimcam.so is not preloaded"; }
    void TearDown() override
    {
        // Closing first means the reset runs with no descriptor of this fixture still open.
        cam.close();
        simcam_ctl("reset");
    }
    // Opens and streams MJPG 640x480 at 30 fps from four buffers.
    void stream()
    {
        // These ASSERTs return only from this void helper, not from the test, so a caller keeps
        // running after a failed step here.
        ASSERT_TRUE(cam.open("/dev/video0"));
        ASSERT_TRUE(cam.setFormat(V4L2_PIX_FMT_MJPEG, 640, 480));
        ASSERT_EQ(cam.mapBuffers(4), 4);
        ASSERT_TRUE(cam.streamOn());
    }
    // Waits for and dequeues one frame without requeueing it.
    void nextFrame(v4l2_buffer& b)
    {
        // The wait allows 3000 ms and must report exactly one ready descriptor; afterwards the
        // caller holds the buffer and must pass b.index to requeue, or the four buffers run out.
        ASSERT_EQ(cam.waitReadable(3000), 1);
        ASSERT_TRUE(cam.dequeue(b, nullptr, false));
    }
    // Puts one buffer back with a raw VIDIOC_QBUF that sets only type, memory and index, which is
    // all an MMAP capture buffer needs.
    void requeue(unsigned index)
    {
        v4l2_buffer q{};
        q.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        q.memory = V4L2_MEMORY_MMAP;
        q.index = index;
        ASSERT_EQ(cam.ioctl(VIDIOC_QBUF, &q), 0);
    }
    // The healthy frame that must follow a used-up fault.
    void expectHealthyFrame()
    {
        v4l2_buffer b;
        nextFrame(b);
        // The index is checked against the four mapped buffers before it is used to index
        // buffers().
        ASSERT_LT(b.index, 4u);
        const auto* p = static_cast<const uint8_t*>(cam.buffers()[b.index].start);
        // More than two bytes keeps the read at bytesused - 2 from going below the start, and no
        // more than the mapped length keeps both reads inside the mapping.
        ASSERT_GT(b.bytesused, 2u);
        ASSERT_LE(b.bytesused, cam.buffers()[b.index].length);
        // 0xFF 0xD9 is the JPEG end-of-image marker, so a frame that ends with it is whole.
        EXPECT_EQ(p[b.bytesused - 2], 0xFF);
        EXPECT_EQ(p[b.bytesused - 1], 0xD9);
        requeue(b.index);
    }
    V4l2Client cam;
};

// Pairs a control command with the check run on each frame that the command affects.
struct FrameFault
{
    const char* command;
    std::function<void(const v4l2_buffer&, const V4l2Client&)> check;
};

TEST_F(SimcamFaults, FrameFaultsHitTheNextFramesOnly)
{
    // Each command carries a count of 2, and the loop below takes exactly two frames per fault and
    // runs the check on both.
    const FrameFault faults[] = {
        {"truncate 2",
         [](const v4l2_buffer& b, const V4l2Client& c) {
             ASSERT_LT(b.index, 4u);
             const auto* p = static_cast<const uint8_t*>(c.buffers()[b.index].start);
             // A truncated frame still carries most of its data, and more than 100 bytes also
             // keeps the two index reads in range.
             EXPECT_GT(b.bytesused, 100u);
             EXPECT_FALSE(p[b.bytesused - 2] == 0xFF && p[b.bytesused - 1] == 0xD9)
                 << "the end marker is cut off";
         }},
        {"oversize 2",
         [](const v4l2_buffer& b, const V4l2Client& c) {
             ASSERT_LT(b.index, 4u);
             // The reported size is larger than the mapping, so the check reads no pixels.
             EXPECT_GT(b.bytesused, c.buffers()[b.index].length);
         }},
        {"badindex 2", [](const v4l2_buffer& b, const V4l2Client&) { EXPECT_GE(b.index, 4u); }},
    };
    stream();
    // All the faults run one after another on one stream, so each fault's healthy frames also
    // prove that the previous fault is used up.
    for (const auto& f : faults) {
        SCOPED_TRACE(f.command);
        ASSERT_EQ(simcam_ctl(f.command), 0);
        for (int i = 0; i < 2; ++i) {
            v4l2_buffer b;
            nextFrame(b);
            f.check(b, cam);
            // Only a valid index can be queued again; for a bad one the test expects the QBUF to
            // fail with EINVAL.
            if (b.index < 4) {
                requeue(b.index);
            } else {
                // A driver refuses its own bad index; the buffer behind it was recycled.
                v4l2_buffer q{};
                q.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                q.memory = V4L2_MEMORY_MMAP;
                q.index = b.index;
                EXPECT_EQ(cam.ioctl(VIDIOC_QBUF, &q), -1);
                EXPECT_EQ(errno, EINVAL);
            }
        }
        // Six frames from four buffers means at least two buffers are reused; a buffer that a
        // fault kept out of the queue would let nextFrame's 3000 ms wait fail.
        for (int i = 0; i < 6; ++i)
            expectHealthyFrame(); // all four buffers come back round
    }
}

TEST_F(SimcamFaults, InterruptedCallsFailWithEintrAndThenWork)
{
    stream();
    // Two commands separated by ';' in one call: the next select fails with EINTR, and so do the
    // next two ioctls.
    ASSERT_EQ(simcam_ctl("eintr-select 1; eintr-ioctl 2"), 0);
    // The test expects waitReadable to hand back the interrupted wait as -1 with EINTR, not to
    // retry it.
    EXPECT_EQ(cam.waitReadable(1000), -1);
    EXPECT_EQ(errno, EINTR);
    // The command does not cover poll, so poll must see a frame within 3 s.
    pollfd p{cam.fd(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 3000), 1);
    EXPECT_TRUE(p.revents & POLLIN);
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    // b keeps its type and memory between calls; the two interrupted DQBUFs use up the count of 2,
    // so the third call succeeds.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(cam.ioctl(VIDIOC_DQBUF, &b), -1);
        EXPECT_EQ(errno, EINTR);
    }
    EXPECT_EQ(cam.ioctl(VIDIOC_DQBUF, &b), 0);
}

TEST_F(SimcamFaults, StalledCameraTimesOutUntilResumed)
{
    stream();
    // One good frame first shows that streaming works before the stall.
    expectHealthyFrame();
    ASSERT_EQ(simcam_ctl("stall"), 0);
    // Drain what was done before the stall.
    while (cam.waitReadable(0) == 1) {
        v4l2_buffer b;
        ASSERT_TRUE(cam.dequeue(b));
    }
    // A result of 0 is a timeout: while stalled, neither the 400 ms wait nor the 200 ms poll sees
    // a frame.
    EXPECT_EQ(cam.waitReadable(400), 0);
    pollfd p{cam.fd(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 200), 0);
    ASSERT_EQ(simcam_ctl("resume"), 0);
    // After the resume a frame must arrive within nextFrame's 3 s.
    expectHealthyFrame();
}

TEST_F(SimcamFaults, UnpluggedCameraReportsErrorsUntilPluggedAndReopened)
{
    stream();
    expectHealthyFrame();
    // A client blocked in select wakes up when the camera goes.
    std::thread pull([] {
        // The 100 ms sleep lets the main thread stall, drain and enter its 5 s wait before the
        // unplug arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        simcam_ctl("unplug");
    });
    auto start = std::chrono::steady_clock::now();
    // The stall stops new frames, so only the unplug can wake the wait below.
    ASSERT_EQ(simcam_ctl("stall"), 0);
    while (cam.waitReadable(0) == 1) {
        v4l2_buffer b;
        // The drain ends on a failed dequeue instead of asserting, because the unplug can already
        // have happened.
        if (!cam.dequeue(b))
            break;
    }
    // An unplug counts as readable, so the wait returns 1; the elapsed-time check holds it to well
    // under the 5 s limit.
    EXPECT_EQ(cam.waitReadable(5000), 1);
    pull.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));

    pollfd p{cam.fd(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 1);
    // With a zero timeout, poll reports POLLERR and POLLHUP together on the unplugged descriptor.
    EXPECT_TRUE(p.revents & POLLERR);
    EXPECT_TRUE(p.revents & POLLHUP);
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    EXPECT_EQ(cam.ioctl(VIDIOC_DQBUF, &b), -1);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_FALSE(cam.streamOff());
    EXPECT_EQ(errno, ENODEV);
    // The node is gone from the filesystem, so both access and a fresh open fail with ENOENT.
    EXPECT_EQ(access("/dev/video0", F_OK), -1);
    EXPECT_EQ(errno, ENOENT);
    V4l2Client again;
    EXPECT_FALSE(again.open("/dev/video0"));
    EXPECT_EQ(errno, ENOENT);

    ASSERT_EQ(simcam_ctl("plug; resume"), 0);
    // Plugging back in does not revive descriptors opened before the unplug.
    EXPECT_EQ(cam.ioctl(VIDIOC_DQBUF, &b), -1) << "an old descriptor stays dead";
    EXPECT_EQ(errno, ENODEV);
    cam.close();
    // Closing the dead descriptor still brings the device's count of mapped buffers to 0, so the
    // fixture can stream again.
    EXPECT_EQ(simcam_get(nullptr, "mapped"), 0);
    stream();
    expectHealthyFrame();
}

TEST_F(SimcamFaults, OtherDevicesAreUntouchedByADeviceCommand)
{
    // A command that starts with a node path applies only to that node, so /dev/video0 still
    // opens.
    ASSERT_EQ(simcam_ctl("/dev/video2 unplug"), 0);
    ASSERT_TRUE(cam.open("/dev/video0"));
    V4l2Client second;
    EXPECT_FALSE(second.open("/dev/video2"));
    EXPECT_EQ(errno, ENOENT);
    // Both an unknown node and an unknown command word make simcam_ctl return -1.
    EXPECT_EQ(simcam_ctl("/dev/video9 unplug"), -1);
    EXPECT_EQ(simcam_ctl("wobble 3"), -1);
}

// Pairs a command with a check that makes its own descriptor and needs no stream.
struct SetupFault
{
    const char* command;
    std::function<void()> check;
};

TEST_F(SimcamFaults, BrokenDevicesFailWhereAClientChecksThem)
{
    // Some commands carry a count and some do not; the reset after each check clears what is left,
    // so no check sees an earlier fault.
    const SetupFault faults[] = {
        {"openfail EBUSY",
         [] {
             EXPECT_EQ(open("/dev/video0", O_RDWR), -1);
             EXPECT_EQ(errno, EBUSY);
             // The refused open leaves no open file counted on the device.
             EXPECT_EQ(simcam_get(nullptr, "open_files"), 0);
         }},
        {"noaccess 1",
         [] {
             // The node still exists, but read and write access is refused with EACCES.
             EXPECT_EQ(access("/dev/video0", F_OK), 0);
             EXPECT_EQ(access("/dev/video0", R_OK | W_OK), -1);
             EXPECT_EQ(errno, EACCES);
         }},
        {"nostreaming 1",
         [] {
             V4l2Client c;
             ASSERT_TRUE(c.open("/dev/video0"));
             v4l2_capability cap{};
             ASSERT_EQ(c.ioctl(VIDIOC_QUERYCAP, &cap), 0);
             EXPECT_TRUE(cap.capabilities & V4L2_CAP_VIDEO_CAPTURE);
             EXPECT_FALSE(cap.capabilities & V4L2_CAP_STREAMING);
         }},
        {"nocapture 1",
         [] {
             V4l2Client c;
             ASSERT_TRUE(c.open("/dev/video0"));
             v4l2_capability cap{};
             ASSERT_EQ(c.ioctl(VIDIOC_QUERYCAP, &cap), 0);
             EXPECT_FALSE(cap.capabilities & V4L2_CAP_VIDEO_CAPTURE);
         }},
        {"zerobuffers 1",
         [] {
             V4l2Client c;
             ASSERT_TRUE(c.open("/dev/video0"));
             // No buffers are granted, so mapBuffers reports 0 and STREAMON then fails.
             EXPECT_EQ(c.mapBuffers(4), 0);
             EXPECT_FALSE(c.streamOn());
         }},
        {"maxbuffers 2",
         [] {
             V4l2Client c;
             ASSERT_TRUE(c.open("/dev/video0"));
             // The device grants fewer buffers than asked, and mapBuffers reports the number
             // granted.
             EXPECT_EQ(c.mapBuffers(4), 2);
         }},
        {"fail S_FMT EIO 1",
         [] {
             V4l2Client c;
             ASSERT_TRUE(c.open("/dev/video0"));
             // The count of 1 fails only the first S_FMT with EIO, so the same call made again
             // succeeds.
             EXPECT_FALSE(c.setFormat(V4L2_PIX_FMT_MJPEG, 640, 480));
             EXPECT_EQ(errno, EIO);
             EXPECT_TRUE(c.setFormat(V4L2_PIX_FMT_MJPEG, 640, 480));
         }},
        {"fail mmap ENOMEM",
         [] {
             V4l2Client c;
             ASSERT_TRUE(c.open("/dev/video0"));
             // mapBuffers returns -1 and leaves errno as the failed mmap set it.
             EXPECT_EQ(c.mapBuffers(4), -1);
             EXPECT_EQ(errno, ENOMEM);
         }},
        {"fail S_PARM EINVAL",
         [] {
             V4l2Client c;
             ASSERT_TRUE(c.open("/dev/video0"));
             v4l2_streamparm parm{};
             parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
             parm.parm.capture.timeperframe = {1, 5};
             // A refused S_PARM leaves the rate alone: G_PARM still reports the default
             // denominator of 30.
             EXPECT_EQ(c.ioctl(VIDIOC_S_PARM, &parm), -1);
             ASSERT_EQ(c.ioctl(VIDIOC_G_PARM, &parm), 0);
             EXPECT_EQ(parm.parm.capture.timeperframe.denominator, 30u);
         }},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.command);
        ASSERT_EQ(simcam_ctl(f.command), 0);
        f.check();
        ASSERT_EQ(simcam_ctl("reset"), 0);
    }
    // After the reset the device opens and streams normally.
    stream();
    expectHealthyFrame();
}

TEST_F(SimcamFaults, OpenKeepsCloseOnExecAndClosesCleanly)
{
    int fd = open("/dev/video0", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // fcntl shows the descriptor's own flag, and last_open_flags shows the flags the simulated
    // device recorded at open.
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(simcam_get(nullptr, "last_open_flags") & O_CLOEXEC, O_CLOEXEC);
    EXPECT_EQ(simcam_get(nullptr, "open_files"), 1);
    // Closing the only descriptor brings open_files back to 0.
    EXPECT_EQ(close(fd), 0);
    EXPECT_EQ(simcam_get(nullptr, "open_files"), 0);
    fd = open("/dev/video0", O_RDWR);
    ASSERT_GE(fd, 0);
    // Without O_CLOEXEC the flag stays clear, so it is not forced onto every open.
    EXPECT_FALSE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    close(fd);
}

TEST_F(SimcamFaults, CommandsAppendedToTheControlFileApply)
{
    char path[] = "/tmp/simcam-control-XXXXXX";
    // mkstemp fills in the X's with a unique name and opens the file; fd stays open so lines can
    // be appended later.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Points the simulated camera at this file; lines appended to it later are applied as
    // commands.
    ASSERT_EQ(simcam_ctl((std::string("control ") + path).c_str()), 0);
    // The '#' line is skipped and the node-prefixed line applies to that node; sizeof - 1 leaves
    // out the terminating NUL.
    const char lines[] = "# a comment\n/dev/video0 openfail ENXIO\n";
    ASSERT_EQ(write(fd, lines, sizeof lines - 1), ssize_t(sizeof lines - 1));
    // The open straight after the write already fails with ENXIO, so an appended line takes effect
    // before the next open.
    EXPECT_EQ(open("/dev/video0", O_RDWR), -1);
    EXPECT_EQ(errno, ENXIO);
    // "openfail 0" disarms the fault, so the fixture's client opens again.
    const char more[] = "openfail 0\n";
    ASSERT_EQ(write(fd, more, sizeof more - 1), ssize_t(sizeof more - 1));
    EXPECT_TRUE(cam.open("/dev/video0"));
    close(fd);
    unlink(path);
}

} // namespace
