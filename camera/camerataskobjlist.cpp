/*
 * Owns the opened cameras' tasks through unique_ptr in a vector, found by linear search on camId.
 * Each per-camera call looks up the task and forwards to it, giving MORV_CAM_UNKNOWN (NULL for the
 * size list) when there is none.
 */
#include "camerataskobjlist.h"

#include <cstdio>

// The pointer stays owned by m_tasks and is valid only until FreeCameraTaskOBJ erases that task.
CCameraTaskOBJ* CCameraTaskOBJList::GetCameraHandle(int camId)
{
    for (auto& task : m_tasks) {
        if (task->CamId() == camId) {
            return task.get();
        }
    }
    return nullptr;
}

int CCameraTaskOBJList::CreateCameraTaskOBJ(int camId)
{
    // At most one task per camId.
    if (GetCameraHandle(camId) != nullptr) {
        return MORV_CAM_TASK_EXISTS;
    }
    puts(" CCameraTaskOBJList::CreateCameraTaskOBJ 0");
    m_tasks.push_back(std::make_unique<CCameraTaskOBJ>(camId));
    puts(" CCameraTaskOBJList::CreateCameraTaskOBJ 1");
    return 0;
}

int CCameraTaskOBJList::FreeCameraTaskOBJ(int camId)
{
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        if ((*it)->CamId() == camId) {
            // Erasing destroys the task and so its capture; the break is needed because the
            // iterator is invalid after the erase. An unknown camId still returns 0.
            m_tasks.erase(it);
            break;
        }
    }
    return 0;
}

int CCameraTaskOBJList::OpenCameraCapture(int camId)
{
    static const char kName[] = "CCameraTaskOBJList::OpenCameraCapture";
    printf("[%s] -1 \n", kName);
    CCameraTaskOBJ* task = GetCameraHandle(camId);
    if (task == nullptr) {
        return MORV_CAM_NO_TASK;
    }
    printf("[%s] -2 \n", kName);
    camerainfo record{};
    task->GetCameraInfo(&record);
    printf("[%s] -1 \n", kName);
    // Opens the path stored in the task's record, so SetCameraInfo has to come first.
    return task->OpenCameraCapture(record.devPath);
}

int CCameraTaskOBJList::GetCameraInfo(int camId, camerainfo* out)
{
    CCameraTaskOBJ* task = GetCameraHandle(camId);
    return task ? task->GetCameraInfo(out) : MORV_CAM_UNKNOWN;
}

int CCameraTaskOBJList::SetCameraInfo(int camId, camerainfo record)
{
    CCameraTaskOBJ* task = GetCameraHandle(camId);
    return task ? task->SetCameraInfo(record) : MORV_CAM_UNKNOWN;
}

int CCameraTaskOBJList::CameraTaskOBJStatus(int camId)
{
    return GetCameraHandle(camId) ? 0 : MORV_CAM_NOT_OPEN;
}

int CCameraTaskOBJList::ValidCameraNo()
{
    // 0 as soon as any task exists.
    return m_tasks.empty() ? MORV_CAM_NOT_OPEN : 0;
}

// Expands to statements that use a parameter named camId, so it fits only methods that have one.
#define MORV_FORWARD_TO_TASK(call)                                                                           \
    CCameraTaskOBJ* task = GetCameraHandle(camId);                                                           \
    return task ? task->call : MORV_CAM_UNKNOWN

int CCameraTaskOBJList::StartCameraCapture(int camId, CaptureCallBack cb)
{
    MORV_FORWARD_TO_TASK(StartCameraCapture(cb));
}

int CCameraTaskOBJList::StopCameraCapture(int camId)
{
    MORV_FORWARD_TO_TASK(StopCameraCapture());
}

int CCameraTaskOBJList::CloseCameraCapture(int camId)
{
    MORV_FORWARD_TO_TASK(CloseCameraCapture());
}

char* CCameraTaskOBJList::GetCameraResList(int camId)
{
    // Written out because its failure value is NULL, not an error code.
    CCameraTaskOBJ* task = GetCameraHandle(camId);
    return task ? task->GetCameraResList() : nullptr;
}

int CCameraTaskOBJList::SetCameraResolution(int camId, int resNo)
{
    MORV_FORWARD_TO_TASK(SetCameraResolution(resNo));
}

int CCameraTaskOBJList::GetCameraResolution(int camId)
{
    MORV_FORWARD_TO_TASK(GetCameraResolution());
}

int CCameraTaskOBJList::GetCameraFPS(int camId)
{
    MORV_FORWARD_TO_TASK(GetCameraFPS());
}

int CCameraTaskOBJList::SetCameraFPS(int camId, int fps)
{
    MORV_FORWARD_TO_TASK(SetCameraFPS(fps));
}

int CCameraTaskOBJList::GetCameraExposureMold(int camId)
{
    MORV_FORWARD_TO_TASK(GetCameraExposureMold());
}

int CCameraTaskOBJList::GetCameraExposureLevel(int camId)
{
    MORV_FORWARD_TO_TASK(GetCameraExposureLevel());
}

int CCameraTaskOBJList::GetCameraExposureGear(int camId)
{
    MORV_FORWARD_TO_TASK(GetCameraExposureGear());
}

int CCameraTaskOBJList::SetCameraExposureLevel(int camId, int level)
{
    MORV_FORWARD_TO_TASK(SetCameraExposureLevel(level));
}

int CCameraTaskOBJList::SetCameraExposureManual(int camId)
{
    MORV_FORWARD_TO_TASK(SetCameraExposureManual());
}

int CCameraTaskOBJList::GetCameraVideoFormat(int camId, char* buf, int size)
{
    MORV_FORWARD_TO_TASK(GetCameraVideoFormat(buf, size));
}
