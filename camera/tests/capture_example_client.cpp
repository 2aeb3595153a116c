// Example client of the installed camera library: loads it from its install
// path, waits for a camera's "add" event, opens it, streams a number of frames,
// prints their sizes and closes it.
//
//   capture_example_client [frames] [resolution-number]
//
// With the simulated camera (from the build folder, after installing the
// staged tree with ctest -R stage_install or cmake --install):
//   testsupport/simcam/with-simulated-camera.sh --camera 3a5c:0101:Doc_Cam --
//   camera/tests/capture_example_client 10 1      (one command line)
//
// Exit status 0 when every frame arrived, 1 otherwise.
#include <cjson/cJSON.h>
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "solvane_paths.h"

namespace {

// Signatures the library calls back with: a JSON text describing a camera change, and a frame's
// bytes with its byte size and pixel dimensions.
typedef void (*CameraChangeCallBack)(char* json);
typedef int (*CaptureCallBack)(void* data, int size, int width, int height);

// Entry points looked up by name with dlsym at run time, so the client links against no camera
// library; Resolve in main fills each one before any call.
struct CameraApi
{
    int (*Init)();
    int (*UnInit)();
    int (*RegCallBackCameraChange)(CameraChangeCallBack);
    int (*Open)(int);
    int (*Close)(int);
    char* (*GetResolutionList)(int);
    int (*GetCurResolutionNo)(int);
    int (*SetCurResolutionNo)(int, int);
    int (*StartCapture)(int, CaptureCallBack);
    int (*StopCapture)(int);
};

// State shared between the library's callbacks and main, all guarded by gLock; gChanged is
// notified when gCamId or gFrames changes so main's timed waits recheck their condition.
std::mutex gLock;
std::condition_variable gChanged;
int gCamId = -1;
int gWanted = 10;
int gFrames = 0;

void OnCameraChange(char* json)
{
    if (json == nullptr) {
        return;
    }
    cJSON* root = cJSON_Parse(json);
    printf("event: %s\n", json);
    // The text is freed here after parsing and printing, so this callback treats the event string
    // as handed over to it.
    free(json);
    if (root == nullptr) {
        return;
    }
    const cJSON* action = cJSON_GetObjectItemCaseSensitive(root, "action");
    const cJSON* index = cJSON_GetObjectItemCaseSensitive(root, "index");
    // Only an "add" event with a numeric index selects a camera, and only the first one; other
    // events are printed and ignored.
    if (cJSON_IsString(action) && strcmp(action->valuestring, "add") == 0 && cJSON_IsNumber(index)) {
        std::lock_guard<std::mutex> hold(gLock);
        if (gCamId < 0) {
            gCamId = index->valueint;
            gChanged.notify_all();
        }
    }
    cJSON_Delete(root);
}

int OnFrame(void* data, int size, int width, int height)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // A JPEG stream begins with the bytes FF D8; the size test keeps both reads inside the buffer.
    bool jpeg = size >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8;
    std::lock_guard<std::mutex> hold(gLock);
    // Frames beyond the wanted count still get 0 back but are neither counted nor printed, so
    // gFrames stops at gWanted.
    if (gFrames < gWanted) {
        ++gFrames;
        printf("frame %d: %d bytes, %dx%d%s\n", gFrames, size, width, height, jpeg ? ", JPEG" : ", not JPEG");
        gChanged.notify_all();
    }
    return 0;
}

// Looks up a symbol and casts it to the pointer type of out, naming a missing symbol on stderr;
// returns whether it was found.
template <typename F> bool Resolve(void* lib, const char* name, F& out)
{
    out = reinterpret_cast<F>(dlsym(lib, name));
    if (out == nullptr) {
        fprintf(stderr, "missing %s\n", name);
    }
    return out != nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        gWanted = atoi(argv[1]);
    }
    // A missing resolution number selects 0; a frame count below 1, including a non-numeric
    // argument that atoi reads as 0, is raised to 1.
    int resNo = argc > 2 ? atoi(argv[2]) : 0;
    if (gWanted < 1) {
        gWanted = 1;
    }

    void* lib = dlopen(SOLVANE_CAMERA_LIBRARY_PATH, RTLD_NOW);
    if (lib == nullptr) {
        fprintf(stderr, "cannot load %s: %s\n", SOLVANE_CAMERA_LIBRARY_PATH, dlerror());
        return 1;
    }
    CameraApi api;
    // The && chain stops at the first missing symbol and leaves later members unset, which is why
    // main returns before any call when ok is false.
    bool ok = Resolve(lib, "MorvCamera_Init", api.Init) && Resolve(lib, "MorvCamera_UnInit", api.UnInit) &&
              Resolve(lib, "MorvCamera_RegCallBackCameraChange", api.RegCallBackCameraChange) &&
              Resolve(lib, "MorvCamera_Open", api.Open) && Resolve(lib, "MorvCamera_Close", api.Close) &&
              Resolve(lib, "MorvCamera_GetResolutionList", api.GetResolutionList) &&
              Resolve(lib, "MorvCamera_GetCurResolutionNo", api.GetCurResolutionNo) &&
              Resolve(lib, "MorvCamera_SetCurResolutionNo", api.SetCurResolutionNo) &&
              Resolve(lib, "MorvCamera_StartCapture", api.StartCapture) &&
              Resolve(lib, "MorvCamera_StopCapture", api.StopCapture);
    if (!ok) {
        dlclose(lib);
        return 1;
    }

    int status = 1;
    printf("init: %d\n", api.Init());
    api.RegCallBackCameraChange(OnCameraChange);
    int camId;
    {
        std::unique_lock<std::mutex> hold(gLock);
        // The predicate also covers an add event that came before this wait began; after 10
        // seconds without one, gCamId is still -1.
        gChanged.wait_for(hold, std::chrono::seconds(10), [] { return gCamId >= 0; });
        camId = gCamId;
    }
    if (camId < 0) {
        fprintf(stderr, "no camera was added within 10 s\n");
    } else {
        int r = api.Open(camId);
        printf("open camera %d: %d\n", camId, r);
        if (r == 0) {
            char* list = api.GetResolutionList(camId);
            printf("resolutions: %s\n", list ? list : "(none)");
            free(list);
            printf("current resolution: %d\n", api.GetCurResolutionNo(camId));
            printf("set resolution %d: %d\n", resNo, api.SetCurResolutionNo(camId, resNo));
            r = api.StartCapture(camId, OnFrame);
            printf("start capture: %d\n", r);
            if (r == 0) {
                std::unique_lock<std::mutex> hold(gLock);
                // Allows five seconds plus one per wanted frame, so 10 frames wait at most 15
                // seconds; status becomes 0 only if the count was reached.
                gChanged.wait_for(hold, std::chrono::seconds(5 + gWanted), [] { return gFrames >= gWanted; });
                status = gFrames >= gWanted ? 0 : 1;
            }
            // Stop and close run whenever Open succeeded, even when StartCapture failed.
            printf("stop capture: %d\n", api.StopCapture(camId));
            printf("close: %d\n", api.Close(camId));
        }
    }
    printf("uninit: %d\n", api.UnInit());
    dlclose(lib);
    printf("%d of %d frames\n", gFrames, gWanted);
    return status;
}
