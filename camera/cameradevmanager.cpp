/*
 * Keeps the list of attached cameras that the hot-plug thread feeds, gives each one a camId, and
 * routes per-camera calls to the task list of opened cameras. Each hot-plug event runs
 * HotplugCallBack on that thread: ChangeCameraDevList updates the online and lost lists under
 * m_devListLock, and the event is then handed to the user callback as JSON text. OpenCamera
 * creates a task, records its camId in m_taskCamIds so that camId is never handed to a newly
 * plugged camera, copies the record into the task and opens the device. CloseCamera undoes those
 * steps. List queries copy records under the lock and build their cJSON text outside it.
 */
#include "cameradevmanager.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "printabletext.h"
#include "utf8cut.h"

CCameraDevManager::CCameraDevManager()
    : m_callback(nullptr), m_hotplug(nullptr), m_hotplugThread(), m_threadStarted(false),
      m_firstPassReleased(false)
{
}

CCameraDevManager::~CCameraDevManager()
{
    if (m_hotplug != nullptr) {
        m_hotplug->RequestStop();
        if (m_threadStarted) {
            pthread_join(m_hotplugThread, nullptr);
            m_threadStarted = false;
        }
        delete m_hotplug;
        m_hotplug = nullptr;
    }
    m_callback.store(nullptr, std::memory_order_release);
    {
        solvane::SpinLockGuard guard(m_devListLock);
        m_camDevList.clear();
        m_camLostDevList.clear();
        m_taskCamIds.clear();
    }
    // m_taskList goes last, with the members: deleting its tasks stops their
    // captures and closes their devices.
}

// The thread's argument is the CHotPlug object, not the manager; the monitor's return value
// becomes the thread's exit value, which the destructor's join discards.
void* CCameraDevManager::HotPlugThreadBody(void* arg)
{
    return static_cast<CHotPlug*>(arg)->StartHotplugMonitor(nullptr);
}

// A second call returns 0 while a monitor object exists. On either failure the object is deleted
// and m_hotplug reset, so a later call can try again. m_threadStarted is set only after
// pthread_create succeeds, so the destructor joins only a thread that really exists.
int CCameraDevManager::StartHotPlugThread()
{
    if (m_hotplug != nullptr) {
        return 0;
    }
    m_hotplug = new CHotPlug();
    m_hotplug->SetCallBackfunc(this, &CCameraDevManager::HotplugCallBack);
    if (m_hotplug->SetupMonitor() < 0) {
        printf("[%s][%d]hot-plug monitor could not be set up\n", __func__, __LINE__);
        delete m_hotplug;
        m_hotplug = nullptr;
        return MORV_CAM_HOTPLUG_SETUP;
    }
    int err = pthread_create(&m_hotplugThread, nullptr, &CCameraDevManager::HotPlugThreadBody, m_hotplug);
    if (err != 0) {
        // pthread_create returns the error number instead of setting errno, hence strerror(err).
        printf("[%s][%d]hot-plug thread could not be started: %s\n", __func__, __LINE__, strerror(err));
        delete m_hotplug;
        m_hotplug = nullptr;
        return MORV_CAM_HOTPLUG_THREAD;
    }
    m_threadStarted = true;
    // Named before Init returns, so that it can be told from the program's
    // own threads.
    pthread_setname_np(m_hotplugThread, "morv-hotplug");
    return 0;
}

void CCameraDevManager::SetHotPlugCallBackFunc(CameraChangeCallBack cb)
{
    // The callback is stored before the first pass is released, so events of that pass, delivered
    // on the hot-plug thread, already find it. m_firstPassReleased makes the release happen once;
    // later calls only swap the pointer.
    m_callback.store(cb, std::memory_order_release);
    if (cb != nullptr && !m_firstPassReleased && m_hotplug != nullptr) {
        m_firstPassReleased = true;
        m_hotplug->ReleaseFirstPass();
    }
}

// On the hot-plug thread. A duplicate add (return 1) is dropped unreported. The cJSON text goes to
// the callback, which then owns it; with no callback it is freed here. If cJSON fails, the
// callback gets NULL.
void CCameraDevManager::HotplugCallBack(void* manager, tag_dev_online_node node)
{
    auto* self = static_cast<CCameraDevManager*>(manager);
    if (self->ChangeCameraDevList(node) > 0) {
        return;
    }
    char* text = OrganizeHotplugCBString(node);
    printf("%s \n", PrintableText(text));
    CameraChangeCallBack cb = self->m_callback.load(std::memory_order_acquire);
    if (cb != nullptr) {
        cb(text);
    } else {
        free(text);
    }
}

int CCameraDevManager::MaxCameraIDFlag()
{
    // The online list is in increasing camId order, so last + 1 is above every
    // listed camId; skip those still held by a task of a camera unplugged
    // while open.
    int next = m_camDevList.empty() ? 0 : m_camDevList.back().camId + 1;
    // E.g. online camIds 0 and 2 give 3; if 3 still belongs to the task of a camera unplugged
    // while open, 4 is returned.
    while (std::find(m_taskCamIds.begin(), m_taskCamIds.end(), next) != m_taskCamIds.end()) {
        ++next;
    }
    return next;
}

int CCameraDevManager::ChangeCameraDevList(tag_dev_online_node& node)
{
    // The whole update runs under the lock, which is what MaxCameraIDFlag relies on. Actions are
    // matched by substring; an action containing neither word changes nothing, returns 0 and is
    // still reported.
    solvane::SpinLockGuard guard(m_devListLock);
    if (strstr(node.action, "add") != nullptr) {
        for (const camerainfo& listed : m_camDevList) {
            if (strcmp(listed.devPath, node.devname) == 0) {
                // A path already listed keeps its camId; the 1 makes HotplugCallBack drop the
                // event.
                node.index = listed.camId;
                return 1;
            }
        }
        node.index = MaxCameraIDFlag();
        // The strings are cut to the 64-byte fields; a new camera starts with openFlag 0.
        camerainfo record{};
        solvane::CopyUtf8Cut(record.action, sizeof(record.action), node.action);
        solvane::CopyUtf8Cut(record.devPath, sizeof(record.devPath), node.devname);
        solvane::CopyUtf8Cut(record.modelName, sizeof(record.modelName), node.name);
        record.vid = node.vid;
        record.pid = node.pid;
        record.openFlag = 0;
        record.camId = node.index;
        m_camDevList.push_back(record);
    } else if (strstr(node.action, "remove") != nullptr) {
        // The loop does not stop at the first match, so every entry with this path goes, and
        // node.index ends as the camId of the last one. A remove with no match leaves node.index
        // as it was and is still reported.
        for (auto it = m_camDevList.begin(); it != m_camDevList.end();) {
            if (strcmp(it->devPath, node.devname) != 0) {
                ++it;
                continue;
            }
            printf("m_camDevList 1 sum:%d\n", static_cast<int>(m_camDevList.size()));
            node.index = it->camId;
            solvane::CopyUtf8Cut(it->action, sizeof(it->action), node.action);
            // An open camera is kept in the lost list with its action now "remove", which
            // StatusOfCamID reports as MORV_CAM_LOST; its camId stays in m_taskCamIds until
            // CloseCamera.
            if (it->openFlag == 1) {
                m_camLostDevList.push_back(*it);
            }
            printf("m_camDevList 2 sum:%d\n", static_cast<int>(m_camDevList.size()));
            it = m_camDevList.erase(it);
            printf("m_camDevList 3 sum:%d\n", static_cast<int>(m_camDevList.size()));
        }
    }
    return 0;
}

namespace {

// One object shape serves both events and lists. If any field fails to be added, the partial
// object is deleted and NULL returned.
cJSON* CameraObject(int index, int vid, int pid, const char* name, const char* action)
{
    cJSON* object = cJSON_CreateObject();
    if (object == nullptr) {
        return nullptr;
    }
    if (cJSON_AddNumberToObject(object, "index", index) == nullptr ||
        cJSON_AddNumberToObject(object, "vid", vid) == nullptr ||
        cJSON_AddNumberToObject(object, "pid", pid) == nullptr ||
        cJSON_AddStringToObject(object, "name", name) == nullptr ||
        cJSON_AddStringToObject(object, "action", action) == nullptr) {
        cJSON_Delete(object);
        return nullptr;
    }
    return object;
}

} // namespace

char* CCameraDevManager::OrganizeHotplugCBString(const tag_dev_online_node& node)
{
    cJSON* object = CameraObject(node.index, node.vid, node.pid, node.name, node.action);
    if (object == nullptr) {
        return nullptr;
    }
    // The caller owns the text; HotplugCallBack hands it on or frees it.
    char* text = cJSON_Print(object);
    cJSON_Delete(object);
    return text;
}

char* CCameraDevManager::PrintDevList(const std::vector<camerainfo>& records)
{
    cJSON* array = cJSON_CreateArray();
    if (array == nullptr) {
        return nullptr;
    }
    for (const camerainfo& r : records) {
        cJSON* object = CameraObject(r.camId, r.vid, r.pid, r.modelName, r.action);
        // An object that could not be added is not owned by the array, so it is deleted on its
        // own; cJSON_Delete ignores NULL.
        if (object == nullptr || !cJSON_AddItemToArray(array, object)) {
            cJSON_Delete(object);
            cJSON_Delete(array);
            return nullptr;
        }
    }
    char* text = cJSON_Print(array);
    cJSON_Delete(array);
    return text;
}

// Only the online list is searched, so a lost camera gives MORV_CAM_UNKNOWN.
int CCameraDevManager::GetCameraInfo(int camId, camerainfo& out)
{
    solvane::SpinLockGuard guard(m_devListLock);
    for (const camerainfo& r : m_camDevList) {
        if (r.camId == camId) {
            out = r;
            return 0;
        }
    }
    return MORV_CAM_UNKNOWN;
}

bool CCameraDevManager::IsOpenCamID(int camId)
{
    // Looks only at the task list; the device-list lock is not taken.
    return m_taskList.GetCameraHandle(camId) != nullptr;
}

// An online camId is open or not by whether a task exists. Only a camId absent from the online
// list is looked up in the lost list, so a camera unplugged while open reports LOST even though
// its task remains.
int CCameraDevManager::StatusOfCamID(int camId)
{
    solvane::SpinLockGuard guard(m_devListLock);
    for (const camerainfo& r : m_camDevList) {
        if (r.camId == camId) {
            return m_taskList.GetCameraHandle(camId) ? MORV_CAM_ALREADY_OPEN : MORV_CAM_NOT_OPEN;
        }
    }
    for (const camerainfo& r : m_camLostDevList) {
        if (r.camId == camId) {
            return MORV_CAM_LOST;
        }
    }
    return MORV_CAM_UNKNOWN;
}

int CCameraDevManager::GetCameraDevCount()
{
    solvane::SpinLockGuard guard(m_devListLock);
    return static_cast<int>(m_camDevList.size());
}

char* CCameraDevManager::GetCamOnLineDevList()
{
    std::vector<camerainfo> records;
    {
        solvane::SpinLockGuard guard(m_devListLock);
        // Only the copy is made under the lock, so the hot-plug thread waits no longer than that;
        // an empty list gives NULL rather than "[]".
        records = m_camDevList;
    }
    if (records.empty()) {
        return nullptr;
    }
    char* text = PrintDevList(records);
    printf("[func-%s]camera device list:%s\n", "GetCamOnLineDevList", PrintableText(text));
    return text;
}

char* CCameraDevManager::GetCamWorkDevList()
{
    std::vector<camerainfo> records;
    {
        solvane::SpinLockGuard guard(m_devListLock);
        if (m_camDevList.empty()) {
            return nullptr;
        }
        for (const camerainfo& r : m_camDevList) {
            if (r.openFlag == 1) {
                records.push_back(r);
            }
        }
    }
    // The text for an empty open subset is printed and then freed, so NULL means that none is open
    // or none is online.
    char* text = PrintDevList(records);
    printf("[func-%s]camera device list:%s\n", "GetCamWorkDevList", PrintableText(text));
    if (records.empty()) {
        free(text);
        return nullptr;
    }
    return text;
}

int CCameraDevManager::ValidCameraNo()
{
    // With no camera online, the task list is not asked.
    if (GetCameraDevCount() == 0) {
        return MORV_CAM_NOT_OPEN;
    }
    return m_taskList.ValidCameraNo();
}

// Keeps each camId at most once: adding a present camId or removing an absent one does nothing.
void CCameraDevManager::SetTaskCamId(int camId, bool hasTask)
{
    solvane::SpinLockGuard guard(m_devListLock);
    auto it = std::find(m_taskCamIds.begin(), m_taskCamIds.end(), camId);
    if (hasTask && it == m_taskCamIds.end()) {
        m_taskCamIds.push_back(camId);
    } else if (!hasTask && it != m_taskCamIds.end()) {
        m_taskCamIds.erase(it);
    }
}

int CCameraDevManager::OpenCamera(int camId)
{
    puts("opencamera:0");
    // Only MORV_CAM_NOT_OPEN goes on; unknown, lost and already-open results are returned as they
    // are.
    int status = StatusOfCamID(camId);
    if (status != MORV_CAM_NOT_OPEN) {
        return status;
    }
    puts("opencamera:00");
    int ret = m_taskList.CreateCameraTaskOBJ(camId);
    if (ret < 0) {
        return ret;
    }
    // The camId is reserved before the device is opened, so a hot-plug add during the open cannot
    // be given the same camId.
    SetTaskCamId(camId, true);
    puts("opencamera:1");
    camerainfo record{};
    // Fails when the camera was unplugged between the status check and here; the task and
    // reservation are undone.
    if (GetCameraInfo(camId, record) != 0) {
        m_taskList.FreeCameraTaskOBJ(camId);
        SetTaskCamId(camId, false);
        return MORV_CAM_UNKNOWN;
    }
    // The task must hold the record first, because the task list opens the devPath taken from the
    // task's record.
    record.openFlag = 1;
    m_taskList.SetCameraInfo(camId, record);
    puts("opencamera:2");
    ret = m_taskList.OpenCameraCapture(camId);
    puts("opencamera:3");
    if (ret != 0) {
        m_taskList.CloseCameraCapture(camId);
        m_taskList.FreeCameraTaskOBJ(camId);
        SetTaskCamId(camId, false);
        return ret;
    }
    // The guard holds the lock up to either return below.
    solvane::SpinLockGuard guard(m_devListLock);
    for (camerainfo& r : m_camDevList) {
        if (r.camId == camId) {
            r.openFlag = 1;
            return 0;
        }
    }
    // Unplugged while its device was being opened: it counts as removed while
    // open, like any camera unplugged after the open.
    solvane::CopyUtf8Cut(record.action, sizeof(record.action), "remove");
    m_camLostDevList.push_back(record);
    return 0;
}

int CCameraDevManager::CloseCamera(int camId)
{
    if (!IsOpenCamID(camId)) {
        return MORV_CAM_NOT_OPEN;
    }
    // Closed explicitly before the task is freed; after that the camId leaves m_taskCamIds and can
    // be given to a new camera. Only an online record gets its openFlag cleared.
    m_taskList.CloseCameraCapture(camId);
    m_taskList.FreeCameraTaskOBJ(camId);
    solvane::SpinLockGuard guard(m_devListLock);
    auto it = std::find(m_taskCamIds.begin(), m_taskCamIds.end(), camId);
    if (it != m_taskCamIds.end()) {
        m_taskCamIds.erase(it);
    }
    for (camerainfo& r : m_camDevList) {
        if (r.camId == camId) {
            r.openFlag = 0;
        }
    }
    return 0;
}

char* CCameraDevManager::GetCamResList(int camId)
{
    // These forwarders check for a task first and answer MORV_CAM_NOT_OPEN, where the task list
    // itself would give MORV_CAM_UNKNOWN.
    return IsOpenCamID(camId) ? m_taskList.GetCameraResList(camId) : nullptr;
}

int CCameraDevManager::GetCamCurResNo(int camId)
{
    return IsOpenCamID(camId) ? m_taskList.GetCameraResolution(camId) : MORV_CAM_NOT_OPEN;
}

int CCameraDevManager::SetCamCurResNo(int camId, int resNo)
{
    return IsOpenCamID(camId) ? m_taskList.SetCameraResolution(camId, resNo) : MORV_CAM_NOT_OPEN;
}

int CCameraDevManager::StartCamCapture(int camId, CaptureCallBack cb)
{
    return IsOpenCamID(camId) ? m_taskList.StartCameraCapture(camId, cb) : MORV_CAM_NOT_OPEN;
}

int CCameraDevManager::StopCameraCapture(int camId)
{
    return IsOpenCamID(camId) ? m_taskList.StopCameraCapture(camId) : MORV_CAM_NOT_OPEN;
}
