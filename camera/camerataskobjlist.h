// The opened cameras, found by camId. Only the interface calls touch it, one
// at a time, so it has no lock of its own.
#pragma once

#include <memory>
#include <vector>

#include "camerainfo.h"
#include "camerataskobj.h"
#include "cameratypes.h"

class CCameraTaskOBJList
{
public:
    CCameraTaskOBJList() = default;
    ~CCameraTaskOBJList() = default;
    CCameraTaskOBJList(const CCameraTaskOBJList&) = delete;
    CCameraTaskOBJList& operator=(const CCameraTaskOBJList&) = delete;

    CCameraTaskOBJ* GetCameraHandle(int camId);
    // 0; -12 when a task with the camId exists.
    int CreateCameraTaskOBJ(int camId);
    // 0 always; deletes the task (closing its device), if there is one.
    int FreeCameraTaskOBJ(int camId);
    // -20 without a task; else opens the record's device path through the task.
    int OpenCameraCapture(int camId);
    int GetCameraInfo(int camId, camerainfo* out);
    int SetCameraInfo(int camId, camerainfo record);
    // 0 when a task exists, else -32.
    int CameraTaskOBJStatus(int camId);
    // 0 when any task exists, else -32.
    int ValidCameraNo();

    // Forwards to the task; -16 without one (NULL for the list).
    int StartCameraCapture(int camId, CaptureCallBack cb);
    int StopCameraCapture(int camId);
    int CloseCameraCapture(int camId);
    char* GetCameraResList(int camId);
    int SetCameraResolution(int camId, int resNo);
    int GetCameraResolution(int camId);
    int GetCameraFPS(int camId);
    int SetCameraFPS(int camId, int fps);
    int GetCameraExposureMold(int camId);
    int GetCameraExposureLevel(int camId);
    int GetCameraExposureGear(int camId);
    int SetCameraExposureLevel(int camId, int level);
    int SetCameraExposureManual(int camId);
    int GetCameraVideoFormat(int camId, char* buf, int size);

private:
    std::vector<std::unique_ptr<CCameraTaskOBJ>> m_tasks; // in creation order
};
