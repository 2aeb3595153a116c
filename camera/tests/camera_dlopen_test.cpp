// The installed library as the program uses it: loaded from its install path,
// the interface found by name, and unloaded right after MorvCamera_UnInit
// with no thread of it left behind. Runs under libumockdev-preload.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "solvane_paths.h"
#include "udevtestbed.h"

using namespace camtest;

namespace {

// The names the test looks up one by one with dlsym; the count check below keeps this table at 25
// entries, so adding a name to the table means raising that expected count too.
const char* const kFunctions[] = {
    "MorvCamera_GetVersion",
    "MorvCamera_Init",
    "MorvCamera_UnInit",
    "MorvCamera_GetDevCount",
    "MorvCamera_GetOnLineDevList",
    "MorvCamera_GetWorkDevList",
    "MorvCamera_Open",
    "MorvCamera_Close",
    "MorvCamera_GetResolutionList",
    "MorvCamera_GetCurResolutionNo",
    "MorvCamera_SetCurResolutionNo",
    "MorvCamera_SetImageColorStyle",
    "MorvCamera_SetImageJPGQuality",
    "MorvCamera_SetAutoCrop",
    "MorvCamera_SetImageRotateMode",
    "MorvCamera_YuYv422toRGB24",
    "MorvCamera_SaveVideoData",
    "MorvCamera_SaveRGB888Image",
    "MorvCamera_ConvertImagetoImage",
    "MorvCamera_CombineMultiFile",
    "MorvCamera_AddImageFiletoMultiFile",
    "MorvCamera_GetRefusedPage",
    "MorvCamera_StartCapture",
    "MorvCamera_StopCapture",
    "MorvCamera_RegCallBackCameraChange",
};

// Global because a plain function pointer passed through the C interface carries no context, so
// the callback can only reach a recorder through shared state; each round clears it before
// loading.
EventRecorder gEvents;

void OnCameraChange(char* json)
{
    gEvents.Record(json);
}

// Casts whatever dlsym returns to the function pointer type T; a missing symbol yields a null
// pointer, which the caller checks before any call is made.
template <typename T> T Resolve(void* lib, const char* name)
{
    return reinterpret_cast<T>(dlsym(lib, name));
}

TEST(CameraLibraryLoading, ExportsExactlyTheInterface)
{
    // RTLD_NOW resolves every undefined symbol at load time, so a library with an unresolved
    // reference fails here rather than at its first call.
    void* lib = dlopen(SOLVANE_CAMERA_LIBRARY_PATH, RTLD_NOW);
    ASSERT_NE(nullptr, lib) << dlerror();
    EXPECT_EQ(25u, sizeof(kFunctions) / sizeof(kFunctions[0]));
    for (const char* name : kFunctions) {
        EXPECT_NE(nullptr, dlsym(lib, name)) << name;
    }
    EXPECT_NE(nullptr, dlsym(lib, "cameraManager"));
    EXPECT_NE(nullptr, dlsym(lib, "imageServer"));
    // Inner classes stay inside.
    EXPECT_EQ(nullptr, dlsym(lib, "_ZN17CCameraDevManager10OpenCameraEi"));
    EXPECT_EQ(nullptr, dlsym(lib, "cameraIDlist"));
    dlclose(lib);
}

TEST(CameraLibraryLoading, UnloadRightAfterUnInitLeavesNoThread)
{
    Testbed bed;
    bed.AddCamera("video0", "/dev/video0");

    // A second round shows that loading again after a full unload also starts cleanly, with a
    // fresh hot-plug thread and the camera reported again as index 0.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        gEvents.Clear();
        void* lib = dlopen(SOLVANE_CAMERA_LIBRARY_PATH, RTLD_NOW);
        ASSERT_NE(nullptr, lib) << dlerror();
        auto init = Resolve<int (*)()>(lib, "MorvCamera_Init");
        auto uninit = Resolve<int (*)()>(lib, "MorvCamera_UnInit");
        auto reg = Resolve<int (*)(void (*)(char*))>(lib, "MorvCamera_RegCallBackCameraChange");
        ASSERT_TRUE(init && uninit && reg);

        ASSERT_EQ(0, init());
        ASSERT_EQ(0, reg(OnCameraChange));
        // Waiting for the first event ensures the hot-plug thread is running before the thread
        // count is taken.
        ASSERT_TRUE(gEvents.WaitFor(1));
        EXPECT_EQ(1, ThreadCount(kHotplugThread));
        EXPECT_EQ(EventText(0, kVid, kPid, "Doc_Cam", "add"), gEvents.Events()[0]);
        EXPECT_EQ(0, uninit());
        EXPECT_EQ(0, dlclose(lib));

        // Checked only after dlclose: a thread still running code from the unloaded library would
        // show up here.
        EXPECT_EQ(0, ThreadCount(kHotplugThread));
        // RTLD_NOLOAD returns a handle only if the library is still resident, so null shows that
        // the unload really happened.
        EXPECT_EQ(nullptr, dlopen(SOLVANE_CAMERA_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD))
            << "the library stayed loaded";
    }
}

} // namespace
