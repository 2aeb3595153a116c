// Finds the supported document cameras through libudev and follows their
// arrival and removal on the hot-plug thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "uniquefd.h"

struct udev;
struct udev_device;
struct udev_monitor;

// One video device as udev reports it.
struct tag_dev_online_node
{
    int index; // row in the supported-device table; the device manager
               // writes the camId into it
    int vid;
    int pid;
    char devname[64]; // DEVNAME, a /dev/videoN path
    char name[64];    // ID_MODEL
    char action[64];  // "add" for the first pass, else the event's action
};

typedef void (*HotplugNodeCallBack)(void* user, tag_dev_online_node node);

// Supported camera models: USB vendor id, product id.
struct tag_camera_usb_id
{
    uint32_t vid;
    uint32_t pid;
};
constexpr int kSupportedCameraCount = 19;
extern const tag_camera_usb_id cameraIDlist[kSupportedCameraCount];

class CHotPlug
{
public:
    CHotPlug();
    ~CHotPlug();
    CHotPlug(const CHotPlug&) = delete;
    CHotPlug& operator=(const CHotPlug&) = delete;

    void SetCallBackfunc(void* user, HotplugNodeCallBack callback);

    // Makes the udev context, the netlink monitor and the wake-up
    // descriptors. Done on the caller's thread before the hot-plug thread
    // starts, so that a failure reaches MorvCamera_Init. 0, or -1 after
    // printing why.
    int SetupMonitor();

    // Lets the held first pass run (once the program has a callback).
    void ReleaseFirstPass();
    // Asks the monitor loop to end and wakes it wherever it waits.
    void RequestStop();

    int GetVendoridList(std::string& out);
    int IsExist(unsigned vid, unsigned pid, const char* model);
    int IsContain(tag_dev_online_node& node);
    int CheckMorvDevice(tag_dev_online_node& node);
    int EnumOnLineDevFromUdev(std::vector<tag_dev_online_node>& out);

    // Body of the hot-plug thread; returns when the loop ends.
    void* StartHotplugMonitor(void* unused);

    int Status() const { return m_status; }
    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }

private:
    // Fills node from a device; the table row, or -1 when the device is not
    // a supported camera's first video node or lacks a property.
    int NodeFromDevice(udev_device* dev, const char* action, tag_dev_online_node& node);
    // Blocks until the first pass is released (true) or a stop is asked (false).
    bool WaitForRelease();
    void ReleaseMonitor();

    int m_status;
    std::atomic<bool> m_stop;
    bool firstPass;
    std::atomic<bool> m_running;
    HotplugNodeCallBack m_callback;
    void* m_user;

    udev* m_udev;
    udev_monitor* m_monitor;
    UniqueFD m_releaseFd; // eventfd: the first pass may run
    UniqueFD m_stopFd;    // eventfd: a stop was asked
};
