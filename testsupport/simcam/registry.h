// State of the simulated cameras inside one process: the devices, the
// descriptors opened on them, the buffer mappings and the injected faults.
#pragma once

#include <linux/videodev2.h>
#include <sys/time.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace simcam {

struct FrameSize
{
    int width;
    int height;
};

struct PixelFormat
{
    uint32_t fourcc;
    std::string description;
    std::vector<FrameSize> sizes;
};

struct Faults
{
    struct Rule
    {
        int error;
        int count; // < 0: every call until cleared
    };
    int truncate = 0, oversize = 0, badIndex = 0, eintrSelect = 0, eintrIoctl = 0;
    bool stall = false, noStreaming = false, noCapture = false, noHuffman = false, noAccess = false;
    int openErrno = 0;
    unsigned maxBuffers = 8;
    std::map<std::string, Rule> fail; // by ioctl name without "VIDIOC_", or "mmap"
};

struct Buffer
{
    enum State
    {
        Idle,
        Queued,
        Done
    };
    size_t offset = 0;
    size_t length = 0;
    State state = Idle;
    uint32_t bytesused = 0;
    uint32_t sequence = 0;
    timeval timestamp{};
};

struct Device
{
    std::string path;
    int minor = 0;
    std::vector<PixelFormat> formats;
    uint32_t fourcc = 0;
    int width = 0, height = 0;
    int fps = 30;
    std::vector<int> rates; // the only rates the sensor runs at; empty: any from 1 to 60
    v4l2_rect crop{};
    bool present = true;
    bool metadata = false;   // the second node of a UVC camera: no video capture
    unsigned generation = 0; // bumped by unplug: descriptors of an older generation are dead
    Faults faults;
    std::shared_ptr<const std::vector<uint8_t>> picture; // sent as every MJPG frame instead of the page
    int32_t exposureAuto = 3, exposureAbsolute = 156, exposureGear = 0;

    int ownerFd = -1; // descriptor that holds the buffer queue
    std::vector<Buffer> buffers;
    int memfd = -1;
    uint8_t* mem = nullptr; // our own view of every buffer
    size_t memSize = 0;
    std::deque<unsigned> queued, done;
    bool streaming = false;

    std::thread timer;
    bool timerStop = false;
    std::condition_variable timerCv;

    uint32_t sequence = 0;
    long long framesDone = 0, framesDropped = 0, dqbufs = 0, qbufs = 0;
    int lastOpenFlags = 0;
};

struct OpenFile
{
    int fd = -1;
    Device* dev = nullptr;
    unsigned generation = 0;
    int flags = 0;
    bool signalled = false; // the eventfd behind fd currently counts as readable
};

struct Mapping
{
    uintptr_t addr;
    size_t length;
    Device* dev;
};

struct Registry
{
    std::mutex mu;                   // guards everything below
    std::condition_variable frameCv; // a frame was done, a stream stopped or a device left
    std::vector<std::unique_ptr<Device>> devices;
    std::unordered_map<int, OpenFile> files;
    std::vector<Mapping> mappings;
    std::string card = "Simulated Document Camera";
    bool log = false;
};

Registry& registry();

// Fast test whether a descriptor belongs to a simulated device (no lock).
bool isOurFd(int fd);
void markFd(int fd, bool ours);
bool anyOpenFiles();

Device* findDevice(const char* path); // null unless path names a simulated device
bool isDead(const Registry& r, const OpenFile& f);
// The rate the sensor runs at when asked for fps: the nearest it supports
// (the higher one on a tie), or fps itself within 1..60 when any rate goes.
int nearestRate(const Device& d, int fps);
// Makes the descriptor readable exactly when a frame waits for its owner or the device has gone.
void updateReadiness(Registry& r, OpenFile& f);
void updateDeviceReadiness(Registry& r, Device& d);

// Applies new lines appended to the file named by SIMCAM_CONTROL. Never call
// while holding Registry::mu.
void pollControlFile();
int applyCommands(const char* text);

// Returns 0 or -errno. Called without the lock.
int handleIoctl(int fd, unsigned long request, void* arg);
int simOpen(Device* dev, int flags);
void simClose(int fd);
// Stops the frame timer of a device; the lock is released while joining.
void stopTimer(std::unique_lock<std::mutex>& lock, Device& d);
void releaseBuffers(Registry& r, Device& d);

// The next definitions of the functions the preload replaces.
struct RealFunctions
{
    int (*open)(const char*, int, ...);
    int (*close)(int);
    int (*munmap)(void*, size_t);
    void* (*mmap)(void*, size_t, int, int, int, off_t);
};
const RealFunctions& real();

uint32_t fourccOf(const char* text);
std::string fourccText(uint32_t fourcc);
const char* ioctlName(unsigned long request);

} // namespace simcam
