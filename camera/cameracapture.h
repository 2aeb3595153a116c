// One Video4Linux2 capture device of an opened camera: open and checks, frame
// rate, MJPG frame sizes, memory-mapped streaming to a callback on a capture
// thread of its own, and stop/close that wait for that thread.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cameratypes.h"
#include "uniquefd.h"

struct tag_CameraWidthAndHeight
{
    int width;
    int height;
};

struct tag_CameraVideoFmt
{
    char name[48]; // four-character code, e.g. "MJPG"
    char tip[48];  // the driver's description
};

// Widest first; equal widths taller first, so the order is fixed.
bool GreaterSort(tag_CameraWidthAndHeight a, tag_CameraWidthAndHeight b);
// Narrowest first (the mirror of GreaterSort).
bool LessSort(tag_CameraWidthAndHeight a, tag_CameraWidthAndHeight b);

class CameraCapture
{
public:
    CameraCapture();
    ~CameraCapture();

    CameraCapture(const CameraCapture&) = delete;
    CameraCapture& operator=(const CameraCapture&) = delete;

    // 0 (also when open already); -16 path missing; -19 not readable and
    // writable; -31 open() failed; -34 not a streaming capture device.
    int OpenCameraCapture(const char* devPath);
    // Stops a running capture first. 0; -32 not open.
    int CloseCameraCapture();

    // ResSizeJSONStr (malloc'd, free() it) of the MJPG discrete sizes, widest
    // first; NULL when not open or no size.
    char* GetCameraResList();
    // 0; -32 not open; -37 number outside the list; -35 format not set.
    int SetCameraResolution(int resNo);
    // List position of the device's current size; -32; -36; -37.
    int GetCameraResolution();

    // 0; -32 not open; -35 buffers/stream/thread failed or a capture runs
    // already; -36 buffer table not allocated.
    int StartCameraCapture(CaptureCallBack cb);
    // Returns only after the capture thread has ended. 0; -32 not open.
    int StopCameraCapture();

    // Frames per second; -32; -34 query failed.
    int GetCameraFPS();
    // 0; -32; -35 query or set failed. Capture is paced at the rate the
    // driver writes back, which may differ from fps; a failed set keeps the
    // previous rate.
    int SetCameraFPS(int fps);

    // 0 with the four-character code in buf; -1 bad buffer; -32; -36; -37.
    int GetCameraVideoFormat(char* buf, int size);
    // Pixel-format list text (malloc'd), or NULL.
    char* EnumCameraVideoFormat();

    int GetCameraExposureMold();
    int GetCameraExposureLevel();
    int GetCameraExposureGear();
    int SetCameraExposureLevel(int level);
    int SetCameraExposureManual();

    bool IsOpen();
    // The size frames are delivered with (the last one set).
    void FrameSize(int* width, int* height) const
    {
        *width = m_width;
        *height = m_height;
    }

private:
    struct MappedBuffer
    {
        void* start;
        size_t length;
    };

    void InitCamCapArgc();
    int CamCapture_Start();
    int CamCapture_Stop();
    void CamCapture_Release();
    int CamCapture_Close();
    int CamCapture_Frame();
    int CamCapture_CallBack();
    static void* doing_Capture(void* arg);
    void CaptureLoop();
    void NextDue();
    int StopThread();
    void EndStreaming();
    void EnumerateResList();
    bool WaitForStopOrTimeout(long ms);
    bool WaitForStopOrTimeoutUs(long long us);
    void WakeThread();
    void DrainWake();
    int ReadControl(uint32_t id, const char* failedFormat, const char* valueFormat);
    int WriteControl(uint32_t id, int value, const char* failedFormat);

    static char* OrganizeResSizeJSONStr(const std::vector<tag_CameraWidthAndHeight>& list);
    static char* OrganizeVideoFmtJSONStr(const std::vector<tag_CameraVideoFmt>& list);

    std::atomic<bool> m_running;
    pthread_t m_thread;
    UniqueFD m_fd;
    int m_width;
    int m_height;
    int m_fps;
    char m_devPath[256];
    unsigned m_bufCount;
    MappedBuffer* m_buffers;
    std::vector<tag_CameraWidthAndHeight> resList;
    CaptureCallBack m_frameCallBack;
    std::atomic<bool> stopReq;
    std::atomic<bool> m_opened;

    // Beyond the fields above: whether a thread waits to be joined, an
    // eventfd that wakes the thread's waits when a stop is asked, and the
    // state of a device that stopped answering (unplugged). m_dueNs is when
    // the capture thread's next take is due, on the monotonic clock; only
    // that thread uses it.
    bool m_threadStarted;
    UniqueFD m_wakeFd;
    bool m_deviceLost;
    unsigned m_failures;
    long long m_dueNs;
};
