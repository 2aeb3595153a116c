// The installed camera library streaming through its C interface, as the
// program drives it: a supported camera in a umockdev testbed whose node is
// the simulated camera (both preloads, simcam first), loaded from the install
// path, opened on its "add" event, sized, streamed, stopped and closed.
#include <cjson/cJSON.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "simcam.h"
#include "solvane_paths.h"
#include "udevtestbed.h"

using namespace camtest;

namespace {

// Same shapes as the library's callback types, declared here because the library is reached only
// through dlopen.
typedef void (*CameraChangeCallBack)(char*);
typedef int (*CaptureCallBack)(void*, int, int, int);

struct Api
{
    // Handle from dlopen; TearDown unloads the library and calls UnInit only when it is set.
    void* lib = nullptr;
    int (*Init)() = nullptr;
    int (*UnInit)() = nullptr;
    int (*RegCallBackCameraChange)(CameraChangeCallBack) = nullptr;
    int (*Open)(int) = nullptr;
    int (*Close)(int) = nullptr;
    char* (*GetResolutionList)(int) = nullptr;
    int (*GetCurResolutionNo)(int) = nullptr;
    int (*SetCurResolutionNo)(int, int) = nullptr;
    int (*StartCapture)(int, CaptureCallBack) = nullptr;
    int (*StopCapture)(int) = nullptr;

    // A failed ASSERT returns from Get alone, not from Load, but the test is already marked as
    // failed.
    template <typename F> void Get(const char* name, F& out)
    {
        out = reinterpret_cast<F>(dlsym(lib, name));
        ASSERT_NE(nullptr, out) << name;
    }
    void Load()
    {
        // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than
        // in the middle of a test.
        lib = dlopen(SOLVANE_CAMERA_LIBRARY_PATH, RTLD_NOW);
        ASSERT_NE(nullptr, lib) << dlerror();
        Get("MorvCamera_Init", Init);
        Get("MorvCamera_UnInit", UnInit);
        Get("MorvCamera_RegCallBackCameraChange", RegCallBackCameraChange);
        Get("MorvCamera_Open", Open);
        Get("MorvCamera_Close", Close);
        Get("MorvCamera_GetResolutionList", GetResolutionList);
        Get("MorvCamera_GetCurResolutionNo", GetCurResolutionNo);
        Get("MorvCamera_SetCurResolutionNo", SetCurResolutionNo);
        Get("MorvCamera_StartCapture", StartCapture);
        Get("MorvCamera_StopCapture", StopCapture);
    }
};

// Written by the library's capture thread through OnFrame and read by the test thread, always
// under lock.
struct Frames
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<int, int>> sizes; // width, height
    std::vector<int> bytes;
    // Stays true only while every frame seen begins with the JPEG marker.
    bool allJpeg = true;

    bool WaitFor(size_t n)
    {
        std::unique_lock<std::mutex> hold(lock);
        // Waits up to ten seconds until n frames have arrived in total, counted from the start of
        // the test rather than from this call.
        return changed.wait_for(hold, std::chrono::seconds(10), [&] { return sizes.size() >= n; });
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return sizes.size();
    }
};

EventRecorder gEvents;
// The capture callback has no user pointer, so it reaches the fixture's Frames through this
// global; SetUp sets it and TearDown clears it.
Frames* gFrames = nullptr;

void OnCameraChange(char* json)
{
    gEvents.Record(json);
}

int OnFrame(void* data, int size, int width, int height)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // FF D8 is the JPEG start-of-image marker.
    bool jpeg = size > 4 && p[0] == 0xFF && p[1] == 0xD8;
    std::lock_guard<std::mutex> hold(gFrames->lock);
    gFrames->sizes.emplace_back(width, height);
    gFrames->bytes.push_back(size);
    gFrames->allJpeg = gFrames->allJpeg && jpeg;
    gFrames->changed.notify_all();
    return 0;
}

std::string Take(char* text)
{
    // The library's texts are released here with free; a null text becomes "(null)" so that a
    // comparison shows it.
    std::string s = text ? text : "(null)";
    free(text);
    return s;
}

std::string ResEntry(int no, int w, int h)
{
    // One object as cJSON formats it when nested inside the resolution array, with two tabs before
    // each key.
    return "{\n\t\t\"res-no\":\t" + std::to_string(no) + ",\n\t\t\"res-w\":\t" + std::to_string(w) +
           ",\n\t\t\"res-h\":\t" + std::to_string(h) + "\n\t}";
}

class CaptureThroughInterface : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A negative answer means the simulated camera library is not loaded into the process.
        if (simcam_get(nullptr, "present") < 0) {
            FAIL() << "the simulated camera is not preloaded: run this test through ctest";
        }
        simcam_ctl("reset");
        gEvents.Clear();
        gFrames = &frames_;
        api_.Load();
        ASSERT_EQ(0, api_.Init());
        // The camera is added after Init, so the running hot-plug thread sees it appear as an
        // event.
        syspath_ = testbed_.AddCamera("video0", "/dev/video0");
        ASSERT_EQ(0, api_.RegCallBackCameraChange(OnCameraChange));
        ASSERT_TRUE(gEvents.WaitFor(1));
        // The first event must be the add, carrying camId 0.
        ASSERT_EQ(EventText(0, kVid, kPid, "Doc_Cam", "add"), gEvents.Events()[0]);
    }
    void TearDown() override
    {
        if (api_.lib != nullptr) {
            // UnInit joins the library's threads before dlclose unmaps their code.
            api_.UnInit();
            dlclose(api_.lib);
        }
        gFrames = nullptr;
        simcam_ctl("reset");
    }

    Testbed testbed_;
    std::string syspath_;
    Api api_;
    Frames frames_;
};

TEST_F(CaptureThroughInterface, OpenListSizeStreamStopAndClose)
{
    const int camId = 0;
    // Capture before Open is refused with -32.
    EXPECT_EQ(-32, api_.StartCapture(camId, OnFrame));
    ASSERT_EQ(0, api_.Open(camId));
    EXPECT_EQ("[" + ResEntry(0, 2592, 1944) + ", " + ResEntry(1, 1920, 1080) + ", " + ResEntry(2, 1280, 720) +
                  ", " + ResEntry(3, 640, 480) + "]",
              Take(api_.GetResolutionList(camId)));
    // The camera starts in its first format's first size, 640x480.
    EXPECT_EQ(3, api_.GetCurResolutionNo(camId));
    // Only numbers 0..3 exist for the four sizes, so 4 and -1 are refused with -37.
    EXPECT_EQ(-37, api_.SetCurResolutionNo(camId, 4));
    EXPECT_EQ(-37, api_.SetCurResolutionNo(camId, -1));
    ASSERT_EQ(0, api_.SetCurResolutionNo(camId, 1));
    EXPECT_EQ(1, api_.GetCurResolutionNo(camId));
    ASSERT_EQ(0, api_.StartCapture(camId, OnFrame));
    ASSERT_TRUE(frames_.WaitFor(3));
    EXPECT_EQ(0, api_.StopCapture(camId));
    size_t stopped = frames_.Count();
    // The count staying unchanged for 300 ms shows no frame was delivered after StopCapture
    // returned.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(stopped, frames_.Count()) << "a frame after StopCapture";
    {
        std::lock_guard<std::mutex> hold(frames_.lock);
        EXPECT_TRUE(frames_.allJpeg);
        for (size_t i = 0; i < frames_.sizes.size(); ++i) {
            EXPECT_EQ(1920, frames_.sizes[i].first);
            EXPECT_EQ(1080, frames_.sizes[i].second);
            // Each 1920x1080 JPEG must be at least 38,400 bytes.
            EXPECT_GE(frames_.bytes[i], 20 * 1920);
        }
    }
    EXPECT_EQ(0, api_.Close(camId));
    // open_files at 0 shows that Close released the device node.
    EXPECT_EQ(0, simcam_get(nullptr, "open_files"));
    // A second Close reports the camera as not open.
    EXPECT_EQ(-32, api_.Close(camId));
}

// The program's change of resolution: close, reopen, set before listing,
// start, then ask the number.
TEST_F(CaptureThroughInterface, ResolutionChangeByReopening)
{
    const int camId = 0;
    ASSERT_EQ(0, api_.Open(camId));
    ASSERT_EQ(0, api_.SetCurResolutionNo(camId, 3));
    ASSERT_EQ(0, api_.StartCapture(camId, OnFrame));
    ASSERT_TRUE(frames_.WaitFor(2));
    // Closed without StopCapture: closing also ends the stream.
    ASSERT_EQ(0, api_.Close(camId));
    size_t before = frames_.Count();
    ASSERT_EQ(0, api_.Open(camId));
    ASSERT_EQ(0, api_.SetCurResolutionNo(camId, 0));
    ASSERT_EQ(0, api_.StartCapture(camId, OnFrame));
    EXPECT_EQ(0, api_.GetCurResolutionNo(camId));
    ASSERT_TRUE(frames_.WaitFor(before + 2));
    std::lock_guard<std::mutex> hold(frames_.lock);
    // The first frame comes from the 640x480 stream (number 3) and the last from 2592x1944 (number
    // 0).
    EXPECT_EQ(640, frames_.sizes[0].first);
    EXPECT_EQ(2592, frames_.sizes.back().first);
    EXPECT_EQ(1944, frames_.sizes.back().second);
}

// Pulled out while streaming: the frames stop, the library reports "remove",
// and the program's close still returns promptly and releases the node.
TEST_F(CaptureThroughInterface, UnpluggedWhileStreaming)
{
    const int camId = 0;
    ASSERT_EQ(0, api_.Open(camId));
    ASSERT_EQ(0, api_.SetCurResolutionNo(camId, 3));
    ASSERT_EQ(0, api_.StartCapture(camId, OnFrame));
    ASSERT_TRUE(frames_.WaitFor(2));
    // The simulated device stops and the testbed removes its node, as a real unplug would.
    simcam_ctl("unplug");
    testbed_.Unplug(syspath_);
    ASSERT_TRUE(gEvents.WaitFor(2));
    EXPECT_EQ(EventText(0, kVid, kPid, "Doc_Cam", "remove"), gEvents.Events()[1]);
    size_t after = frames_.Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // One frame already in flight may still arrive after the removal.
    EXPECT_LE(frames_.Count(), after + 1);
    auto start = std::chrono::steady_clock::now();
    api_.Close(camId);
    // Close must return within 2.3 s even though the device is gone.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2300));
    EXPECT_EQ(0, simcam_get(nullptr, "open_files"));
    // mapped at 0 shows that every buffer mapping was released.
    EXPECT_EQ(0, simcam_get(nullptr, "mapped"));
}

} // namespace
