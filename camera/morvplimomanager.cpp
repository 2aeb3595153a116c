/*
 * Exposes the camera library as C functions over two process-wide objects. cameraManager is
 * created by MorvCamera_Init with its hot-plug thread running, and imageServer handles photographs
 * and file conversion. Every call except GetVersion takes gInterfaceLock first and then checks
 * that Init has run. Device calls go straight to the manager, photograph calls also need an open
 * camera, and file calls need only Init. UnInit deletes both objects, after which most calls fail
 * or return null until Init runs again.
 */
#include "morvplimomanager.h"

#include <cstring>
#include <mutex>
#include <string>

#include "cameradevmanager.h"
#include "cimageprocessserver.h"
#include "solvane_version.h"
#include "utf8cut.h"

// Both are null before Init and after UnInit; Init sets them together.
CCameraDevManager* cameraManager = nullptr;
CImageProcessServer* imageServer = nullptr;

namespace {

const char kVersion[] = SOLVANE_VERSION;

// Serialises every call that reaches the device manager or the image server:
// the task list has no lock of its own, and Open/Close from two threads would
// otherwise free a task another call is using. The library's own threads
// (hot-plug, capture) never take it, so callbacks run while a call waits.
std::mutex gInterfaceLock;

// The calls that only convert files need no camera: photographs taken before
// a camera went away must still be exportable. They use the quality last set.
int EnterFileCall()
{
    if (cameraManager == nullptr) {
        return MORV_CAM_NOT_INITIALISED;
    }
    // Init always creates the server, so this only rebuilds it when it is missing while a manager
    // exists.
    if (imageServer == nullptr) {
        imageServer = new CImageProcessServer();
    }
    return 0;
}

// The photograph calls work only while a camera is open; -14 comes before any
// argument is looked at.
int EnterImageCall()
{
    const int ret = EnterFileCall();
    if (ret != 0) {
        return ret;
    }
    // Any nonzero answer, such as -32 while nothing is open, becomes MORV_CAM_NO_CAMERA.
    return cameraManager->ValidCameraNo() != 0 ? MORV_CAM_NO_CAMERA : 0;
}

} // namespace

extern "C" {

void MorvCamera_GetVersion(char* buf, int len)
{
    if (buf == nullptr || len <= 0) {
        return;
    }
    // At most len bytes are copied; the terminating NUL is included only when len covers the whole
    // string and its NUL.
    size_t n = static_cast<size_t>(len) < sizeof(kVersion) ? static_cast<size_t>(len) : sizeof(kVersion);
    memcpy(buf, kVersion, n);
}

int MorvCamera_Init(void)
{
    std::lock_guard<std::mutex> hold(gInterfaceLock);
    // A second Init without UnInit is refused and leaves the running manager as it is.
    if (cameraManager != nullptr) {
        return MORV_CAM_NOT_INITIALISED;
    }
    auto* manager = new CCameraDevManager();
    // The manager is published only after its hot-plug thread has started. On failure it is
    // deleted and the global stays null, so a later Init can try again.
    int ret = manager->StartHotPlugThread();
    if (ret < 0) {
        delete manager;
        return ret;
    }
    cameraManager = manager;
    imageServer = new CImageProcessServer();
    return 0;
}

int MorvCamera_UnInit(void)
{
    std::lock_guard<std::mutex> hold(gInterfaceLock);
    if (cameraManager == nullptr) {
        // UnInit without Init reports no camera rather than not initialised.
        return MORV_CAM_NO_CAMERA;
    }
    // Joins the hot-plug thread and closes every camera before anything is freed.
    delete cameraManager;
    cameraManager = nullptr;
    delete imageServer;
    imageServer = nullptr;
    return 0;
}

int MorvCamera_GetDevCount(void)
{
    std::lock_guard<std::mutex> hold(gInterfaceLock);
    return cameraManager ? cameraManager->GetCameraDevCount() : MORV_CAM_NOT_INITIALISED;
}

char* MorvCamera_GetOnLineDevList(void)
{
    std::lock_guard<std::mutex> hold(gInterfaceLock);
    // Null also comes back when the manager has nothing to list; the test code releases these
    // texts with free.
    return cameraManager ? cameraManager->GetCamOnLineDevList() : nullptr;
}

char* MorvCamera_GetWorkDevList(void)
{
    std::lock_guard<std::mutex> hold(gInterfaceLock);
    return cameraManager ? cameraManager->GetCamWorkDevList() : nullptr;
}

int MorvCamera_Open(int camId)
{
    std::lock_guard<std::mutex> hold(gInterfaceLock);
    // Open and Close return the manager's codes unchanged, such as -16 for an unknown camId.
    return cameraManager ? cameraManager->OpenCamera(camId) : MORV_CAM_NOT_INITIALISED;
}

int MorvCamera_Close(int camId)
{
    std::lock_guard<std::mutex> hold(gInterfaceLock);
    return cameraManager ? cameraManager->CloseCamera(camId) : MORV_CAM_NOT_INITIALISED;
}

char* MorvCamera_GetResolutionList(int camId)
{
    std::lock_guard<std::mutex> hold(gInterfaceLock);
    return cameraManager ? cameraManager->GetCamResList(camId) : nullptr;
}

int MorvCamera_GetCurResolutionNo(int camId)
{
    std::lock_guard<std::mutex> hold(gInterfaceLock);
    return cameraManager ? cameraManager->GetCamCurResNo(camId) : MORV_CAM_NOT_INITIALISED;
}

int MorvCamera_SetCurResolutionNo(int camId, int resNo)
{
    std::lock_guard<std::mutex> hold(gInterfaceLock);
    return cameraManager ? cameraManager->SetCamCurResNo(camId, resNo) : MORV_CAM_NOT_INITIALISED;
}

int MorvCamera_SetImageColorStyle(int style)
{
    std::lock_guard<std::mutex> hold(gInterfaceLock);
    int ret = EnterImageCall();
    // The camera check comes before the style is looked at, so without an open camera even a bad
    // style gets the no-camera code.
    return ret != 0 ? ret : imageServer->SetImageColorStyle(style);
}

int MorvCamera_SetImageJPGQuality(int quality)
{
    std::lock_guard<std::mutex> hold(gInterfaceLock);
    int ret = EnterImageCall();
    return ret != 0 ? ret : imageServer->SetImageJPGQuality(quality);
}

int MorvCamera_SetAutoCrop(int mode)
{
    std::lock_guard<std::mutex> hold(gInterfaceLock);
    int ret = EnterImageCall();
    return ret != 0 ? ret : imageServer->SetAutoCrop(mode);
}

int MorvCamera_SetImageRotateMode(int mode)
{
    std::lock_guard<std::mutex> hold(gInterfaceLock);
    int ret = EnterImageCall();
    return ret != 0 ? ret : imageServer->SetImageRotateMode(mode);
}

int MorvCamera_YuYv422toRGB24(unsigned char* src, unsigned char* dst, unsigned int dstLen, unsigned int width,
                              unsigned int height)
{
    std::lock_guard<std::mutex> hold(gInterfaceLock);
    int ret = EnterImageCall();
    // The conversion needs no held image, yet it still requires an open camera because it goes
    // through EnterImageCall.
    return ret != 0 ? ret : imageServer->YUYV422ToRGB888(src, dst, dstLen, width, height);
}

int MorvCamera_SaveVideoData(void* data, int width, int height, int format, const char* path)
{
    std::lock_guard<std::mutex> hold(gInterfaceLock);
    int ret = EnterImageCall();
    return ret != 0 ? ret : imageServer->SaveVideoData(data, width, height, format, path);
}

int MorvCamera_SaveRGB888Image(char* data, int width, int height, int format, const char* path)
{
    std::lock_guard<std::mutex> hold(gInterfaceLock);
    int ret = EnterImageCall();
    return ret != 0 ? ret : imageServer->SaveRGB888Image(data, width, height, format, path);
}

int MorvCamera_ConvertImagetoImage(const char* src, const char* dst)
{
    std::lock_guard<std::mutex> hold(gInterfaceLock);
    // Works with no camera open, so photographs already saved can still be converted.
    int ret = EnterFileCall();
    return ret != 0 ? ret : imageServer->ConvertImagetoImage(src, dst);
}

int MorvCamera_CombineMultiFile(const char* path)
{
    std::lock_guard<std::mutex> hold(gInterfaceLock);
    int ret = EnterFileCall();
    return ret != 0 ? ret : imageServer->CombineMultiFile(path);
}

int MorvCamera_GetRefusedPage(char* path, int len)
{
    std::lock_guard<std::mutex> hold(gInterfaceLock);
    std::string refused;
    // Does not require Init: with no server it reports page 0 and copies an empty text.
    const int page = imageServer != nullptr ? imageServer->RefusedPage(&refused) : 0;
    if (path != nullptr && len > 0) {
        // The copy is bounded by len, so a short buffer receives a shortened text.
        solvane::CopyUtf8Cut(path, static_cast<size_t>(len), refused.c_str());
    }
    return page;
}

int MorvCamera_AddImageFiletoMultiFile(const char* path)
{
    std::lock_guard<std::mutex> hold(gInterfaceLock);
    int ret = EnterFileCall();
    return ret != 0 ? ret : imageServer->AddImageFiletoMultiFile(path);
}

int MorvCamera_StartCapture(int camId, CaptureCallBack cb)
{
    std::lock_guard<std::mutex> hold(gInterfaceLock);
    return cameraManager ? cameraManager->StartCamCapture(camId, cb) : MORV_CAM_NOT_INITIALISED;
}

int MorvCamera_StopCapture(int camId)
{
    std::lock_guard<std::mutex> hold(gInterfaceLock);
    return cameraManager ? cameraManager->StopCameraCapture(camId) : MORV_CAM_NOT_INITIALISED;
}

int MorvCamera_RegCallBackCameraChange(CameraChangeCallBack cb)
{
    std::lock_guard<std::mutex> hold(gInterfaceLock);
    if (cameraManager == nullptr) {
        return MORV_CAM_NOT_INITIALISED;
    }
    cameraManager->SetHotPlugCallBackFunc(cb);
    // The callback is stored in the manager, which can invoke it from the hot-plug thread at any
    // later time.
    return 0;
}

} // extern "C"
