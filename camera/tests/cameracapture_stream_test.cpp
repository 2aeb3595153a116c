// CameraCapture over the simulated camera: open checks, resolution list and
// setting, streaming, stop ordering, unplugging and injected driver faults.
// The program runs with the simulated camera's preload (see CMakeLists.txt).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <cjson/cJSON.h>

#include "cameracapture.h"
#include "simcam.h"
#include "simcam_device.h"
#include "v4l2_observer.h"

namespace {

using Clock = std::chrono::steady_clock;
using simcamtest::Command;
using simcamtest::Query;

// The simulated camera's device node, which every open in this file goes to.
const char* Dev()
{
    return simcamtest::DevicePath();
}

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// What a callback saw, with what the driver had said about the buffer.
struct Frame
{
    const unsigned char* data;
    int size;
    int width;
    int height;
    // Read from the observer while the callback runs; comparing it with size shows the callback
    // got exactly the length the driver reported.
    uint32_t driverBytesused;
    // 0xFF 0xD8 is the JPEG start-of-image marker, and endsWithEoi checks for the end marker 0xFF
    // 0xD9.
    bool startsWithSoi;
    bool endsWithEoi;
    long long sequence;       // from the simulated camera's comment, -1 if absent
    // Counted by the observer. A value of 1 means every buffer except the one being delivered was
    // already back in the driver's queue.
    long long heldByApp;      // buffers dequeued and not yet given back, during the call
    long long streamingAtEnd; // device still streaming when the callback returned
    // Observer clock taken as the callback is about to return. It is compared with the STREAMOFF
    // time and with the moment Close returned.
    int64_t returnedNs;
};

// Reads the sequence number from a frame that starts SOI, FFFE. Bytes 4 and 5 hold the big-endian
// segment length, which counts those two bytes themselves. The text therefore starts at offset 6
// and is len - 2 long, and the segment ends at offset 4 + len. For example, len 20 gives 18 bytes
// of text at offsets 6 through 23, so the frame must be at least 24 bytes long.
long long SequenceOf(const unsigned char* p, int size)
{
    // SOI, then a comment segment FFFE with the text "simcam seq=N ...".
    if (size < 8 || p[2] != 0xFF || p[3] != 0xFE) {
        return -1;
    }
    int len = (p[4] << 8) | p[5];
    if (len < 2 || 4 + len > size) {
        return -1;
    }
    std::string text(reinterpret_cast<const char*>(p + 6), static_cast<size_t>(len - 2));
    size_t at = text.find(SIMCAM_COMMENT_PREFIX);
    if (at == std::string::npos) {
        return -1;
    }
    // atoll reads the digits right after the prefix and stops at the first non-digit.
    return atoll(text.c_str() + at + strlen(SIMCAM_COMMENT_PREFIX));
}

// Collects what the capture thread hands to the callback. Test threads wait on the condition
// variable for counts or for the first entry.
class Recorder
{
public:
    std::vector<Frame> Frames()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return frames_;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return frames_.size();
    }
    // Returns false if fewer than n frames were recorded before the timeout.
    bool WaitFor(size_t n, int ms)
    {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::milliseconds(ms), [&] { return frames_.size() >= n; });
    }
    // True as soon as any callback has started, even while it is still sleeping. This lets a test
    // call Close while a callback is in progress.
    bool WaitForEntry(int ms)
    {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::milliseconds(ms), [&] { return entered_; });
    }
    std::atomic<int> delayMs{0};      // every callback sleeps this long
    std::atomic<int> firstDelayMs{0}; // the first callback sleeps this long

    // entered_ is set and announced before the sleep, so a waiting test wakes while the callback
    // is still running. Everything except streamingAtEnd and returnedNs is sampled before the
    // sleep.
    int OnFrame(void* data, int size, int width, int height)
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            entered_ = true;
        }
        changed_.notify_all();
        Frame f;
        f.data = static_cast<const unsigned char*>(data);
        f.size = size;
        f.width = width;
        f.height = height;
        f.driverBytesused = v4l2obs::LastDequeuedBytesused();
        f.startsWithSoi = size >= 2 && f.data[0] == 0xFF && f.data[1] == 0xD8;
        f.endsWithEoi = size >= 2 && f.data[size - 2] == 0xFF && f.data[size - 1] == 0xD9;
        f.sequence = SequenceOf(f.data, size);
        f.heldByApp = v4l2obs::HeldBuffers();
        int sleep = delayMs.load();
        // calls_ is touched only on the capture thread, so it needs no lock. Only the very first
        // call adds firstDelayMs.
        if (calls_++ == 0) {
            sleep += firstDelayMs.load();
        }
        if (sleep > 0) {
            SleepMs(sleep);
        }
        // Sampled after the sleep, so it shows whether the stream was turned off while the
        // callback was still running.
        f.streamingAtEnd = Query("streaming");
        f.returnedNs = v4l2obs::NowNs();
        {
            std::lock_guard<std::mutex> hold(lock_);
            frames_.push_back(f);
        }
        changed_.notify_all();
        return 0;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Frame> frames_;
    bool entered_ = false;
    int calls_ = 0; // capture thread only
};

// The callback is a plain function pointer, so it reaches the current Recorder through this
// global. It is atomic because the capture thread reads it while tests swap it.
std::atomic<Recorder*> gRecorder{nullptr};

int RecordFrame(void* data, int size, int width, int height)
{
    Recorder* r = gRecorder.load();
    // With no recorder installed, frames are dropped and the callback still answers 0.
    return r != nullptr ? r->OnFrame(data, size, width, height) : 0;
}

class CaptureOverSimcam : public ::testing::Test
{
protected:
    // Resets the simulated camera and the observer before installing the recorder, so no fault,
    // rewrite or log entry from an earlier test carries over. FAIL here ends the test before its
    // body runs.
    void SetUp() override
    {
        if (!simcamtest::Loaded()) {
            FAIL() << "the simulated camera is not preloaded: run this test through ctest";
        }
        Command("reset");
        v4l2obs::Reset();
        gRecorder.store(&recorder_);
    }
    void TearDown() override
    {
        if (!simcamtest::Loaded()) {
            return;
        }
        // Close runs before the recorder is removed, so the capture thread has ended before the
        // pointer is cleared. Its result is ignored because the test may already have closed the
        // device.
        cap_.CloseCameraCapture();
        gRecorder.store(nullptr);
        v4l2obs::Reset();
        Command("reset");
    }
    // Opens and sets the size; the list is enumerated by the set itself.
    void OpenAt(int width, int height)
    {
        ASSERT_EQ(0, cap_.OpenCameraCapture(Dev()));
        // FindResolution gives the list index of the size, or a negative number if the size is not
        // offered.
        int n = simcamtest::FindResolution(cap_, width, height);
        ASSERT_GE(n, 0) << width << "x" << height << " not offered";
        ASSERT_EQ(0, cap_.SetCameraResolution(n));
    }
    void StartStreaming(int width = 640, int height = 480)
    {
        OpenAt(width, height);
        ASSERT_EQ(0, cap_.StartCameraCapture(RecordFrame));
    }
    // Every delivered frame is a whole, mapped buffer's frame of the set size.
    void ExpectSoundFrames(const std::vector<Frame>& frames, int width, int height)
    {
        for (const Frame& f : frames) {
            EXPECT_TRUE(f.startsWithSoi);
            EXPECT_EQ(width, f.width);
            EXPECT_EQ(height, f.height);
            EXPECT_EQ(static_cast<uint32_t>(f.size), f.driverBytesused);
            // The size gate: at least 20 bytes per pixel column, for example 12800 bytes at 640
            // wide.
            EXPECT_GE(static_cast<uint32_t>(f.size), 20u * static_cast<uint32_t>(width));
            // A page-aligned address indicates the callback got a pointer into an mmap'd driver
            // buffer rather than a copy.
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(f.data) % static_cast<uintptr_t>(getpagesize()));
        }
    }

    Recorder recorder_;
    CameraCapture cap_;
};

// ---------------------------------------------------------------- open

TEST_F(CaptureOverSimcam, OpenAnswersTheDevicesCodeAndLeavesNoDescriptorOnFailure)
{
    const struct
    {
        const char* faults;
        int expected;
    } cases[] = {
        {"", 0},
        {"noaccess 1", -19},
        {"openfail EIO", -31},
        {"fail QUERYCAP EIO", -34},
        {"nocapture 1", -34},
        {"nostreaming 1", -34},
        {"fail CROPCAP EINVAL; fail S_CROP EINVAL; fail G_PARM EIO; fail S_PARM EIO; fail G_FMT EIO", 0},
        {"unplug", -16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults);
        Command("reset");
        if (*c.faults) {
            Command(c.faults);
        }
        CameraCapture cap;
        EXPECT_EQ(c.expected, cap.OpenCameraCapture(Dev()));
        EXPECT_EQ(c.expected == 0, cap.IsOpen());
        // The device has one descriptor open only after a successful open, and none after every
        // failed one.
        EXPECT_EQ(c.expected == 0 ? 1 : 0, Query("open_files"));
        EXPECT_EQ(c.expected == 0 ? 0 : -32, cap.CloseCameraCapture());
        EXPECT_EQ(0, Query("open_files"));
    }
}

TEST_F(CaptureOverSimcam, OpenIsReadWriteCloseOnExecAndASecondOpenKeepsTheDescriptor)
{
    ASSERT_EQ(0, cap_.OpenCameraCapture(Dev()));
    long long flags = Query("last_open_flags");
    EXPECT_EQ(O_RDWR, flags & O_ACCMODE);
    EXPECT_TRUE(flags & O_CLOEXEC);
    // A second open of an already open object answers 0 and keeps the first descriptor, so
    // open_files stays at 1.
    EXPECT_EQ(0, cap_.OpenCameraCapture(Dev()));
    EXPECT_EQ(1, Query("open_files"));
    EXPECT_EQ(0, cap_.CloseCameraCapture());
    EXPECT_EQ(0, Query("open_files"));
    EXPECT_EQ(-32, cap_.CloseCameraCapture());
    // Closed means closed: the object opens again on a fresh descriptor.
    EXPECT_EQ(0, cap_.OpenCameraCapture(Dev()));
    EXPECT_EQ(1, Query("open_files"));
}

// ---------------------------------------------------------------- sizes

TEST_F(CaptureOverSimcam, SetAndGetResolutionWalkTheWholeList)
{
    ASSERT_EQ(0, cap_.OpenCameraCapture(Dev()));
    // A fresh open: the set enumerates the list itself.
    ASSERT_EQ(0, cap_.SetCameraResolution(0));
    char* text = cap_.GetCameraResList();
    ASSERT_NE(nullptr, text);
    cJSON* list = cJSON_Parse(text);
    free(text);
    ASSERT_TRUE(cJSON_IsArray(list));
    int count = cJSON_GetArraySize(list);
    ASSERT_GT(count, 1);
    for (int n = 0; n < count; ++n) {
        SCOPED_TRACE(n);
        const cJSON* item = cJSON_GetArrayItem(list, n);
        EXPECT_EQ(0, cap_.SetCameraResolution(n));
        EXPECT_EQ(n, cap_.GetCameraResolution());
        // Each index sets the device to the width and height listed at that index, always in MJPG.
        EXPECT_EQ(cJSON_GetObjectItem(item, "res-w")->valueint, Query("width"));
        EXPECT_EQ(cJSON_GetObjectItem(item, "res-h")->valueint, Query("height"));
        EXPECT_EQ(static_cast<long long>(v4l2_fourcc('M', 'J', 'P', 'G')), Query("fourcc"));
    }
    long long width = Query("width");
    // Indices below zero or from count upward answer -37 and leave the device's width as it was.
    for (int bad : {-1, count, count + 1}) {
        EXPECT_EQ(-37, cap_.SetCameraResolution(bad)) << bad;
        EXPECT_EQ(width, Query("width"));
    }
    cJSON_Delete(list);

    char fourcc[8];
    EXPECT_EQ(0, cap_.GetCameraVideoFormat(fourcc, sizeof(fourcc)));
    EXPECT_STREQ("MJPG", fourcc);
    // A 3-byte buffer takes two characters plus the terminator.
    EXPECT_EQ(0, cap_.GetCameraVideoFormat(fourcc, 3));
    EXPECT_STREQ("MJ", fourcc);
}

TEST_F(CaptureOverSimcam, FormatTheDriverDoesNotKeepIsRefused)
{
    ASSERT_EQ(0, cap_.OpenCameraCapture(Dev()));
    Command("fail S_FMT EINVAL 1");
    // A driver that refuses the format makes the set answer -35.
    EXPECT_EQ(-35, cap_.SetCameraResolution(0));
    // The driver answers YUYV for the asked MJPG.
    v4l2obs::SetRewrite([](unsigned long request, void* arg, int& result, int&) {
        if (request == VIDIOC_S_FMT && result == 0) {
            static_cast<v4l2_format*>(arg)->fmt.pix.pixelformat = v4l2_fourcc('Y', 'U', 'Y', 'V');
        }
    });
    // A driver that reports success but answers with another pixel format also gets -35, so the
    // set checks the format in the driver's answer and not just its return code.
    EXPECT_EQ(-35, cap_.SetCameraResolution(0));
}

TEST_F(CaptureOverSimcam, FramesCarryTheSizeTheDriverSet)
{
    ASSERT_EQ(0, cap_.OpenCameraCapture(Dev()));
    int n = simcamtest::FindResolution(cap_, 640, 480);
    ASSERT_GE(n, 0);
    // The driver adjusts the asked size and says so in its answer.
    v4l2obs::SetRewrite([](unsigned long request, void* arg, int& result, int&) {
        if (request == VIDIOC_S_FMT && result == 0) {
            static_cast<v4l2_format*>(arg)->fmt.pix.width = 320;
            static_cast<v4l2_format*>(arg)->fmt.pix.height = 240;
        }
    });
    // The rewrite changes only the size in the driver's answer. Frames then report 320x240, which
    // shows the delivered size comes from that answer and not from the list entry.
    ASSERT_EQ(0, cap_.SetCameraResolution(n));
    // Cleared before the start, so only the set was affected.
    v4l2obs::SetRewrite(nullptr);
    ASSERT_EQ(0, cap_.StartCameraCapture(RecordFrame));
    ASSERT_TRUE(recorder_.WaitFor(2, 5000));
    for (const Frame& f : recorder_.Frames()) {
        EXPECT_EQ(320, f.width);
        EXPECT_EQ(240, f.height);
    }
}

// ---------------------------------------------------------------- streaming

TEST_F(CaptureOverSimcam, StreamsWholeFramesFromTheMappedBuffersUntilClosed)
{
    StartStreaming(640, 480);
    EXPECT_EQ(1, Query("streaming"));
    EXPECT_EQ(4, Query("buffers"));
    EXPECT_EQ(4, Query("mapped"));
    ASSERT_TRUE(recorder_.WaitFor(8, 8000));
    std::vector<Frame> frames = recorder_.Frames();
    ExpectSoundFrames(frames, 640, 480);
    std::set<const unsigned char*> buffers;
    long long lastSequence = -1;
    for (const Frame& f : frames) {
        buffers.insert(f.data);
        EXPECT_TRUE(f.endsWithEoi);
        EXPECT_GT(f.sequence, lastSequence);
        lastSequence = f.sequence;
        EXPECT_EQ(1, f.heldByApp) << "only the delivered buffer is out of the queue";
    }
    // Between 2 and 4 distinct addresses shows frames come from the 4 mapped buffers in rotation.
    EXPECT_LE(buffers.size(), 4u);
    EXPECT_GE(buffers.size(), 2u);

    EXPECT_EQ(0, cap_.CloseCameraCapture());
    EXPECT_EQ(0, Query("streaming"));
    EXPECT_EQ(0, Query("mapped"));
    EXPECT_EQ(0, Query("open_files"));
    // Taken right after Close; if the count grows during the sleep, a callback ran after Close
    // returned.
    size_t after = recorder_.Count();
    SleepMs(300);
    EXPECT_EQ(after, recorder_.Count()) << "a callback after Close";
}

// The rate that paces capture is the one the driver reports back after a
// successful set; a failed set keeps the previous one. The paced rate is what
// the next open asks the device for, so a reopen on a camera that takes any
// rate shows it.
TEST_F(CaptureOverSimcam, FrameRateIsSetAtOpenAndAFailedSetKeepsIt)
{
    // Worked row "rates 30": the camera only runs at 30, so the open that asks 15 leaves the
    // device at 30. A set of 30 succeeds. A set of 15 answers 0, but the device stays at 30, so 30
    // becomes the paced rate. After Close, "rates" lets the camera take any rate, and the reopen
    // asks for 30. In the fault rows, the second set answers -35, and both the device rate and the
    // paced rate stay at the first set's 30.
    struct Row
    {
        const char* rates; // what the camera runs at
        int openRate;      // the device's rate after the open (which asks 15)
        int firstSet;      // succeeds
        const char* fault; // before the second set
        int secondSet;
        int secondResult;
        int deviceRate; // after the second set
        int pacedRate;
    } rows[] = {
        {"rates", 15, 30, "", 5, 0, 5, 5},
        {"rates 30", 30, 30, "", 15, 0, 30, 30}, // succeeds, but at another rate
        {"rates 30,15,5", 15, 5, "", 10, 0, 15, 15},
        {"rates", 15, 30, "fail S_PARM EIO 1", 5, -35, 30, 30},
        {"rates", 15, 30, "fail G_PARM EIO 1", 5, -35, 30, 30},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.rates) + " / " + row.fault + " / " + std::to_string(row.secondSet));
        Command("reset");
        Command(row.rates);
        CameraCapture cap;
        ASSERT_EQ(0, cap.OpenCameraCapture(Dev()));
        EXPECT_EQ(row.openRate, cap.GetCameraFPS());
        EXPECT_EQ(0, cap.SetCameraFPS(row.firstSet));
        if (*row.fault != '\0') {
            Command(row.fault);
        }
        EXPECT_EQ(row.secondResult, cap.SetCameraFPS(row.secondSet));
        EXPECT_EQ(row.deviceRate, cap.GetCameraFPS());
        EXPECT_EQ(row.deviceRate, Query("fps"));
        ASSERT_EQ(0, cap.CloseCameraCapture());
        // The camera is switched to taking any rate, so the reopen's fps shows exactly what the
        // object asked for.
        Command("rates");
        ASSERT_EQ(0, cap.OpenCameraCapture(Dev()));
        EXPECT_EQ(row.pacedRate, Query("fps")) << "the rate that paces capture";
        ASSERT_EQ(0, cap.CloseCameraCapture());
    }
    ASSERT_EQ(0, cap_.OpenCameraCapture(Dev()));
    Command("fail G_PARM EIO 1");
    // A failing G_PARM makes GetCameraFPS answer -34.
    EXPECT_EQ(-34, cap_.GetCameraFPS());
}

// A camera that only runs at 30 fps, opened by a program that asks for 15,
// is delivered at 30: one frame per sequence step, not every second one.
TEST_F(CaptureOverSimcam, ACameraThatKeepsAFasterRateIsDeliveredAtIt)
{
    Command("rates 30");
    StartStreaming();
    ASSERT_TRUE(recorder_.WaitFor(16, 8000));
    ASSERT_EQ(0, cap_.CloseCameraCapture());
    std::vector<Frame> frames = recorder_.Frames();
    std::vector<long long> gaps;
    for (size_t i = 1; i < frames.size(); ++i) {
        gaps.push_back(frames[i].sequence - frames[i - 1].sequence);
    }
    // nth_element places the median gap at index size / 2, so a few skipped frames cannot fail the
    // check. For example, 16 frames give 15 gaps, and the median is at index 7.
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    EXPECT_EQ(1, gaps[gaps.size() / 2]) << "median sequence step between delivered frames";
}

// Each pause of the capture thread ends a little late, as on a loaded
// machine. Takes keep to a fixed schedule, so the lateness of one wake-up is
// not carried into the next wait: it never adds up to a skipped frame. (Paced
// from each take instead, 4 ms late a frame skips one frame in eight.)
TEST_F(CaptureOverSimcam, LateWakeUpsDoNotAddUpToSkippedFrames)
{
    Command("rates 30");
    StartStreaming();
    ASSERT_TRUE(recorder_.WaitFor(2, 5000));
    // From here on, every wait of the capture thread ends 4 ms late.
    v4l2obs::SetLateWakeUs(4000);
    // Counting starts after the lateness is injected. first is at least 2, so frames[i - 1] in the
    // loop always exists.
    const size_t first = recorder_.Count();
    ASSERT_TRUE(recorder_.WaitFor(first + 60, 10000));
    ASSERT_EQ(0, cap_.CloseCameraCapture());
    std::vector<Frame> frames = recorder_.Frames();
    int skipped = 0;
    for (size_t i = first; i < frames.size(); ++i) {
        // A step of 1 between sequences is no skip; a step of 3 counts as 2 skipped frames.
        skipped += static_cast<int>(frames[i].sequence - frames[i - 1].sequence - 1);
    }
    // One skip is left to a wake-up a whole period late on a busy machine.
    EXPECT_LE(skipped, 1) << "frames skipped among " << frames.size() - first;
}

TEST_F(CaptureOverSimcam, ASecondStartIsRefusedAndTheStreamGoesOn)
{
    StartStreaming();
    ASSERT_TRUE(recorder_.WaitFor(2, 5000));
    // A start while streaming answers -35 and leaves the 4 mappings and the running stream
    // untouched.
    EXPECT_EQ(-35, cap_.StartCameraCapture(RecordFrame));
    EXPECT_EQ(4, Query("mapped"));
    size_t before = recorder_.Count();
    EXPECT_TRUE(recorder_.WaitFor(before + 3, 5000));
    for (const Frame& f : recorder_.Frames()) {
        EXPECT_EQ(1, f.heldByApp);
    }
}

TEST_F(CaptureOverSimcam, AFailedStartLeavesNothingMappedAndCanBeRetried)
{
    const char* faults[] = {
        "zerobuffers 1",      "fail REQBUFS EIO 1", "fail QUERYBUF EIO 1",
        "fail mmap ENOMEM 1", "fail QBUF EINVAL 1", "fail STREAMON EIO 1",
    };
    OpenAt(640, 480);
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        Command(fault);
        // Each fault hits one step of the start sequence. The start answers -35 and leaves no
        // buffer mapped and no stream on. The reset clears the fault before the next case.
        EXPECT_EQ(-35, cap_.StartCameraCapture(RecordFrame));
        EXPECT_EQ(0, Query("mapped"));
        EXPECT_EQ(0, Query("streaming"));
        Command("reset");
    }
    // No failed start delivered a frame, and the final start shows the object is still usable.
    EXPECT_EQ(0u, recorder_.Count());
    ASSERT_EQ(0, cap_.StartCameraCapture(RecordFrame));
    EXPECT_TRUE(recorder_.WaitFor(2, 5000));
}

TEST_F(CaptureOverSimcam, StopThenStartStreamsAgain)
{
    StartStreaming();
    ASSERT_TRUE(recorder_.WaitFor(2, 5000));
    // Stop turns the stream off and unmaps the buffers, but keeps the device open, unlike Close.
    EXPECT_EQ(0, cap_.StopCameraCapture());
    EXPECT_EQ(0, Query("streaming"));
    EXPECT_EQ(0, Query("mapped"));
    EXPECT_TRUE(cap_.IsOpen());
    size_t stopped = recorder_.Count();
    SleepMs(200);
    EXPECT_EQ(stopped, recorder_.Count());
    ASSERT_EQ(0, cap_.StartCameraCapture(RecordFrame));
    EXPECT_TRUE(recorder_.WaitFor(stopped + 2, 5000));
    // Stopped, the size can change before the next start.
    ASSERT_EQ(0, cap_.StopCameraCapture());
    // The size is changed between the stop and the next start.
    int n = simcamtest::FindResolution(cap_, 1280, 720);
    ASSERT_GE(n, 0);
    ASSERT_EQ(0, cap_.SetCameraResolution(n));
    ASSERT_EQ(0, cap_.StartCameraCapture(RecordFrame));
    size_t resized = recorder_.Count();
    ASSERT_TRUE(recorder_.WaitFor(resized + 2, 5000));
    std::vector<Frame> frames = recorder_.Frames();
    ExpectSoundFrames(std::vector<Frame>(frames.begin() + resized + 1, frames.end()), 1280, 720);
    // A stop with no capture running is harmless.
    EXPECT_EQ(0, cap_.StopCameraCapture());
    EXPECT_EQ(0, cap_.StopCameraCapture());
}

// ---------------------------------------------------------------- stopping

TEST_F(CaptureOverSimcam, CloseWaitsForTheCallbackBeforeStreamOffAndUnmapping)
{
    // The first callback is held for 400 ms, and Close is called while it is still sleeping.
    recorder_.firstDelayMs.store(400);
    StartStreaming();
    ASSERT_TRUE(recorder_.WaitForEntry(5000));
    ASSERT_EQ(0, cap_.CloseCameraCapture());
    int64_t closedNs = v4l2obs::NowNs();
    std::vector<Frame> frames = recorder_.Frames();
    ASSERT_GE(frames.size(), 1u);
    // Still streaming when the held callback returned shows Close did not turn the stream off
    // underneath it.
    EXPECT_EQ(1, frames[0].streamingAtEnd) << "stream turned off under the callback";
    for (const Frame& f : frames) {
        EXPECT_LT(f.returnedNs, closedNs);
    }
    int64_t streamOffNs = 0;
    for (const v4l2obs::Event& e : v4l2obs::Log()) {
        // Keeps the time of the last STREAMOFF in the log; it must come after the last callback
        // returned.
        if (e.request == VIDIOC_STREAMOFF) {
            streamOffNs = e.atNs;
        }
    }
    ASSERT_GT(streamOffNs, 0);
    EXPECT_GT(streamOffNs, frames.back().returnedNs);
    EXPECT_EQ(0, Query("mapped"));
    SleepMs(300);
    EXPECT_EQ(frames.size(), recorder_.Count()) << "a callback after Close";
}

TEST_F(CaptureOverSimcam, CloseReturnsSoonWhenNoFrameEverComes)
{
    // The camera produces no frames, so Close has to end a capture thread that is still waiting
    // for a frame. The time limit checks that Close does not hang.
    Command("stall");
    StartStreaming();
    SleepMs(150);
    auto start = Clock::now();
    EXPECT_EQ(0, cap_.CloseCameraCapture());
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_LT(took, 2300);
    EXPECT_EQ(0u, recorder_.Count());
    EXPECT_EQ(0, Query("open_files"));
}

TEST_F(CaptureOverSimcam, StopRightAfterStartEndsTheThread)
{
    OpenAt(640, 480);
    // Stopping immediately after each start must still end the thread and unmap the buffers every
    // time.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(0, cap_.StartCameraCapture(RecordFrame));
        ASSERT_EQ(0, cap_.StopCameraCapture());
        EXPECT_EQ(0, Query("mapped"));
    }
    size_t count = recorder_.Count();
    SleepMs(200);
    EXPECT_EQ(count, recorder_.Count());
}

// ---------------------------------------------------------------- faults

double ProcessCpuSeconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

TEST_F(CaptureOverSimcam, UnpluggedWhileStreamingTheThreadGoesQuietUntilClosed)
{
    ASSERT_EQ(0, cap_.OpenCameraCapture(Dev()));
    ASSERT_EQ(0, cap_.SetCameraFPS(30));
    ASSERT_EQ(0, cap_.SetCameraResolution(simcamtest::FindResolution(cap_, 640, 480)));
    ASSERT_EQ(0, cap_.StartCameraCapture(RecordFrame));
    ASSERT_TRUE(recorder_.WaitFor(2, 5000));
    Command("unplug");
    // Gives the capture thread time to see the device gone before the quiet window is measured.
    SleepMs(300);
    size_t delivered = recorder_.Count();
    size_t calls = v4l2obs::Log().size();
    double cpu = ProcessCpuSeconds();
    SleepMs(1500);
    double used = ProcessCpuSeconds() - cpu;
    EXPECT_EQ(delivered, recorder_.Count());
    // Gone is gone: no more attempts at the device, and no busy loop.
    EXPECT_LE(v4l2obs::Log().size(), calls + 2);
    EXPECT_LT(used, 0.2);
    auto start = Clock::now();
    EXPECT_EQ(0, cap_.CloseCameraCapture());
    // Close still returns within the time limit and releases the descriptor and the mappings of
    // the unplugged device.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 2300);
    EXPECT_EQ(0, Query("open_files"));
    EXPECT_EQ(0, Query("mapped"));
}

TEST_F(CaptureOverSimcam, InjectedFaultsAreSkippedAndTheStreamRecovers)
{
    const char* const cases[] = {
        "truncate 3",       "oversize 3",      "badindex 3", "eintr-select 5", "eintr-ioctl 5",
        "fail DQBUF EIO 3", "fail QBUF EIO 1", "stall",      "nohuffman 1",
    };
    StartStreaming();
    ASSERT_TRUE(recorder_.WaitFor(2, 5000));
    for (const char* command : cases) {
        SCOPED_TRACE(command);
        Command(command);
        SleepMs(500);
        // A stall only ends when the camera is resumed; every other fault ends on its own.
        if (strcmp(command, "stall") == 0) {
            Command("resume");
        }
        size_t before = recorder_.Count();
        EXPECT_TRUE(recorder_.WaitFor(before + 3, 5000)) << "the stream did not recover";
    }
    std::vector<Frame> frames = recorder_.Frames();
    uint32_t length = 0;
    int badIndex = 0, oversize = 0;
    for (const v4l2obs::Event& e : v4l2obs::Log()) {
        if (e.request == VIDIOC_QUERYBUF) {
            // The largest QUERYBUF length is the size of a mapped buffer, used as the limit for
            // oversize frames.
            length = std::max(length, e.length);
        }
    }
    ASSERT_GT(length, 0u);
    for (const v4l2obs::Event& e : v4l2obs::Log()) {
        if (e.request == VIDIOC_DQBUF && e.result == 0) {
            // With 4 buffers, an index of 4 or more is invalid. Counting these dequeues shows the
            // faults did reach the capture loop.
            badIndex += e.index >= 4;
            oversize += e.bytesused > length;
        }
    }
    EXPECT_GE(badIndex, 1) << "the bad index was never dequeued";
    EXPECT_GE(oversize, 1) << "no oversize frame was dequeued";
    // None of them reached the callback.
    std::set<const unsigned char*> buffers;
    for (const Frame& f : frames) {
        EXPECT_TRUE(f.startsWithSoi);
        EXPECT_EQ(640, f.width);
        EXPECT_EQ(static_cast<uint32_t>(f.size), f.driverBytesused);
        // No delivered frame exceeds the buffer length, so oversize and truncated dequeues were
        // dropped before the callback.
        EXPECT_LE(static_cast<uint32_t>(f.size), length);
        buffers.insert(f.data);
    }
    EXPECT_LE(buffers.size(), 4u);
}

// A callback that takes several frame periods lets frames pile up: the newest
// is delivered and the older ones go back unread.
TEST_F(CaptureOverSimcam, TheNewestDoneFrameIsDelivered)
{
    ASSERT_EQ(0, cap_.OpenCameraCapture(Dev()));
    ASSERT_EQ(0, cap_.SetCameraFPS(30));
    ASSERT_EQ(0, cap_.SetCameraResolution(simcamtest::FindResolution(cap_, 640, 480)));
    // 150 ms is about four and a half periods at 30 fps, so several frames finish during each
    // callback.
    recorder_.delayMs.store(150); // several frame periods
    ASSERT_EQ(0, cap_.StartCameraCapture(RecordFrame));
    ASSERT_TRUE(recorder_.WaitFor(5, 8000));
    std::vector<Frame> frames = recorder_.Frames();
    for (size_t i = 1; i < frames.size(); ++i) {
        // At least 3 sequence steps between deliveries shows the older finished frames were
        // skipped. heldByApp of 1 shows those frames were requeued before the callback ran.
        EXPECT_GE(frames[i].sequence, frames[i - 1].sequence + 3) << "an old frame was delivered";
        EXPECT_EQ(1, frames[i].heldByApp);
    }
}

// A frame shorter than 20 bytes per pixel column is no whole picture and is
// passed over; a strip of at most 50 rows needs one byte per column. The size
// is the one the driver set, and the length the driver's bytesused.
TEST_F(CaptureOverSimcam, FramesShorterThanTheSizeGateAreNotDelivered)
{
    // The gate at 20 bytes per column is 12800 bytes at 640 wide and 25600 at 1280 wide. At a
    // height of 50 rows or fewer, one byte per column is enough, so 640x50 needs 640 bytes while
    // 640x51 needs 12800. The rewrite fixes the size in the driver's answer and sets bytesused on
    // every dequeue.
    const struct
    {
        int width;
        int height;
        uint32_t bytesused;
        bool delivered;
    } rows[] = {
        {640, 480, 12800, true},  {640, 480, 12799, false},  {640, 480, 6400, false},
        {1280, 720, 25600, true}, {1280, 720, 25599, false}, {640, 51, 12799, false},
        {640, 51, 12800, true},   {640, 50, 640, true},      {640, 50, 639, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height) + " with " +
                     std::to_string(row.bytesused) + " bytes");
        Command("reset");
        std::mutex lock;
        std::condition_variable dequeued;
        int dequeues = 0;
        v4l2obs::SetRewrite([&](unsigned long request, void* arg, int& result, int&) {
            if (request == VIDIOC_S_FMT && result == 0) {
                static_cast<v4l2_format*>(arg)->fmt.pix.width = static_cast<uint32_t>(row.width);
                static_cast<v4l2_format*>(arg)->fmt.pix.height = static_cast<uint32_t>(row.height);
            }
            if (request == VIDIOC_DQBUF && result == 0) {
                static_cast<v4l2_buffer*>(arg)->bytesused = row.bytesused;
                std::lock_guard<std::mutex> hold(lock);
                ++dequeues;
                dequeued.notify_all();
            }
        });
        Recorder recorder;
        gRecorder.store(&recorder);
        CameraCapture cap;
        ASSERT_EQ(0, cap.OpenCameraCapture(Dev()));
        ASSERT_EQ(0, cap.SetCameraFPS(30));
        ASSERT_EQ(0, cap.SetCameraResolution(simcamtest::FindResolution(cap, 640, 480)));
        ASSERT_EQ(0, cap.StartCameraCapture(RecordFrame));
        {
            std::unique_lock<std::mutex> hold(lock);
            // Waiting for 4 dequeues gives a frame the gate rejects several chances to be
            // delivered wrongly.
            ASSERT_TRUE(dequeued.wait_for(hold, std::chrono::seconds(5), [&] { return dequeues >= 4; }));
        }
        if (row.delivered) {
            // Only rows the gate lets through wait for frames; rejected rows must end with none.
            ASSERT_TRUE(recorder.WaitFor(3, 5000));
        }
        ASSERT_EQ(0, cap.CloseCameraCapture());
        v4l2obs::SetRewrite(nullptr);
        // The fixture's recorder is installed again before this local recorder goes out of scope
        // at the end of the iteration.
        gRecorder.store(&recorder_);
        std::vector<Frame> frames = recorder.Frames();
        if (!row.delivered) {
            EXPECT_EQ(0u, frames.size());
        }
        for (const Frame& f : frames) {
            EXPECT_EQ(static_cast<int>(row.bytesused), f.size);
            EXPECT_EQ(row.width, f.width);
            EXPECT_EQ(row.height, f.height);
        }
    }
}

// ---------------------------------------------------------------- formats, exposure

TEST_F(CaptureOverSimcam, FormatListNamesEveryPixelFormat)
{
    ASSERT_EQ(0, cap_.OpenCameraCapture(Dev()));
    char* text = cap_.EnumCameraVideoFormat();
    ASSERT_NE(nullptr, text);
    cJSON* list = cJSON_Parse(text);
    free(text);
    ASSERT_TRUE(cJSON_IsArray(list));
    std::set<std::string> names;
    int n = 0;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, list)
    {
        // fmt-no counts up from 0 in list order, and the set of names shows MJPG appears exactly
        // once.
        EXPECT_EQ(n++, cJSON_GetObjectItem(item, "fmt-no")->valueint);
        names.insert(cJSON_GetObjectItem(item, "fmt-name")->valuestring);
        EXPECT_TRUE(cJSON_IsString(cJSON_GetObjectItem(item, "fmt-tip")));
    }
    cJSON_Delete(list);
    EXPECT_GE(n, 2);
    EXPECT_EQ(1u, names.count("MJPG"));
}

TEST_F(CaptureOverSimcam, ExposureControls)
{
    ASSERT_EQ(0, cap_.OpenCameraCapture(Dev()));
    EXPECT_EQ(0, cap_.SetCameraExposureManual());
    // After switching to manual, GetCameraExposureMold answers 3.
    EXPECT_EQ(3, cap_.GetCameraExposureMold());
    EXPECT_EQ(0, cap_.SetCameraExposureLevel(200));
    EXPECT_EQ(200, cap_.GetCameraExposureLevel());
    // A negative level is refused with -1, and the earlier level of 200 is kept.
    EXPECT_EQ(-1, cap_.SetCameraExposureLevel(-1));
    EXPECT_EQ(200, cap_.GetCameraExposureLevel());
    EXPECT_GE(cap_.GetCameraExposureGear(), 0);
    Command("fail G_CTRL EIO");
    EXPECT_EQ(-36, cap_.GetCameraExposureMold());
    EXPECT_EQ(-36, cap_.GetCameraExposureLevel());
    EXPECT_EQ(-36, cap_.GetCameraExposureGear());
    // While G_CTRL fails, the getters answer -36, and setting a level answers -1.
    EXPECT_EQ(-1, cap_.SetCameraExposureLevel(10));
    Command("fail G_CTRL 0; fail S_CTRL EIO 2");
    // With S_CTRL failing, both setters answer -35.
    EXPECT_EQ(-35, cap_.SetCameraExposureManual());
    EXPECT_EQ(-35, cap_.SetCameraExposureLevel(10));
}

} // namespace
