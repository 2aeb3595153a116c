// The library's device manager: the online list of supported cameras, their
// camIds, the hot-plug thread that feeds the list, and the opened cameras.
#pragma once

#include <pthread.h>

#include <atomic>
#include <vector>

#include "camerainfo.h"
#include "camerataskobjlist.h"
#include "chotplug.h"
#include "spinlock.h"
#include "cameratypes.h"

class CCameraDevManager
{
public:
    CCameraDevManager();
    // Stops and joins the hot-plug thread before anything it uses is freed,
    // then closes every open camera.
    ~CCameraDevManager();
    CCameraDevManager(const CCameraDevManager&) = delete;
    CCameraDevManager& operator=(const CCameraDevManager&) = delete;

    // 0; MORV_CAM_HOTPLUG_SETUP when udev cannot be set up,
    // MORV_CAM_HOTPLUG_THREAD when the thread cannot be started.
    int StartHotPlugThread();
    // Stores cb; the first non-null callback lets the first pass run.
    void SetHotPlugCallBackFunc(CameraChangeCallBack cb);

    // CHotPlug's callback, on the hot-plug thread.
    static void HotplugCallBack(void* manager, tag_dev_online_node node);
    // Applies one event to the lists and writes the node's index. 0; 1 for an
    // "add" of a device path that is listed already, which is not reported
    // again (a camera plugged in during the first pass is both enumerated and
    // received).
    int ChangeCameraDevList(tag_dev_online_node& node);
    static char* OrganizeHotplugCBString(const tag_dev_online_node& node);
    // The next camId; the caller holds the device-list lock.
    int MaxCameraIDFlag();

    int GetCameraInfo(int camId, camerainfo& out);
    bool IsOpenCamID(int camId);
    int StatusOfCamID(int camId);
    int GetCameraDevCount();
    char* GetCamOnLineDevList();
    char* GetCamWorkDevList();
    int ValidCameraNo();

    int OpenCamera(int camId);
    int CloseCamera(int camId);
    char* GetCamResList(int camId);
    int GetCamCurResNo(int camId);
    int SetCamCurResNo(int camId, int resNo);
    int StartCamCapture(int camId, CaptureCallBack cb);
    int StopCameraCapture(int camId);

private:
    static void* HotPlugThreadBody(void* arg);
    void SetTaskCamId(int camId, bool hasTask);
    static char* PrintDevList(const std::vector<camerainfo>& records);

    std::atomic<CameraChangeCallBack> m_callback;
    CHotPlug* m_hotplug;
    pthread_t m_hotplugThread;
    bool m_threadStarted;
    bool m_firstPassReleased;
    solvane::SpinLock m_devListLock;
    CCameraTaskOBJList m_taskList;
    std::vector<camerainfo> m_camDevList;     // online, in order of arrival
    std::vector<camerainfo> m_camLostDevList; // removed while open
    // camIds that have a task, kept under the device-list lock so that the
    // hot-plug thread never gives one of them to a new camera.
    std::vector<int> m_taskCamIds;
};
