// One opened camera: its record and the capture object that drives its device.
#pragma once

#include "camerainfo.h"
#include "cameratypes.h"
#include "photographrehearsal.h"

class CameraCapture;

class CCameraTaskOBJ
{
public:
    explicit CCameraTaskOBJ(int camId);
    ~CCameraTaskOBJ();
    CCameraTaskOBJ(const CCameraTaskOBJ&) = delete;
    CCameraTaskOBJ& operator=(const CCameraTaskOBJ&) = delete;

    int CamId() const { return m_camId; }

    void Init();
    // Zeroes the record and deletes the capture object, closing its device.
    void ClearCamInfo();
    static void CopyCamInfo(camerainfo& dst, const camerainfo& src);
    int GetCameraInfo(camerainfo* out);
    int SetCameraInfo(camerainfo record);

    // Makes the capture object when there is none and opens path with it; a
    // failed open deletes the object again. 0 or the capture's open code.
    int OpenCameraCapture(const char* path);

    // Forwards to the capture object; -32 (NULL for the list) without one. A
    // stream started rehearses a photograph of its frame size (once a size).
    int StartCameraCapture(CaptureCallBack cb);
    int StopCameraCapture();
    int CloseCameraCapture();
    char* GetCameraResList();
    int SetCameraResolution(int resNo);
    int GetCameraResolution();
    int GetCameraFPS();
    int SetCameraFPS(int fps);
    int GetCameraExposureMold();
    int GetCameraExposureLevel();
    int GetCameraExposureGear();
    int SetCameraExposureLevel(int level);
    int SetCameraExposureManual();
    int GetCameraVideoFormat(char* buf, int size);

    // Local date "YYYYMMDD" / time "HH:MM:SS" into buf (len >= 10), zeroed first.
    int GetCurrentLinuxDate(char* buf, int len);
    int GetCurrentLinuxTime(char* buf, int len);

private:
    const int m_camId;
    camerainfo m_camInfo;
    CameraCapture* m_capture;
    // A stream's first frame size is photographed ahead of the user.
    PhotographRehearsal m_rehearsal;
};
