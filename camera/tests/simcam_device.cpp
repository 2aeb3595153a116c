/*
 * Helpers for tests on the simulated camera: they send it commands, query its state for one fixed
 * device path, and look up a resolution number in the list a CameraCapture reports. A refused
 * command aborts the process, so no test carries on against a simulator in the wrong state.
 */
#include "simcam_device.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>

#include "simcam.h"

namespace simcamtest {

const char* DevicePath()
{
    return "/dev/video0";
}

bool Loaded()
{
    // A negative answer for "present" means the simulator is not loaded.
    return simcam_get(nullptr, "present") >= 0;
}

void Command(const char* commands)
{
    if (simcam_ctl(commands) != 0) {
        fprintf(stderr, "simcam refused \"%s\"\n", commands);
        abort();
    }
}

long long Query(const char* key)
{
    return simcam_get(DevicePath(), key);
}

// Returns the res-no of the first entry whose res-w and res-h match, or -1 when no list text comes
// back or no entry matches.
int FindResolution(CameraCapture& cap, int width, int height)
{
    char* text = cap.GetCameraResList();
    if (text == nullptr) {
        return -1;
    }
    int found = -1;
    cJSON* list = cJSON_Parse(text);
    free(text);
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, list)
    {
        const cJSON* w = cJSON_GetObjectItemCaseSensitive(item, "res-w");
        const cJSON* h = cJSON_GetObjectItemCaseSensitive(item, "res-h");
        const cJSON* no = cJSON_GetObjectItemCaseSensitive(item, "res-no");
        if (cJSON_IsNumber(w) && cJSON_IsNumber(h) && cJSON_IsNumber(no) && w->valueint == width &&
            h->valueint == height) {
            found = no->valueint;
            break;
        }
    }
    cJSON_Delete(list);
    return found;
}

} // namespace simcamtest
