// The C interface with udev devices and events from a umockdev testbed: the
// held first pass, filtering, event texts, camIds, Init/UnInit and the open
// results that need no streaming. Runs under libumockdev-preload.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "morvplimomanager.h"
#include "udevtestbed.h"

using namespace camtest;

namespace {

EventRecorder gEvents;
EventRecorder gOtherEvents;

void OnCameraChange(char* json)
{
    gEvents.Record(json);
}

void OnCameraChangeOther(char* json)
{
    gOtherEvents.Record(json);
}

std::string TakeText(char* text)
{
    std::string s = text ? text : "(null)";
    free(text);
    return s;
}

// A negative check needs some time for a wrong event to show up.
void GiveTheHotplugThreadTime()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// Without a callback nothing tells the test that an event was handled; the
// list count does.
bool WaitForDevCount(int n)
{
    for (int i = 0; i < 1000; ++i) {
        if (MorvCamera_GetDevCount() == n) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class CameraInterface : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gEvents.Clear();
        gOtherEvents.Clear();
    }
    void TearDown() override { MorvCamera_UnInit(); }

    // Init and the registration that lets the first pass run; returns once
    // the first pass is over and the list is empty again. A camera attached
    // beforehand and then unplugged marks that point, so devices the test
    // plugs in later reach the library as events only.
    void StartAndRegister()
    {
        std::string marker = m_bed.AddCamera("video99", "/dev/video99", kOtherVid, kOtherPid, "Marker");
        ASSERT_EQ(0, MorvCamera_Init());
        ASSERT_EQ(0, MorvCamera_RegCallBackCameraChange(OnCameraChange));
        ASSERT_TRUE(gEvents.WaitFor(1));
        m_bed.Unplug(marker);
        ASSERT_TRUE(gEvents.WaitFor(2));
        ASSERT_EQ(0, MorvCamera_GetDevCount());
        gEvents.Clear();
    }

    Testbed m_bed;
};

TEST(CameraInterfaceUninitialised, EveryCallAnswersMinus15OrNull)
{
    unsigned char px[4] = {};
    const struct
    {
        const char* name;
        int result;
    } ints[] = {
        {"GetDevCount", MorvCamera_GetDevCount()},
        {"Open", MorvCamera_Open(0)},
        {"Close", MorvCamera_Close(0)},
        {"GetCurResolutionNo", MorvCamera_GetCurResolutionNo(0)},
        {"SetCurResolutionNo", MorvCamera_SetCurResolutionNo(0, 0)},
        {"SetImageColorStyle", MorvCamera_SetImageColorStyle(0)},
        {"SetImageJPGQuality", MorvCamera_SetImageJPGQuality(95)},
        {"SetAutoCrop", MorvCamera_SetAutoCrop(-1)},
        {"SetImageRotateMode", MorvCamera_SetImageRotateMode(0)},
        {"YuYv422toRGB24", MorvCamera_YuYv422toRGB24(px, px, 4, 1, 1)},
        {"SaveVideoData", MorvCamera_SaveVideoData(px, 1, 1, 0, "/tmp/x.jpg")},
        {"SaveRGB888Image",
         MorvCamera_SaveRGB888Image(reinterpret_cast<char*>(px), 1, 1, 0x31, "/tmp/x.jpg")},
        {"ConvertImagetoImage", MorvCamera_ConvertImagetoImage("/tmp/a.jpg", "/tmp/b.jpg")},
        {"CombineMultiFile", MorvCamera_CombineMultiFile("/tmp/a.pdf")},
        {"AddImageFiletoMultiFile", MorvCamera_AddImageFiletoMultiFile("/tmp/a.jpg")},
        {"StartCapture", MorvCamera_StartCapture(0, nullptr)},
        {"StopCapture", MorvCamera_StopCapture(0)},
        {"RegCallBackCameraChange", MorvCamera_RegCallBackCameraChange(OnCameraChange)},
    };
    for (const auto& c : ints) {
        EXPECT_EQ(-15, c.result) << c.name;
    }
    EXPECT_EQ(nullptr, MorvCamera_GetOnLineDevList());
    EXPECT_EQ(nullptr, MorvCamera_GetWorkDevList());
    EXPECT_EQ(nullptr, MorvCamera_GetResolutionList(0));
    EXPECT_EQ(-14, MorvCamera_UnInit());
    EXPECT_EQ(nullptr, cameraManager);
    EXPECT_EQ(nullptr, imageServer);
}

TEST(CameraInterfaceUninitialised, GetVersionCopiesAtMostLenBytes)
{
    const struct
    {
        const char* name;
        bool nullBuf;
        int len;
        const char* expected; // the 10-byte buffer afterwards
    } cases[] = {
        {"len 3: prefix without terminator", false, 3, "2.0#######"},
        {"len 10: six bytes, rest untouched", false, 10, "2.0.1\0####"},
        {"len 6", false, 6, "2.0.1\0####"},
        {"len 0 writes nothing", false, 0, "##########"},
        {"negative len writes nothing", false, -1, "##########"},
        {"null buffer", true, 10, "##########"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char buf[10];
        memset(buf, '#', sizeof(buf));
        MorvCamera_GetVersion(c.nullBuf ? nullptr : buf, c.len);
        EXPECT_EQ(0, memcmp(buf, c.expected, sizeof(buf)));
    }
}

TEST_F(CameraInterface, FirstPassWaitsForTheRegistrationThenReportsEachSupportedCameraOnce)
{
    // Attached before Init: a camera with two video nodes, a second supported
    // model, and devices that must not be reported.
    m_bed.AddCamera("video0", "/dev/video0");
    m_bed.Add("video1", "/dev/video1", Hex4(kVid), Hex4(kPid), "Doc_Cam",
              "/dev/v4l/by-id/usb-video0-video-index1");
    m_bed.AddCamera("video2", "/dev/video2", kOtherVid, kOtherPid, "Book_Scanner");
    m_bed.AddCamera("video3", "/dev/video3", kVid, 0xfffe, "Unknown_Model");
    m_bed.AddCamera("video4", "/dev/video4", 0x1234, 0x5678, "Webcam");
    m_bed.Add("video5", "/dev/video5", Hex4(kVid), Hex4(kPid2), "No_Links", "");
    m_bed.Add("video6", "/dev/video6", Hex4(kVid), Hex4(kPid2), "", FirstNodeLinks("video6"));

    ASSERT_EQ(0, MorvCamera_Init());
    GiveTheHotplugThreadTime();
    EXPECT_EQ(0, MorvCamera_GetDevCount()) << "the first pass runs only after the registration";
    EXPECT_TRUE(gEvents.Events().empty());

    ASSERT_EQ(0, MorvCamera_RegCallBackCameraChange(OnCameraChange));
    ASSERT_TRUE(gEvents.WaitFor(2));
    GiveTheHotplugThreadTime();
    const std::vector<std::string> expected = {
        EventText(0, kVid, kPid, "Doc_Cam", "add"),
        EventText(1, kOtherVid, kOtherPid, "Book_Scanner", "add"),
    };
    EXPECT_EQ(expected, gEvents.Events());
    EXPECT_EQ(2, MorvCamera_GetDevCount());
    std::string list = TakeText(MorvCamera_GetOnLineDevList());
    EXPECT_NE(std::string::npos, list.find("\t\t\"index\":\t1,\n\t\t\"vid\":\t10184,")) << list;
    EXPECT_EQ(nullptr, MorvCamera_GetWorkDevList()) << "nothing is open";
}

TEST_F(CameraInterface, PluggedCamerasAreReportedWithTheirActions)
{
    StartAndRegister();
    // Events that must not be reported come first; the monitor handles events
    // in order, so once a later event is seen they have been passed over.
    m_bed.Add("video1", "/dev/video1", Hex4(kVid), Hex4(kPid), "Doc_Cam",
              "/dev/v4l/by-id/usb-video0-video-index1");
    m_bed.AddCamera("video7", "/dev/video7", kVid, 0xfffe, "Unknown_Model");

    std::string cam = m_bed.AddCamera("video0", "/dev/video0", kVid, kPid2, "Doc_Cam_8");
    ASSERT_TRUE(gEvents.WaitFor(1));
    m_bed.Uevent(cam, "change");
    ASSERT_TRUE(gEvents.WaitFor(2));
    EXPECT_EQ(1, MorvCamera_GetDevCount());
    // A second "remove" finds the camera no longer listed and carries its
    // table row.
    m_bed.Uevent(cam, "remove");
    m_bed.Unplug(cam);
    ASSERT_TRUE(gEvents.WaitFor(4));
    EXPECT_EQ(0, MorvCamera_GetDevCount());
    EXPECT_EQ(nullptr, MorvCamera_GetOnLineDevList());

    const std::vector<std::string> expected = {
        EventText(0, kVid, kPid2, "Doc_Cam_8", "add"),
        EventText(kRow2, kVid, kPid2, "Doc_Cam_8", "change"),
        EventText(0, kVid, kPid2, "Doc_Cam_8", "remove"),
        EventText(kRow2, kVid, kPid2, "Doc_Cam_8", "remove"),
    };
    EXPECT_EQ(expected, gEvents.Events());
}

TEST_F(CameraInterface, CamIdsFollowTheLastListedCamera)
{
    StartAndRegister();
    std::string a = m_bed.AddCamera("video0", "/dev/video0");
    std::string b = m_bed.AddCamera("video2", "/dev/video2");
    ASSERT_TRUE(gEvents.WaitFor(2));
    m_bed.Unplug(b);
    std::string c = m_bed.AddCamera("video4", "/dev/video4");
    ASSERT_TRUE(gEvents.WaitFor(4));
    m_bed.Unplug(a);
    std::string d = m_bed.AddCamera("video6", "/dev/video6");
    ASSERT_TRUE(gEvents.WaitFor(6));

    const std::vector<std::string> expected = {
        EventText(0, kVid, kPid, "Doc_Cam", "add"),    EventText(1, kVid, kPid, "Doc_Cam", "add"),
        EventText(1, kVid, kPid, "Doc_Cam", "remove"), EventText(1, kVid, kPid, "Doc_Cam", "add"),
        EventText(0, kVid, kPid, "Doc_Cam", "remove"), EventText(2, kVid, kPid, "Doc_Cam", "add"),
    };
    EXPECT_EQ(expected, gEvents.Events());
    EXPECT_EQ(2, MorvCamera_GetDevCount());
}

TEST_F(CameraInterface, CameraPluggedInBeforeTheRegistrationIsReportedOnce)
{
    ASSERT_EQ(0, MorvCamera_Init());
    // Both enumerated by the first pass and waiting as an event on the monitor.
    m_bed.AddCamera("video0", "/dev/video0");
    ASSERT_EQ(0, MorvCamera_RegCallBackCameraChange(OnCameraChange));
    ASSERT_TRUE(gEvents.WaitFor(1));
    m_bed.AddCamera("video2", "/dev/video2", kOtherVid, kOtherPid, "Book_Scanner");
    ASSERT_TRUE(gEvents.WaitFor(2));

    const std::vector<std::string> expected = {
        EventText(0, kVid, kPid, "Doc_Cam", "add"),
        EventText(1, kOtherVid, kOtherPid, "Book_Scanner", "add"),
    };
    EXPECT_EQ(expected, gEvents.Events());
    EXPECT_EQ(2, MorvCamera_GetDevCount());
}

TEST_F(CameraInterface, LongModelNamesAreCutTo63Bytes)
{
    StartAndRegister();
    const std::string longName(70, 'M');
    m_bed.AddCamera("video0", "/dev/video0", kVid, kPid, longName);
    ASSERT_TRUE(gEvents.WaitFor(1));
    EXPECT_EQ(EventText(0, kVid, kPid, std::string(63, 'M'), "add"), gEvents.Events()[0]);
}

TEST_F(CameraInterface, OnlyTheLatestRegisteredCallbackReceivesEvents)
{
    StartAndRegister();
    m_bed.AddCamera("video0", "/dev/video0");
    ASSERT_TRUE(gEvents.WaitFor(1));
    ASSERT_EQ(0, MorvCamera_RegCallBackCameraChange(OnCameraChangeOther));
    m_bed.AddCamera("video2", "/dev/video2");
    ASSERT_TRUE(gOtherEvents.WaitFor(1));
    EXPECT_EQ(1u, gEvents.Events().size());
    EXPECT_EQ(EventText(1, kVid, kPid, "Doc_Cam", "add"), gOtherEvents.Events()[0]);

    // Without a callback the lists still follow the cameras.
    ASSERT_EQ(0, MorvCamera_RegCallBackCameraChange(nullptr));
    m_bed.AddCamera("video4", "/dev/video4");
    ASSERT_TRUE(WaitForDevCount(3));
    GiveTheHotplugThreadTime();
    EXPECT_EQ(1u, gEvents.Events().size());
    EXPECT_EQ(1u, gOtherEvents.Events().size());
}

TEST_F(CameraInterface, UnInitEndsTheHotplugThreadWhereverItWaits)
{
    // Held before its first pass.
    ASSERT_EQ(0, MorvCamera_Init());
    EXPECT_EQ(1, ThreadCount(kHotplugThread));
    EXPECT_EQ(0, MorvCamera_UnInit());
    EXPECT_EQ(0, ThreadCount(kHotplugThread));

    // Blocked in select() after the first pass.
    StartAndRegister();
    m_bed.AddCamera("video0", "/dev/video0");
    ASSERT_TRUE(gEvents.WaitFor(1));
    EXPECT_EQ(1, ThreadCount(kHotplugThread));
    EXPECT_EQ(0, MorvCamera_UnInit());
    EXPECT_EQ(0, ThreadCount(kHotplugThread));
    EXPECT_EQ(-14, MorvCamera_UnInit());
    EXPECT_EQ(nullptr, cameraManager);
    EXPECT_EQ(nullptr, imageServer);
}

TEST_F(CameraInterface, InitAgainAfterUnInitStartsCamIdsAtZero)
{
    m_bed.AddCamera("video0", "/dev/video0");
    ASSERT_EQ(0, MorvCamera_Init());
    ASSERT_EQ(0, MorvCamera_RegCallBackCameraChange(OnCameraChange));
    ASSERT_TRUE(gEvents.WaitFor(1));
    CCameraDevManager* first = cameraManager;
    EXPECT_EQ(-15, MorvCamera_Init());
    EXPECT_EQ(first, cameraManager) << "a second Init keeps the first manager";
    m_bed.AddCamera("video2", "/dev/video2");
    ASSERT_TRUE(gEvents.WaitFor(2)) << "and its hot-plug thread";

    EXPECT_EQ(0, MorvCamera_UnInit());
    gEvents.Clear();
    ASSERT_EQ(0, MorvCamera_Init());
    ASSERT_EQ(0, MorvCamera_RegCallBackCameraChange(OnCameraChange));
    ASSERT_TRUE(gEvents.WaitFor(2));
    const std::vector<std::string> expected = {
        EventText(0, kVid, kPid, "Doc_Cam", "add"),
        EventText(1, kVid, kPid, "Doc_Cam", "add"),
    };
    EXPECT_EQ(expected, gEvents.Events());
}

TEST_F(CameraInterface, OpenAndCloseResultsWithoutAStreamingDevice)
{
    // camId 0: its node is a plain file, readable and writable, but no V4L2
    // device; camId 1: its node does not exist.
    std::string plain = m_bed.AddCamera("video0", m_bed.MakeNode("video0", 0600));
    m_bed.AddCamera("video2", "/dev/video2");
    ASSERT_EQ(0, MorvCamera_Init());
    ASSERT_EQ(0, MorvCamera_RegCallBackCameraChange(OnCameraChange));
    ASSERT_TRUE(gEvents.WaitFor(2));

    EXPECT_EQ(-16, MorvCamera_Open(7)) << "unknown camId";
    EXPECT_EQ(-32, MorvCamera_Close(0)) << "never opened";
    EXPECT_EQ(-34, MorvCamera_Open(0));
    EXPECT_EQ(-34, MorvCamera_Open(0)) << "a failed open leaves the camera online and closed";
    EXPECT_EQ(-16, MorvCamera_Open(1));
    EXPECT_EQ(-32, MorvCamera_Close(0));
    EXPECT_EQ(nullptr, MorvCamera_GetWorkDevList());
    EXPECT_EQ(nullptr, MorvCamera_GetResolutionList(0));
    EXPECT_EQ(-32, MorvCamera_GetCurResolutionNo(0));
    EXPECT_EQ(-32, MorvCamera_SetCurResolutionNo(0, 0));
    EXPECT_EQ(-32, MorvCamera_StartCapture(0, nullptr));
    EXPECT_EQ(-32, MorvCamera_StopCapture(0));
    EXPECT_EQ(2, MorvCamera_GetDevCount());

    // Photograph calls need an open camera, and say so before looking at arguments.
    unsigned char px[6] = {};
    EXPECT_EQ(-14, MorvCamera_SetImageJPGQuality(500));
    EXPECT_EQ(-14, MorvCamera_SetImageColorStyle(0));
    EXPECT_EQ(-14, MorvCamera_SetAutoCrop(0));
    EXPECT_EQ(-14, MorvCamera_SetImageRotateMode(0));
    EXPECT_EQ(-14, MorvCamera_YuYv422toRGB24(px, px, 6, 2, 1));
    EXPECT_EQ(-14, MorvCamera_SaveVideoData(px, 2, 1, 0, nullptr));
    EXPECT_EQ(-14, MorvCamera_SaveRGB888Image(nullptr, 2, 1, 0x31, "/tmp/x.jpg"));
    // The file conversions need no camera: they reach the image server, which
    // refuses the missing paths itself.
    EXPECT_EQ(-1, MorvCamera_ConvertImagetoImage(nullptr, nullptr));
    EXPECT_EQ(-1, MorvCamera_AddImageFiletoMultiFile(nullptr));
    EXPECT_EQ(-1, MorvCamera_CombineMultiFile(nullptr));

    // Unplugged while closed: no trace.
    m_bed.Unplug(plain);
    ASSERT_TRUE(gEvents.WaitFor(3));
    EXPECT_EQ(-16, MorvCamera_Open(0));
}

// Root passes every access check, so the unprivileged case runs in a child
// that gives up root before it makes its own testbed.
TEST(CameraInterfaceUnprivileged, NodeNotReadableAndWritableGivesMinus19AndStaysOnline)
{
    pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(100);
        }
        int code = 0;
        {
            Testbed bed;
            gEvents.Clear();
            if (MorvCamera_Init() != 0 || MorvCamera_RegCallBackCameraChange(OnCameraChange) != 0) {
                _exit(101);
            }
            bed.AddCamera("video0", bed.MakeNode("video0", 0444));
            if (!gEvents.WaitFor(1)) {
                code = 102;
            } else if (int ret = MorvCamera_Open(0); ret != -19) {
                code = 110 - ret; // tells which code came instead
            } else if (MorvCamera_Open(0) != -19 || MorvCamera_GetDevCount() != 1 ||
                       MorvCamera_Close(0) != -32) {
                code = 104;
            }
            MorvCamera_UnInit();
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(100, WEXITSTATUS(status)) << "could not give up root";
    EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST_F(CameraInterface, UdevThatCannotBeSetUpFailsInitWithItsOwnCode)
{
    // The descriptor limit is the process's, and umockdev's worker thread
    // needs descriptors too; the child has no such thread.
    pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        // Detach from the test bed: its worker thread lives in the parent,
        // and a connection from a process at its descriptor limit can fail
        // on either side. The real netlink socket fails the same way here.
        unsetenv("UMOCKDEV_DIR");
        // Leave room for the two wake-up descriptors only: the udev
        // monitor's socket cannot be made.
        int probe = open("/dev/null", O_RDONLY);
        close(probe);
        rlimit low{};
        getrlimit(RLIMIT_NOFILE, &low);
        low.rlim_cur = static_cast<rlim_t>(probe) + 2;
        if (probe < 0 || setrlimit(RLIMIT_NOFILE, &low) != 0) {
            _exit(100);
        }
        int ret = MorvCamera_Init();
        if (ret != -40) {
            _exit(110 - ret); // tells which code came instead
        }
        _exit(ThreadCount(kHotplugThread) == 0 && cameraManager == nullptr && MorvCamera_GetDevCount() == -15
                  ? 0
                  : 101);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(0, MorvCamera_Init()) << "and it works once udev can be set up";
}

} // namespace
