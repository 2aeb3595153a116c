// A small stand-in of the camera library's C interface for the program's
// tests: it records every call, answers what the test configures, and lets
// the test send hot-plug events and frames through the registered callbacks.
// Built twice: complete, and without MorvCamera_StopCapture.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "solvane_version.h"

namespace {
typedef void (*CameraChangeCallBack)(char* json);
typedef int (*CaptureCallBack)(void* data, int size, int width, int height);

std::mutex g_mutex;
std::string g_log;
std::map<std::string, int> g_results;
std::map<std::string, std::deque<int>> g_once; // results for the next calls only, in turn
std::string g_resList = "[{\"res-no\":0,\"res-w\":1280,\"res-h\":720},"
                        "{\"res-no\":1,\"res-w\":640,\"res-h\":480}]";
bool g_hasResList = true;
int g_resCount = 2;
int g_curResNo = 0;
CameraChangeCallBack g_changeCb = nullptr;
CaptureCallBack g_captureCb = nullptr;
std::vector<std::string> g_queued;   // files of the next multi-page document
std::vector<std::string> g_combined; // files of the last multi-page document asked for
// While set, a save waits in the call until it is cleared (a slow photograph).
bool g_holdSaves = false;
std::condition_variable g_savesReleased;

void Log(const std::string& call)
{
    std::lock_guard<std::mutex> hold(g_mutex);
    g_log += call + ";";
}

int Result(const char* fn, int fallback)
{
    std::lock_guard<std::mutex> hold(g_mutex);
    auto once = g_once.find(fn);
    if (once != g_once.end() && !once->second.empty()) {
        const int r = once->second.front();
        once->second.pop_front();
        return r;
    }
    auto it = g_results.find(fn);
    return it == g_results.end() ? fallback : it->second;
}

bool CopyStream(FILE* in, FILE* out)
{
    char block[8192];
    size_t n;
    while ((n = fread(block, 1, sizeof block, in)) > 0) {
        if (fwrite(block, 1, n, out) != n)
            return false;
    }
    return !ferror(in);
}

// The writing calls: their configured result (0 by default); on 0 the file
// is written, unless "nowrite:<fn>" is set, which answers 0 and writes nothing.
// A file that cannot be created answers -216, as the file manager would.
int Answer(const char* fn, const char* path, const std::function<bool(FILE*)>& write)
{
    const int r = Result(fn, 0);
    if (r != 0 || Result((std::string("nowrite:") + fn).c_str(), 0) != 0)
        return r;
    FILE* f = fopen(path, "wb");
    if (f == nullptr)
        return -216;
    const bool ok = write(f);
    if (fclose(f) != 0 || !ok) {
        unlink(path);
        return -216;
    }
    return 0;
}
} // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

// ---- controls for the tests ----
EXPORT const char* FakeCamera_Log()
{
    static std::string copy;
    std::lock_guard<std::mutex> hold(g_mutex);
    copy = g_log;
    return copy.c_str();
}
EXPORT void FakeCamera_Reset()
{
    std::lock_guard<std::mutex> hold(g_mutex);
    g_log.clear();
    g_results.clear();
    g_once.clear();
    g_resList = "[{\"res-no\":0,\"res-w\":1280,\"res-h\":720},{\"res-no\":1,\"res-w\":640,\"res-h\":480}]";
    g_hasResList = true;
    g_resCount = 2;
    g_curResNo = 0;
    g_queued.clear();
    g_combined.clear();
    g_holdSaves = false;
    g_savesReleased.notify_all();
}
// Sets the result of one function by name (e.g. "Open"); -1000 clears it.
EXPORT void FakeCamera_SetResult(const char* fn, int value)
{
    std::lock_guard<std::mutex> hold(g_mutex);
    if (value == -1000)
        g_results.erase(fn);
    else
        g_results[fn] = value;
}
// Sets the result of the next call of one function only; called again, of
// the call after that, and so on.
EXPORT void FakeCamera_FailOnce(const char* fn, int value)
{
    std::lock_guard<std::mutex> hold(g_mutex);
    g_once[fn].push_back(value);
}
// 1: every save from now on waits inside the call; 0 lets them all go.
EXPORT void FakeCamera_HoldSaves(int hold)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    g_holdSaves = hold != 0;
    if (!g_holdSaves)
        g_savesReleased.notify_all();
}
EXPORT void FakeCamera_SetResolutionList(const char* json, int count, int current)
{
    std::lock_guard<std::mutex> hold(g_mutex);
    g_hasResList = json != nullptr;
    g_resList = json ? json : "";
    g_resCount = count;
    g_curResNo = current;
}
EXPORT int FakeCamera_CurrentResolution()
{
    std::lock_guard<std::mutex> hold(g_mutex);
    return g_curResNo;
}
// Sends one hot-plug text on a thread of its own, as the library's hot-plug
// thread would, and waits for the callback to return. NULL sends NULL.
EXPORT void FakeCamera_Hotplug(const char* json)
{
    CameraChangeCallBack cb = g_changeCb;
    if (cb == nullptr)
        return;
    char* text = json ? strdup(json) : nullptr;
    std::thread([cb, text] { cb(text); }).join();
}
EXPORT int FakeCamera_HasCaptureCallback()
{
    return g_captureCb != nullptr;
}
// Delivers one frame to the capture callback from a thread of its own.
EXPORT int FakeCamera_Frame(const void* data, int size, int width, int height)
{
    CaptureCallBack cb = g_captureCb;
    if (cb == nullptr)
        return -1;
    // The library's frame lives in its own buffer and is valid during the call only.
    void* copy = malloc(size > 0 ? static_cast<size_t>(size) : 1);
    if (size > 0)
        memcpy(copy, data, static_cast<size_t>(size));
    int r = 0;
    std::thread([&] { r = cb(copy, size, width, height); }).join();
    memset(copy, 0xEE, size > 0 ? static_cast<size_t>(size) : 1);
    free(copy);
    return r;
}

// ---- the camera library's C interface ----
EXPORT void MorvCamera_GetVersion(char* buf, int len)
{
    if (buf && len > 0) {
        strncpy(buf, SOLVANE_VERSION, static_cast<size_t>(len) - 1);
        buf[len - 1] = '\0';
    }
}
EXPORT int MorvCamera_Init()
{
    Log("Init");
    return Result("Init", 0);
}
EXPORT int MorvCamera_UnInit()
{
    Log("UnInit");
    g_changeCb = nullptr;
    g_captureCb = nullptr;
    return Result("UnInit", 0);
}
EXPORT int MorvCamera_GetDevCount()
{
    Log("GetDevCount");
    return 0;
}
EXPORT char* MorvCamera_GetOnLineDevList()
{
    Log("GetOnLineDevList");
    return nullptr;
}
EXPORT char* MorvCamera_GetWorkDevList()
{
    Log("GetWorkDevList");
    return nullptr;
}
EXPORT int MorvCamera_Open(int camId)
{
    Log("Open(" + std::to_string(camId) + ")");
    return Result("Open", 0);
}
EXPORT int MorvCamera_Close(int camId)
{
    Log("Close(" + std::to_string(camId) + ")");
    g_captureCb = nullptr;
    return Result("Close", 0);
}
EXPORT char* MorvCamera_GetResolutionList(int camId)
{
    Log("GetResolutionList(" + std::to_string(camId) + ")");
    std::lock_guard<std::mutex> hold(g_mutex);
    return g_hasResList ? strdup(g_resList.c_str()) : nullptr;
}
EXPORT int MorvCamera_GetCurResolutionNo(int camId)
{
    Log("GetCurResolutionNo(" + std::to_string(camId) + ")");
    std::lock_guard<std::mutex> hold(g_mutex);
    return g_curResNo;
}
EXPORT int MorvCamera_SetCurResolutionNo(int camId, int resNo)
{
    Log("SetCurResolutionNo(" + std::to_string(camId) + "," + std::to_string(resNo) + ")");
    const int forced = Result("SetCurResolutionNo", 1); // 1: none set
    if (forced != 1)
        return forced;
    std::lock_guard<std::mutex> hold(g_mutex);
    if (resNo < 0 || resNo >= g_resCount)
        return -37;
    g_curResNo = resNo;
    return 0;
}
EXPORT int MorvCamera_SetImageColorStyle(int style)
{
    Log("SetImageColorStyle(" + std::to_string(style) + ")");
    return 0;
}
EXPORT int MorvCamera_SetImageJPGQuality(int quality)
{
    Log("SetImageJPGQuality(" + std::to_string(quality) + ")");
    return 0;
}
EXPORT int MorvCamera_SetAutoCrop(int mode)
{
    Log("SetAutoCrop(" + std::to_string(mode) + ")");
    return 0;
}
EXPORT int MorvCamera_SetImageRotateMode(int mode)
{
    Log("SetImageRotateMode(" + std::to_string(mode) + ")");
    return 0;
}
EXPORT int MorvCamera_YuYv422toRGB24(unsigned char*, unsigned char*, unsigned int, unsigned int, unsigned int)
{
    Log("YuYv422toRGB24");
    return -1;
}
EXPORT int MorvCamera_SaveVideoData(void* data, int w, int h, int fmt, const char* path)
{
    Log("SaveVideoData(" + std::to_string(w) + "," + std::to_string(h) + "," + std::to_string(fmt) + "," +
        (path ? path : "null") + ")");
    if (data == nullptr || path == nullptr)
        return -1;
    {
        std::unique_lock<std::mutex> guard(g_mutex);
        g_savesReleased.wait(guard, [] { return !g_holdSaves; });
    }
    // The frame as handed over, from its start to its end-of-image marker.
    const unsigned char* p = static_cast<const unsigned char*>(data);
    size_t n = 2;
    while (!(p[n - 2] == 0xFF && p[n - 1] == 0xD9))
        ++n;
    return Answer("SaveVideoData", path, [&](FILE* f) { return fwrite(p, 1, n, f) == n; });
}
EXPORT int MorvCamera_SaveRGB888Image(char*, int, int, int, const char*)
{
    Log("SaveRGB888Image");
    return -1;
}
EXPORT int MorvCamera_ConvertImagetoImage(const char* src, const char* dst)
{
    Log(std::string("ConvertImagetoImage(") + (src ? src : "null") + "," + (dst ? dst : "null") + ")");
    FILE* in = src ? fopen(src, "rb") : nullptr;
    if (in == nullptr || dst == nullptr) {
        if (in)
            fclose(in);
        return -1;
    }
    const int r = Answer("ConvertImagetoImage", dst, [&](FILE* out) { return CopyStream(in, out); });
    fclose(in);
    return r;
}
EXPORT int MorvCamera_CombineMultiFile(const char* path)
{
    Log(std::string("CombineMultiFile(") + (path ? path : "null") + ")");
    std::vector<std::string> queued;
    {
        std::lock_guard<std::mutex> hold(g_mutex);
        queued.swap(g_queued);
        g_combined = queued;
    }
    if (path == nullptr || queued.empty())
        return -1;
    // The document lists its pages, one source file a line.
    return Answer("CombineMultiFile", path, [&](FILE* f) {
        for (const std::string& page : queued)
            fprintf(f, "%s\n", page.c_str());
        return true;
    });
}
// The page set as its result ("GetRefusedPage", 1 for the first queued) of
// the last document asked for, its path copied; 0 by default.
EXPORT int MorvCamera_GetRefusedPage(char* path, int len)
{
    Log("GetRefusedPage");
    const int page = Result("GetRefusedPage", 0);
    std::lock_guard<std::mutex> hold(g_mutex);
    const std::string file =
        page >= 1 && page <= static_cast<int>(g_combined.size()) ? g_combined[page - 1] : std::string();
    if (path != nullptr && len > 0)
        snprintf(path, static_cast<size_t>(len), "%s", file.c_str());
    return page;
}
EXPORT int MorvCamera_AddImageFiletoMultiFile(const char* path)
{
    Log(std::string("AddImageFiletoMultiFile(") + (path ? path : "null") + ")");
    if (path == nullptr || access(path, R_OK) != 0)
        return -1;
    const int r = Result("AddImageFiletoMultiFile", 0);
    if (r == 0) {
        std::lock_guard<std::mutex> hold(g_mutex);
        g_queued.push_back(path);
    }
    return r;
}
EXPORT int MorvCamera_StartCapture(int camId, CaptureCallBack cb)
{
    Log("StartCapture(" + std::to_string(camId) + ")");
    const int r = Result("StartCapture", 0);
    if (r == 0)
        g_captureCb = cb;
    return r;
}
#ifndef FAKECAMERA_WITHOUT_STOPCAPTURE
EXPORT int MorvCamera_StopCapture(int camId)
{
    Log("StopCapture(" + std::to_string(camId) + ")");
    g_captureCb = nullptr;
    return 0;
}
#endif
EXPORT int MorvCamera_RegCallBackCameraChange(CameraChangeCallBack cb)
{
    Log("RegCallBackCameraChange");
    g_changeCb = cb;
    return Result("RegCallBackCameraChange", 0);
}
