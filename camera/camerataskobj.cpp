/*
 * Holds one opened camera's record and owns its CameraCapture, which exists only between a
 * successful open and the next clear or failed open. Every device call forwards to that object,
 * and a successful start also prepares m_rehearsal for the stream's frame size. Two helpers format
 * the local date or time.
 */
#include "camerataskobj.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "cameracapture.h"
#include "utf8cut.h"

// m_capture stays null until OpenCameraCapture makes it.
CCameraTaskOBJ::CCameraTaskOBJ(int camId) : m_camId(camId), m_camInfo{}, m_capture(nullptr) {}

CCameraTaskOBJ::~CCameraTaskOBJ()
{
    // Deleting the capture here means an open device ends with its task.
    ClearCamInfo();
}

void CCameraTaskOBJ::Init()
{
    ClearCamInfo();
}

void CCameraTaskOBJ::ClearCamInfo()
{
    memset(&m_camInfo, 0, sizeof(m_camInfo));
    delete m_capture; // its destructor stops the capture and closes the device
    m_capture = nullptr;
}

// Copied field by field so each string passes through CopyUtf8Cut, which fits it to its 64-byte
// field.
void CCameraTaskOBJ::CopyCamInfo(camerainfo& dst, const camerainfo& src)
{
    dst.vid = src.vid;
    dst.pid = src.pid;
    dst.openFlag = src.openFlag;
    dst.camId = src.camId;
    solvane::CopyUtf8Cut(dst.action, sizeof(dst.action), src.action);
    solvane::CopyUtf8Cut(dst.devPath, sizeof(dst.devPath), src.devPath);
    solvane::CopyUtf8Cut(dst.modelName, sizeof(dst.modelName), src.modelName);
}

int CCameraTaskOBJ::GetCameraInfo(camerainfo* out)
{
    if (out == nullptr) {
        return MORV_CAM_BAD_ARGUMENT;
    }
    CopyCamInfo(*out, m_camInfo);
    return 0;
}

int CCameraTaskOBJ::SetCameraInfo(camerainfo record)
{
    CopyCamInfo(m_camInfo, record);
    return 0;
}

int CCameraTaskOBJ::OpenCameraCapture(const char* path)
{
    // An existing object is reused; a failed open deletes it, so the forwarders then report
    // MORV_CAM_NOT_OPEN.
    if (m_capture == nullptr) {
        m_capture = new CameraCapture();
    }
    int ret = m_capture->OpenCameraCapture(path);
    if (ret != 0) {
        delete m_capture;
        m_capture = nullptr;
    }
    return ret;
}

int CCameraTaskOBJ::StartCameraCapture(CaptureCallBack cb)
{
    if (m_capture == nullptr) {
        return MORV_CAM_NOT_OPEN;
    }
    const int ret = m_capture->StartCameraCapture(cb);
    if (ret == 0) {
        // The size is read after a successful start, so it is the size the stream delivers.
        int width = 0, height = 0;
        m_capture->FrameSize(&width, &height);
        m_rehearsal.Prepare(width, height);
    }
    return ret;
}

int CCameraTaskOBJ::StopCameraCapture()
{
    return m_capture ? m_capture->StopCameraCapture() : MORV_CAM_NOT_OPEN;
}

int CCameraTaskOBJ::CloseCameraCapture()
{
    return m_capture ? m_capture->CloseCameraCapture() : MORV_CAM_NOT_OPEN;
}

char* CCameraTaskOBJ::GetCameraResList()
{
    return m_capture ? m_capture->GetCameraResList() : nullptr;
}

int CCameraTaskOBJ::SetCameraResolution(int resNo)
{
    return m_capture ? m_capture->SetCameraResolution(resNo) : MORV_CAM_NOT_OPEN;
}

int CCameraTaskOBJ::GetCameraResolution()
{
    return m_capture ? m_capture->GetCameraResolution() : MORV_CAM_NOT_OPEN;
}

int CCameraTaskOBJ::GetCameraFPS()
{
    return m_capture ? m_capture->GetCameraFPS() : MORV_CAM_NOT_OPEN;
}

int CCameraTaskOBJ::SetCameraFPS(int fps)
{
    return m_capture ? m_capture->SetCameraFPS(fps) : MORV_CAM_NOT_OPEN;
}

int CCameraTaskOBJ::GetCameraExposureMold()
{
    return m_capture ? m_capture->GetCameraExposureMold() : MORV_CAM_NOT_OPEN;
}

int CCameraTaskOBJ::GetCameraExposureLevel()
{
    return m_capture ? m_capture->GetCameraExposureLevel() : MORV_CAM_NOT_OPEN;
}

int CCameraTaskOBJ::GetCameraExposureGear()
{
    return m_capture ? m_capture->GetCameraExposureGear() : MORV_CAM_NOT_OPEN;
}

int CCameraTaskOBJ::SetCameraExposureLevel(int level)
{
    return m_capture ? m_capture->SetCameraExposureLevel(level) : MORV_CAM_NOT_OPEN;
}

int CCameraTaskOBJ::SetCameraExposureManual()
{
    return m_capture ? m_capture->SetCameraExposureManual() : MORV_CAM_NOT_OPEN;
}

int CCameraTaskOBJ::GetCameraVideoFormat(char* buf, int size)
{
    return m_capture ? m_capture->GetCameraVideoFormat(buf, size) : MORV_CAM_NOT_OPEN;
}

namespace {

int FormatLocalNow(char* buf, int len, bool date)
{
    // Both formats need nine bytes with the terminator, so ten is the floor; snprintf truncates
    // rather than overruns.
    if (buf == nullptr || len < 10) {
        return MORV_CAM_BAD_ARGUMENT;
    }
    memset(buf, 0, static_cast<size_t>(len));
    time_t now = time(nullptr);
    struct tm local
    {
    };
    localtime_r(&now, &local);
    if (date) {
        // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
        snprintf(buf, static_cast<size_t>(len), "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                 local.tm_mday);
    } else {
        snprintf(buf, static_cast<size_t>(len), "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    }
    return 0;
}

} // namespace

int CCameraTaskOBJ::GetCurrentLinuxDate(char* buf, int len)
{
    return FormatLocalNow(buf, len, true);
}

int CCameraTaskOBJ::GetCurrentLinuxTime(char* buf, int len)
{
    return FormatLocalNow(buf, len, false);
}
