// The C interface with cameras that open and stream: the simulated V4L2
// camera (libsimcam, preloaded before umockdev's preload) owns /dev/video0,
// /dev/video2 and /dev/video4, and a umockdev testbed lists them in udev.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "morvplimomanager.h"
#include "simcam.h"
#include "udevtestbed.h"

using namespace camtest;

namespace {

// Filled by OnCameraChange; SetUp clears it before each test.
EventRecorder gEvents;
// Counts frames from every capture started with OnFrame. It is atomic because the test reads it
// while captures deliver frames.
std::atomic<int> gFrames{0};

void OnCameraChange(char* json)
{
    gEvents.Record(json);
}

int OnFrame(void* /*data*/, int /*size*/, int /*width*/, int /*height*/)
{
    gFrames.fetch_add(1);
    return 0;
}

// Copies a string allocated by the library and frees it. A null pointer becomes "(null)", so
// comparisons still print something, and free does nothing with null.
std::string TakeText(char* text)
{
    std::string s = text ? text : "(null)";
    free(text);
    return s;
}

class CameraWithSimulatedDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, simcam_ctl("reset")) << "libsimcam is not preloaded";
        // The globals are reset before Init so events from an earlier test cannot satisfy
        // WaitFor(1).
        gEvents.Clear();
        gFrames = 0;
        m_cam0 = m_bed.AddCamera("video0", "/dev/video0");
        ASSERT_EQ(0, MorvCamera_Init());
        ASSERT_EQ(0, MorvCamera_RegCallBackCameraChange(OnCameraChange));
        ASSERT_TRUE(gEvents.WaitFor(1));
    }
    void TearDown() override
    {
        MorvCamera_UnInit();
        // After every test, UnInit must have released video0 completely, whatever the test left
        // open: no open file and no mapping.
        EXPECT_EQ(0, simcam_get("/dev/video0", "open_files")) << "UnInit closes every device";
        EXPECT_EQ(0, simcam_get("/dev/video0", "mapped"));
    }

    Testbed m_bed;
    std::string m_cam0;
};

TEST_F(CameraWithSimulatedDevice, OpenCloseAndTheWorkList)
{
    EXPECT_EQ(0, MorvCamera_Open(0));
    // A second Open of the same camId is refused with -33, and the node is not opened again:
    // open_files stays 1.
    EXPECT_EQ(-33, MorvCamera_Open(0));
    EXPECT_EQ(1, simcam_get("/dev/video0", "open_files"));
    // The work list holds only opened cameras, printed as formatted JSON with tab indents. After
    // Close it is null.
    EXPECT_EQ("[{\n"
              "\t\t\"index\":\t0,\n"
              "\t\t\"vid\":\t14940,\n"
              "\t\t\"pid\":\t257,\n"
              "\t\t\"name\":\t\"Doc_Cam\",\n"
              "\t\t\"action\":\t\"add\"\n"
              "\t}]",
              TakeText(MorvCamera_GetWorkDevList()));
    EXPECT_NE(nullptr, strstr(TakeText(MorvCamera_GetResolutionList(0)).c_str(), "\"res-no\":\t0"));

    EXPECT_EQ(0, MorvCamera_Close(0));
    EXPECT_EQ(0, simcam_get("/dev/video0", "open_files"));
    EXPECT_EQ(nullptr, MorvCamera_GetWorkDevList());
    // Closing a camId that is already closed gives -32.
    EXPECT_EQ(-32, MorvCamera_Close(0));
    EXPECT_EQ(0, MorvCamera_Open(0)) << "a closed camera opens again";
}

TEST_F(CameraWithSimulatedDevice, NodeWithoutAccessGivesMinus19AndStaysClosed)
{
    ASSERT_EQ(0, simcam_ctl("noaccess 1"));
    // A node that cannot be opened gives -19. The -14 from a setting call afterwards is the same
    // answer as before any Open.
    EXPECT_EQ(-19, MorvCamera_Open(0));
    EXPECT_EQ(nullptr, MorvCamera_GetWorkDevList());
    EXPECT_EQ(-14, MorvCamera_SetImageJPGQuality(50)) << "no task was left behind";
    ASSERT_EQ(0, simcam_ctl("noaccess 0"));
    EXPECT_EQ(0, MorvCamera_Open(0));
}

TEST_F(CameraWithSimulatedDevice, PhotographSettingsWithACameraOpen)
{
    // The no-camera answer -14 comes before any range check: 500 is out of range, but that is not
    // what decides the answer.
    EXPECT_EQ(-14, MorvCamera_SetImageJPGQuality(500)) << "no camera open yet";
    ASSERT_EQ(0, MorvCamera_Open(0));
    // Each setting's accepted range is tested at both ends: quality 10 to 100, crop -1 to 1,
    // colour up to 2, rotation 0 to 3. Each value just outside gives -1.
    const struct
    {
        const char* name;
        int (*set)(int);
        int value;
        int expected;
    } cases[] = {
        {"quality 10", MorvCamera_SetImageJPGQuality, 10, 0},
        {"quality 9: below what the file manager writes", MorvCamera_SetImageJPGQuality, 9, -1},
        {"quality 100", MorvCamera_SetImageJPGQuality, 100, 0},
        {"quality 0", MorvCamera_SetImageJPGQuality, 0, -1},
        {"quality 101", MorvCamera_SetImageJPGQuality, 101, -1},
        {"crop -1", MorvCamera_SetAutoCrop, -1, 0},
        {"crop 0", MorvCamera_SetAutoCrop, 0, 0},
        {"crop 1", MorvCamera_SetAutoCrop, 1, 0},
        {"crop -2", MorvCamera_SetAutoCrop, -2, -1},
        {"crop 2", MorvCamera_SetAutoCrop, 2, -1},
        {"colour 2", MorvCamera_SetImageColorStyle, 2, 0},
        {"colour 3", MorvCamera_SetImageColorStyle, 3, -1},
        {"rotation 3", MorvCamera_SetImageRotateMode, 3, 0},
        {"rotation -1", MorvCamera_SetImageRotateMode, -1, -1},
        {"rotation 4", MorvCamera_SetImageRotateMode, 4, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, c.set(c.value)) << c.name;
    }
    unsigned char yuyv[4] = {255, 128, 255, 128};
    unsigned char rgb[6] = {};
    EXPECT_EQ(0, MorvCamera_YuYv422toRGB24(yuyv, rgb, sizeof(rgb), 2, 1));
    EXPECT_EQ(219, rgb[5]);
    // A null path is refused with -1.
    EXPECT_EQ(-1, MorvCamera_SaveVideoData(yuyv, 2, 1, 0, nullptr));
    EXPECT_EQ(-1, MorvCamera_AddImageFiletoMultiFile("/nonexistent/page.jpg"));
    EXPECT_EQ(-1, MorvCamera_CombineMultiFile("/tmp/out.pdf")) << "nothing queued";
    EXPECT_EQ(-1, MorvCamera_ConvertImagetoImage("/nonexistent/page.jpg", "/tmp/out.jpg"));

    ASSERT_EQ(0, MorvCamera_Close(0));
    EXPECT_EQ(-14, MorvCamera_SetImageJPGQuality(50));
}

TEST_F(CameraWithSimulatedDevice, CameraUnpluggedWhileOpenKeepsItsCamIdUntilClosed)
{
    ASSERT_EQ(0, MorvCamera_Open(0));
    // Both the simulated device and its udev entry go away; the remove event is the second one
    // recorded.
    ASSERT_EQ(0, simcam_ctl("/dev/video0 unplug"));
    m_bed.Unplug(m_cam0);
    ASSERT_TRUE(gEvents.WaitFor(2));
    EXPECT_EQ(EventText(0, kVid, kPid, "Doc_Cam", "remove"), gEvents.Events()[1]);
    // While the lost camera's task remains, Open(0) answers -18.
    EXPECT_EQ(-18, MorvCamera_Open(0));

    // The list is empty, but camId 0 still has its task: a new camera gets 1.
    std::string cam2 = m_bed.AddCamera("video2", "/dev/video2");
    ASSERT_TRUE(gEvents.WaitFor(3));
    // The new camera gets camId 1 because camId 0 is still held by the task of the unplugged
    // camera.
    EXPECT_EQ(EventText(1, kVid, kPid, "Doc_Cam", "add"), gEvents.Events()[2]);
    EXPECT_EQ(-18, MorvCamera_Open(0));

    // Close frees camId 0 and releases the node's open file.
    EXPECT_EQ(0, MorvCamera_Close(0)) << "the program still closes the lost camera";
    EXPECT_EQ(0, simcam_get("/dev/video0", "open_files"));
    EXPECT_EQ(-32, MorvCamera_Close(0));

    // Once its task is gone the camId is free again.
    m_bed.Unplug(cam2);
    m_bed.AddCamera("video4", "/dev/video4");
    // The events so far are add 0, remove 0, add 1, remove 1, add 0. The fifth (index 4) shows
    // video4 taking the freed camId 0.
    ASSERT_TRUE(gEvents.WaitFor(5));
    EXPECT_EQ(EventText(0, kVid, kPid, "Doc_Cam", "add"), gEvents.Events()[4]);
    EXPECT_EQ(0, MorvCamera_Open(0)) << "the new online entry decides";
    EXPECT_EQ(1, simcam_get("/dev/video4", "open_files"));
}

TEST_F(CameraWithSimulatedDevice, UnInitStopsAndClosesEveryStreamingCamera)
{
    m_bed.AddCamera("video2", "/dev/video2", kOtherVid, kOtherPid, "Book_Scanner");
    ASSERT_TRUE(gEvents.WaitFor(2));
    for (int camId : {0, 1}) {
        SCOPED_TRACE(camId);
        ASSERT_EQ(0, MorvCamera_Open(camId));
        ASSERT_EQ(0, MorvCamera_SetCurResolutionNo(camId, 0));
        ASSERT_EQ(0, MorvCamera_StartCapture(camId, OnFrame));
    }
    // Polls every 10 ms for up to 500 rounds, about 5 seconds, until the two streams have
    // delivered 4 frames between them.
    for (int i = 0; i < 500 && gFrames.load() < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(gFrames.load(), 4);
    EXPECT_EQ(1, simcam_get("/dev/video2", "streaming"));

    // After UnInit, both nodes must be closed and unmapped and no hotplug thread may remain. An
    // unchanged count 200 ms later shows no capture is still calling OnFrame.
    ASSERT_EQ(0, MorvCamera_UnInit());
    const int frames = gFrames.load();
    for (const char* dev : {"/dev/video0", "/dev/video2"}) {
        EXPECT_EQ(0, simcam_get(dev, "open_files")) << dev;
        EXPECT_EQ(0, simcam_get(dev, "mapped")) << dev;
    }
    EXPECT_EQ(0, ThreadCount(kHotplugThread));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(frames, gFrames.load()) << "no frame after UnInit";
}

TEST_F(CameraWithSimulatedDevice, OpenCloseAndCaptureFromSeveralThreadsAtOnce)
{
    // Every thread opens, streams, reads the resolutions of and closes the same
    // camera; each call sees either the open camera or none, never a task half
    // made or already freed.
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    std::atomic<int> unexpected{0};
    std::atomic<int> opened{0};
    // Counts and reports any answer outside the allowed set, so the final check sees failures from
    // every thread.
    auto expectOneOf = [&](int answer, std::initializer_list<int> allowed) {
        for (int a : allowed) {
            if (answer == a) {
                return;
            }
        }
        unexpected.fetch_add(1);
        ADD_FAILURE() << "answer " << answer;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                int open = MorvCamera_Open(0);
                expectOneOf(open, {0, MORV_CAM_ALREADY_OPEN});
                if (open == 0) {
                    opened.fetch_add(1);
                }
                // -35: another thread's capture runs already.
                expectOneOf(MorvCamera_StartCapture(0, OnFrame), {0, MORV_CAM_NOT_OPEN, MORV_CAM_SET_FAILED});
                // The list is freed unread; when the camera is closed the call may give null, and
                // free accepts null.
                free(MorvCamera_GetResolutionList(0));
                // -37: another thread opened the camera anew since this one listed its sizes.
                int resNo = MorvCamera_GetCurResolutionNo(0);
                if (resNo < 0) {
                    expectOneOf(resNo, {MORV_CAM_NOT_OPEN, MORV_CAM_RESOLUTION});
                }
                expectOneOf(MorvCamera_StopCapture(0), {0, MORV_CAM_NOT_OPEN});
                expectOneOf(MorvCamera_Close(0), {0, MORV_CAM_NOT_OPEN});
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(0, unexpected.load());
    EXPECT_GT(opened.load(), 0);
    // After all threads finish, every successful Open must have been matched by a Close. One more
    // Close therefore finds no open camera, and the node holds no files or mappings.
    EXPECT_EQ(MORV_CAM_NOT_OPEN, MorvCamera_Close(0)) << "every open was closed by some thread";
    EXPECT_EQ(0, simcam_get("/dev/video0", "open_files"));
    EXPECT_EQ(0, simcam_get("/dev/video0", "mapped"));
    EXPECT_EQ(0, MorvCamera_Open(0)) << "the camera opens again";
}

} // namespace
