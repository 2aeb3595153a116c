#include "cameracapture.h"

#include <cjson/cJSON.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const uint32_t kMjpg = v4l2_fourcc('M', 'J', 'P', 'G');
const unsigned kRequestedBuffers = 4;
const int kStopChecks = 22;
const long kStopCheckMs = 100;
const long kFrameWaitMs = 1000;

// ioctl, repeated while interrupted (at most 100 calls in all).
int xioctl(int fd, unsigned long request, void* arg)
{
    int r;
    int calls = 0;
    do {
        r = ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR && ++calls < 100);
    return r;
}

void SleepUs(long long us)
{
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(us / 1000000);
    ts.tv_nsec = static_cast<long>(us % 1000000) * 1000L;
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

long NowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

long long NowUs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

// Consecutive failures are printed at 1, 2, 4, 8, ... so a device that keeps
// failing leaves a handful of lines, not one per pass.
bool ShouldReport(unsigned failures)
{
    return failures != 0 && (failures & (failures - 1)) == 0;
}

// Prints a cJSON array with one object per entry, filled in by fill(object,
// index, entry); NULL for an empty list or when cJSON runs out of memory.
template <typename Entry, typename Fill> char* PrintJSONArray(const std::vector<Entry>& list, Fill fill)
{
    if (list.empty())
        return nullptr;
    cJSON* array = cJSON_CreateArray();
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < list.size(); ++i) {
        cJSON* item = cJSON_CreateObject();
        if (item == nullptr) {
            cJSON_Delete(array);
            return nullptr;
        }
        cJSON_AddItemToArray(array, item);
        fill(item, static_cast<double>(i), list[i]);
    }
    char* text = cJSON_Print(array);
    cJSON_Delete(array);
    return text;
}

} // namespace

bool GreaterSort(tag_CameraWidthAndHeight a, tag_CameraWidthAndHeight b)
{
    if (a.width != b.width)
        return a.width > b.width;
    return a.height > b.height;
}

bool LessSort(tag_CameraWidthAndHeight a, tag_CameraWidthAndHeight b)
{
    if (a.width != b.width)
        return a.width < b.width;
    return a.height < b.height;
}

CameraCapture::CameraCapture()
    : m_running(false), m_thread(), m_fd(-1), m_width(640), m_height(480), m_fps(15), m_devPath(),
      m_bufCount(0), m_buffers(nullptr), m_frameCallBack(nullptr), stopReq(false), m_opened(false),
      m_threadStarted(false), m_wakeFd(-1), m_deviceLost(false), m_failures(0), m_lastTakeUs(0)
{
    m_running.store(false, std::memory_order_release);
    stopReq.store(false, std::memory_order_release);
    m_opened.store(false, std::memory_order_release);
    InitCamCapArgc();
    // Without it the thread's waits only end by their timeouts, which the
    // stop's checks cover as well.
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CameraCapture::~CameraCapture()
{
    if (IsOpen())
        CloseCameraCapture();
    if (m_wakeFd >= 0)
        close(m_wakeFd);
    std::vector<tag_CameraWidthAndHeight>().swap(resList);
}

void CameraCapture::InitCamCapArgc()
{
    m_fd = -1;
    m_width = 640;
    m_height = 480;
    m_fps = 15;
    m_bufCount = 0;
    m_buffers = nullptr;
    resList.clear();
    m_frameCallBack = nullptr;
    memset(m_devPath, 0, sizeof(m_devPath));
}

bool CameraCapture::IsOpen()
{
    return m_opened.load(std::memory_order_acquire);
}

int CameraCapture::OpenCameraCapture(const char* devPath)
{
    if (IsOpen())
        return 0;
    if (devPath == nullptr || access(devPath, F_OK) != 0)
        return MORV_CAM_UNKNOWN;
    if (access(devPath, R_OK | W_OK) != 0)
        return MORV_CAM_NO_ACCESS;

    // Close-on-exec: a viewer started by the program must not inherit the camera.
    int fd = open(devPath, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        printf("Error::%s::Open %s filed\n", "OpenCameraCapture", devPath);
        return MORV_CAM_OPEN_FAILED;
    }

    struct v4l2_capability cap;
    memset(&cap, 0, sizeof(cap));
    if (ioctl(fd, VIDIOC_QUERYCAP, &cap) == -1) {
        printf("Error:: %s ::VIDIOC_QUERYCAP Error\n", "OpenCameraCapture");
        close(fd);
        return MORV_CAM_CAPABILITY;
    }
    if (!(cap.capabilities & V4L2_CAP_VIDEO_CAPTURE)) {
        printf("Error:: %s ::not Is a video capture device\n ", "OpenCameraCapture");
        close(fd);
        return MORV_CAM_CAPABILITY;
    }
    if (!(cap.capabilities & V4L2_CAP_STREAMING)) {
        printf(" Error:: %s ::streaming I/O ioctls Error\n", "OpenCameraCapture");
        close(fd);
        return MORV_CAM_CAPABILITY;
    }

    struct v4l2_cropcap cropcap;
    memset(&cropcap, 0, sizeof(cropcap));
    cropcap.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (ioctl(fd, VIDIOC_CROPCAP, &cropcap) == 0) {
        struct v4l2_crop crop;
        memset(&crop, 0, sizeof(crop));
        crop.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        crop.c = cropcap.defrect;
        if (ioctl(fd, VIDIOC_S_CROP, &crop) == -1) {
            if (errno == EINVAL)
                puts("not support crop");
            puts("can't set VIDIOC_S_CROP");
        }
    }

    m_fd = fd;
    snprintf(m_devPath, sizeof(m_devPath), "%s", devPath);
    m_opened.store(true, std::memory_order_release);
    puts("success");

    printf("get camera FPS value:%d\n", GetCameraFPS());
    printf("set camera FPS value:%d\n", SetCameraFPS(m_fps));
    char format[128];
    memset(format, 0, sizeof(format));
    int ret = GetCameraVideoFormat(format, sizeof(format));
    printf("get camera video format ret:%d\n", ret);
    printf("get camera video format:%s\n", format);
    return 0;
}

int CameraCapture::GetCameraFPS()
{
    if (!IsOpen())
        return MORV_CAM_NOT_OPEN;
    struct v4l2_streamparm parm;
    memset(&parm, 0, sizeof(parm));
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (ioctl(m_fd, VIDIOC_G_PARM, &parm) == -1)
        return MORV_CAM_CAPABILITY;
    return static_cast<int>(parm.parm.capture.timeperframe.denominator);
}

int CameraCapture::SetCameraFPS(int fps)
{
    if (!IsOpen())
        return MORV_CAM_NOT_OPEN;
    struct v4l2_streamparm parm;
    memset(&parm, 0, sizeof(parm));
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (ioctl(m_fd, VIDIOC_G_PARM, &parm) == -1)
        return MORV_CAM_SET_FAILED;
    parm.parm.capture.timeperframe.numerator = 1;
    parm.parm.capture.timeperframe.denominator = static_cast<uint32_t>(fps);
    if (ioctl(m_fd, VIDIOC_S_PARM, &parm) == -1)
        return MORV_CAM_SET_FAILED;
    // A driver takes the nearest interval the camera supports and writes it
    // back: pace at the rate the device really runs at, not the one asked for
    // (a camera that only runs at 30 fps would otherwise be shown at 15).
    const v4l2_fract& t = parm.parm.capture.timeperframe;
    if (t.numerator != 0 && t.denominator != 0)
        m_fps = static_cast<int>((uint64_t{t.denominator} + t.numerator / 2) / t.numerator);
    else
        m_fps = fps; // nothing written back: the request is all we know
    return 0;
}

// The stream is always set to MJPG, so only MJPG sizes are offered: its
// discrete sizes, widest first (equal widths taller first), each once.
void CameraCapture::EnumerateResList()
{
    std::vector<tag_CameraWidthAndHeight> list;
    for (uint32_t fi = 0;; ++fi) {
        struct v4l2_fmtdesc desc;
        memset(&desc, 0, sizeof(desc));
        desc.index = fi;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (ioctl(m_fd, VIDIOC_ENUM_FMT, &desc) == -1)
            break;
        if (desc.pixelformat != kMjpg)
            continue;
        for (uint32_t si = 0;; ++si) {
            struct v4l2_frmsizeenum size;
            memset(&size, 0, sizeof(size));
            size.index = si;
            size.pixel_format = desc.pixelformat;
            if (ioctl(m_fd, VIDIOC_ENUM_FRAMESIZES, &size) == -1)
                break;
            if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                break; // a stepwise or continuous range is the only entry
            int w = static_cast<int>(size.discrete.width);
            int h = static_cast<int>(size.discrete.height);
            if (w > 0 && h > 0)
                list.push_back({w, h});
        }
    }
    std::sort(list.begin(), list.end(), GreaterSort);
    list.erase(std::unique(list.begin(), list.end(),
                           [](const tag_CameraWidthAndHeight& a, const tag_CameraWidthAndHeight& b) {
                               return a.width == b.width && a.height == b.height;
                           }),
               list.end());
    resList.swap(list);
}

char* CameraCapture::GetCameraResList()
{
    if (!IsOpen())
        return nullptr;
    EnumerateResList();
    return OrganizeResSizeJSONStr(resList);
}

char* CameraCapture::OrganizeResSizeJSONStr(const std::vector<tag_CameraWidthAndHeight>& list)
{
    return PrintJSONArray(list, [](cJSON* item, double no, const tag_CameraWidthAndHeight& size) {
        cJSON_AddNumberToObject(item, "res-no", no);
        cJSON_AddNumberToObject(item, "res-w", size.width);
        cJSON_AddNumberToObject(item, "res-h", size.height);
    });
}

char* CameraCapture::OrganizeVideoFmtJSONStr(const std::vector<tag_CameraVideoFmt>& list)
{
    return PrintJSONArray(list, [](cJSON* item, double no, const tag_CameraVideoFmt& fmt) {
        cJSON_AddNumberToObject(item, "fmt-no", no);
        cJSON_AddStringToObject(item, "fmt-name", fmt.name);
        cJSON_AddStringToObject(item, "fmt-tip", fmt.tip);
    });
}

int CameraCapture::GetCameraResolution()
{
    if (!IsOpen())
        return MORV_CAM_NOT_OPEN;
    struct v4l2_format fmt;
    memset(&fmt, 0, sizeof(fmt));
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (ioctl(m_fd, VIDIOC_G_FMT, &fmt) == -1)
        return MORV_CAM_QUERY_FAILED;
    int w = static_cast<int>(fmt.fmt.pix.width);
    int h = static_cast<int>(fmt.fmt.pix.height);
    printf("w::%d,h::%d\n", w, h);
    for (size_t i = 0; i < resList.size(); ++i) {
        if (resList[i].width == w && resList[i].height == h)
            return static_cast<int>(i);
    }
    return MORV_CAM_RESOLUTION;
}

int CameraCapture::SetCameraResolution(int resNo)
{
    if (!IsOpen())
        return MORV_CAM_NOT_OPEN;
    if (resList.empty())
        EnumerateResList();
    if (resNo < 0 || static_cast<size_t>(resNo) >= resList.size())
        return MORV_CAM_RESOLUTION;

    struct v4l2_format fmt;
    memset(&fmt, 0, sizeof(fmt));
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = static_cast<uint32_t>(resList[resNo].width);
    fmt.fmt.pix.height = static_cast<uint32_t>(resList[resNo].height);
    fmt.fmt.pix.pixelformat = kMjpg;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    if (xioctl(m_fd, VIDIOC_S_FMT, &fmt) == -1) {
        printf("Error:: %s ::VIDIOC_S_FMT Error\n", "SetCameraResolution");
        return MORV_CAM_SET_FAILED;
    }
    // The driver may answer another format or size than asked: frames are only
    // MJPG if it kept MJPG, and their size is the one it set.
    if (fmt.fmt.pix.pixelformat != kMjpg || fmt.fmt.pix.width == 0 || fmt.fmt.pix.height == 0 ||
        fmt.fmt.pix.width > INT32_MAX || fmt.fmt.pix.height > INT32_MAX) {
        printf("Error:: %s ::VIDIOC_S_FMT MJPG not accepted\n", "SetCameraResolution");
        return MORV_CAM_SET_FAILED;
    }
    m_width = static_cast<int>(fmt.fmt.pix.width);
    m_height = static_cast<int>(fmt.fmt.pix.height);
    return 0;
}

int CameraCapture::StartCameraCapture(CaptureCallBack cb)
{
    if (!IsOpen())
        return MORV_CAM_NOT_OPEN;
    // A second thread over the same buffers would unmap them under the first.
    if (m_threadStarted) {
        printf("Error::%s ::capture is running already\n", "StartCameraCapture");
        return MORV_CAM_SET_FAILED;
    }

    struct v4l2_requestbuffers req;
    memset(&req, 0, sizeof(req));
    req.count = kRequestedBuffers;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (xioctl(m_fd, VIDIOC_REQBUFS, &req) == -1) {
        printf("Error:: %s ::VIDIOC_REQBUFS Error\n", "StartCameraCapture");
        return MORV_CAM_SET_FAILED;
    }
    if (req.count == 0) {
        printf("Error:: %s ::VIDIOC_REQBUFS granted no buffer\n", "StartCameraCapture");
        return MORV_CAM_SET_FAILED;
    }

    m_bufCount = req.count;
    m_buffers = static_cast<MappedBuffer*>(calloc(m_bufCount, sizeof(MappedBuffer)));
    if (m_buffers == nullptr) {
        m_bufCount = 0;
        printf("Error:: %s ::calloc camera buffers Error\n", "StartCameraCapture");
        return MORV_CAM_QUERY_FAILED;
    }
    for (unsigned i = 0; i < m_bufCount; ++i)
        m_buffers[i].start = MAP_FAILED;

    for (unsigned i = 0; i < m_bufCount; ++i) {
        struct v4l2_buffer buf;
        memset(&buf, 0, sizeof(buf));
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (xioctl(m_fd, VIDIOC_QUERYBUF, &buf) == -1) {
            printf("Error::%s ::VIDIOC_QUERYBUF Error\n", "StartCameraCapture");
            CamCapture_Release();
            return MORV_CAM_SET_FAILED;
        }
        void* start = mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buf.m.offset);
        if (start == MAP_FAILED) {
            printf("Error::%s ::mmap Error\n", "StartCameraCapture");
            CamCapture_Release();
            return MORV_CAM_SET_FAILED;
        }
        m_buffers[i].start = start;
        m_buffers[i].length = buf.length;
    }

    for (unsigned i = 0; i < m_bufCount; ++i) {
        struct v4l2_buffer buf;
        memset(&buf, 0, sizeof(buf));
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (xioctl(m_fd, VIDIOC_QBUF, &buf) == -1) {
            CamCapture_Release();
            printf("Error::%s ::VIDIOC_QBUF Error\n", "StartCameraCapture");
            return MORV_CAM_SET_FAILED;
        }
    }

    if (CamCapture_Start() != 0) {
        printf("Error::%s ::VIDIOC_STREAMON Error\n", "StartCameraCapture");
        CamCapture_Release();
        return MORV_CAM_SET_FAILED;
    }

    m_frameCallBack = cb;
    stopReq.store(false, std::memory_order_release);
    m_deviceLost = false;
    m_failures = 0;
    DrainWake();
    if (pthread_create(&m_thread, nullptr, doing_Capture, this) != 0) {
        m_thread = pthread_t();
        CamCapture_Stop();
        CamCapture_Release();
        return MORV_CAM_SET_FAILED;
    }
    m_threadStarted = true;
    return 0;
}

int CameraCapture::CamCapture_Start()
{
    enum v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(m_fd, VIDIOC_STREAMON, &type) == -1) {
        printf("Error::%s ::VIDIOC_STREAMON Error\n", "CamCapture_Start");
        return MORV_CAM_SET_FAILED;
    }
    return 0;
}

int CameraCapture::CamCapture_Stop()
{
    enum v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(m_fd, VIDIOC_STREAMOFF, &type) == -1) {
        printf("Error::%s ::VIDIOC_STREAMOFF\n", "CamCapture_Stop");
        return MORV_CAM_SET_FAILED;
    }
    return 0;
}

void CameraCapture::CamCapture_Release()
{
    if (m_buffers != nullptr) {
        for (unsigned i = 0; i < m_bufCount; ++i) {
            if (m_buffers[i].start != MAP_FAILED && m_buffers[i].start != nullptr)
                munmap(m_buffers[i].start, m_buffers[i].length);
        }
        free(m_buffers);
        // Hand the driver's buffers back too: a driver refuses a new format
        // while a buffer queue exists, so a stopped camera could not change size.
        struct v4l2_requestbuffers req;
        memset(&req, 0, sizeof(req));
        req.count = 0;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        xioctl(m_fd, VIDIOC_REQBUFS, &req);
    }
    m_buffers = nullptr;
    m_bufCount = 0;
}

int CameraCapture::CamCapture_Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_opened.store(false, std::memory_order_release);
    puts("CameraCapture::CamCapture_Close() stop");
    return 0;
}

void CameraCapture::WakeThread()
{
    if (m_wakeFd >= 0) {
        uint64_t one = 1;
        ssize_t r = write(m_wakeFd, &one, sizeof(one));
        (void)r; // the counter cannot overflow with one write per stop
    }
}

void CameraCapture::DrainWake()
{
    if (m_wakeFd >= 0) {
        uint64_t value;
        ssize_t r = read(m_wakeFd, &value, sizeof(value));
        (void)r; // EAGAIN when nothing was written
    }
}

// Sleeps ms milliseconds unless a stop is asked first; true when asked.
bool CameraCapture::WaitForStopOrTimeout(long ms)
{
    return WaitForStopOrTimeoutUs(ms * 1000LL);
}

// To the microsecond: a pace rounded up to whole milliseconds would make each
// take a little later than the camera's frame, until a frame is skipped.
bool CameraCapture::WaitForStopOrTimeoutUs(long long us)
{
    const long long deadline = NowUs() + us;
    for (;;) {
        if (stopReq.load(std::memory_order_acquire))
            return true;
        long long left = deadline - NowUs();
        if (left <= 0)
            return false;
        struct timeval tv;
        tv.tv_sec = static_cast<time_t>(left / 1000000);
        tv.tv_usec = static_cast<suseconds_t>(left % 1000000);
        int r;
        if (m_wakeFd >= 0) {
            fd_set rset;
            FD_ZERO(&rset);
            FD_SET(m_wakeFd, &rset);
            r = select(m_wakeFd + 1, &rset, nullptr, nullptr, &tv);
        } else {
            r = select(0, nullptr, nullptr, nullptr, &tv);
        }
        if (r == -1 && errno != EINTR) {
            SleepUs(left); // cannot wait on the eventfd: keep the pace anyway
            return stopReq.load(std::memory_order_acquire);
        }
    }
}

int CameraCapture::StopThread()
{
    if (!m_threadStarted)
        return 0;
    stopReq.store(true, std::memory_order_release);
    WakeThread();
    for (int i = 0; i < kStopChecks; ++i) {
        if (!m_running.load(std::memory_order_acquire))
            break;
        SleepUs(kStopCheckMs * 1000LL);
    }
    // The flag may still be clear because the thread has not begun, or set
    // because it is inside a long callback: only its end makes the buffers free.
    pthread_join(m_thread, nullptr);
    m_threadStarted = false;
    m_thread = pthread_t();
    stopReq.store(false, std::memory_order_release);
    DrainWake();
    return 0;
}

int CameraCapture::StopCameraCapture()
{
    if (!IsOpen())
        return MORV_CAM_NOT_OPEN;
    StopThread();
    puts("CameraCapture::StopCameraCapture() stop");
    CamCapture_Stop();
    CamCapture_Release();
    puts("CameraCapture::StopCameraCapture() release");
    return 0;
}

int CameraCapture::CloseCameraCapture()
{
    if (!IsOpen())
        return MORV_CAM_NOT_OPEN;
    StopThread();
    puts("CameraCapture::StopCameraCapture() stop");
    CamCapture_Stop();
    CamCapture_Release();
    return CamCapture_Close();
}

void* CameraCapture::doing_Capture(void* arg)
{
    static_cast<CameraCapture*>(arg)->CaptureLoop();
    return nullptr;
}

void CameraCapture::CaptureLoop()
{
    m_running.store(true, std::memory_order_release);
    pthread_setname_np(pthread_self(), "morv-capture");
    m_lastTakeUs = NowUs();
    while (m_running.load(std::memory_order_acquire)) {
        // The next frame is due one period (1000 / fps ms) after the previous
        // one was taken: the time its delivery took counts toward the period
        // instead of being added to it, so a camera at the set rate is
        // delivered at that rate and never faster. At least 1 ms whatever the
        // frame rate, so the loop never spins.
        long period = m_fps > 0 ? 1000L / m_fps : 0;
        long long pauseUs = m_lastTakeUs + period * 1000LL - NowUs();
        if (pauseUs < 1000)
            pauseUs = 1000;
        // A run of failures that come back at once (not a wait that timed
        // out) stretches the pause, up to one frame wait.
        if (m_failures >= 3) {
            unsigned shift = std::min(m_failures - 3, 7u);
            pauseUs = std::max(pauseUs, std::min(kFrameWaitMs, 10L << shift) * 1000LL);
        }
        if (WaitForStopOrTimeoutUs(pauseUs))
            break;
        if (stopReq.load(std::memory_order_acquire))
            break;
        if (m_deviceLost) {
            // The camera is gone: nothing to read until the owner stops us.
            if (WaitForStopOrTimeout(kFrameWaitMs))
                break;
            continue;
        }
        CamCapture_Frame();
    }
    m_running.store(false, std::memory_order_release);
    stopReq.store(false, std::memory_order_release);
    puts("CameraCapture::doing_Capture exit ");
}

int CameraCapture::CamCapture_Frame()
{
    long deadline = NowMs() + kFrameWaitMs;
    for (;;) {
        fd_set rset;
        FD_ZERO(&rset);
        FD_SET(m_fd, &rset);
        int maxFd = m_fd;
        if (m_wakeFd >= 0) {
            FD_SET(m_wakeFd, &rset);
            maxFd = std::max(maxFd, m_wakeFd);
        }
        long left = std::max(0L, deadline - NowMs());
        struct timeval tv;
        tv.tv_sec = left / 1000;
        tv.tv_usec = (left % 1000) * 1000;
        int r = select(maxFd + 1, &rset, nullptr, nullptr, &tv);
        if (r == -1) {
            if (errno == EINTR && NowMs() < deadline)
                continue; // a signal is not a failed wait
            m_lastTakeUs = NowUs();
            ++m_failures;
            if (ShouldReport(m_failures))
                printf("info::%s ::Select Error\n", "CamCapture_Frame");
            return MORV_CAM_FRAME_WAIT;
        }
        if (r == 0) {
            // One line a second at most; not counted as a failure that
            // stretches the pause, since the wait itself took the time.
            printf("info::%s ::Select Timeout\n", "CamCapture_Frame");
            return MORV_CAM_FRAME_WAIT;
        }
        if (!FD_ISSET(m_fd, &rset))
            return 0; // woken for a stop
        m_lastTakeUs = NowUs();
        return CamCapture_CallBack();
    }
}

int CameraCapture::CamCapture_CallBack()
{
    struct v4l2_buffer buf;
    memset(&buf, 0, sizeof(buf));
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    if (xioctl(m_fd, VIDIOC_DQBUF, &buf) == -1) {
        int err = errno;
        ++m_failures;
        if (ShouldReport(m_failures))
            printf("Error::%s ::VIDIOC_DQBUF\n", "CamCapture_CallBack");
        if (err == ENODEV) {
            m_deviceLost = true;
            printf("info::%s ::device lost, waiting for stop\n", "CamCapture_CallBack");
        }
        return MORV_CAM_SET_FAILED;
    }

#ifndef CAMERACAPTURE_DELIVER_OLDEST
    // When a delivery took longer than a frame period, done buffers have piled
    // up and the first one is several periods old: hand out the newest, give
    // the older ones back unread.
    for (;;) {
        fd_set rset;
        FD_ZERO(&rset);
        FD_SET(m_fd, &rset);
        struct timeval zero = {0, 0};
        if (select(m_fd + 1, &rset, nullptr, nullptr, &zero) != 1)
            break;
        struct v4l2_buffer next;
        memset(&next, 0, sizeof(next));
        next.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        next.memory = V4L2_MEMORY_MMAP;
        if (xioctl(m_fd, VIDIOC_DQBUF, &next) == -1)
            break;
        if (xioctl(m_fd, VIDIOC_QBUF, &buf) == -1) {
            if (errno == ENODEV)
                m_deviceLost = true;
            printf("Error::%s ::VIDIOC_QBUF\n", "CamCapture_CallBack");
        }
        buf = next;
    }
#endif

    if (buf.index >= m_bufCount || buf.bytesused > m_buffers[buf.index].length) {
        ++m_failures;
        if (ShouldReport(m_failures))
            printf("Error::%s ::bad buffer index %u bytesused %u, skipped\n", "CamCapture_CallBack",
                   buf.index, buf.bytesused);
    } else {
        m_failures = 0;
        uint32_t bar = (m_height > 50 ? 20u : 1u) * static_cast<uint32_t>(m_width);
        if (m_frameCallBack != nullptr && buf.bytesused >= bar)
            m_frameCallBack(m_buffers[buf.index].start, static_cast<int>(buf.bytesused), m_width, m_height);
    }

    if (xioctl(m_fd, VIDIOC_QBUF, &buf) == -1) {
        int err = errno;
        printf("Error::%s ::VIDIOC_QBUF\n", "CamCapture_CallBack");
        if (err == ENODEV)
            m_deviceLost = true;
        return MORV_CAM_SET_FAILED;
    }
    return 0;
}

int CameraCapture::GetCameraVideoFormat(char* buf, int size)
{
    if (buf == nullptr || size < 1)
        return MORV_CAM_BAD_ARGUMENT;
    if (!IsOpen())
        return MORV_CAM_NOT_OPEN;
    struct v4l2_format fmt;
    memset(&fmt, 0, sizeof(fmt));
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (ioctl(m_fd, VIDIOC_G_FMT, &fmt) == -1)
        return MORV_CAM_QUERY_FAILED;
    for (uint32_t i = 0;; ++i) {
        struct v4l2_fmtdesc desc;
        memset(&desc, 0, sizeof(desc));
        desc.index = i;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (ioctl(m_fd, VIDIOC_ENUM_FMT, &desc) == -1)
            break;
        if (desc.pixelformat != fmt.fmt.pix.pixelformat)
            continue;
        char code[5];
        for (int k = 0; k < 4; ++k)
            code[k] = static_cast<char>((desc.pixelformat >> (8 * k)) & 0xff);
        code[4] = '\0';
        snprintf(buf, static_cast<size_t>(size), "%s", code);
        printf("video pix format:%s\n", buf);
        return 0;
    }
    return MORV_CAM_RESOLUTION;
}

char* CameraCapture::EnumCameraVideoFormat()
{
    if (!IsOpen())
        return nullptr;
    std::vector<tag_CameraVideoFmt> list;
    for (uint32_t i = 0;; ++i) {
        struct v4l2_fmtdesc desc;
        memset(&desc, 0, sizeof(desc));
        desc.index = i;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (ioctl(m_fd, VIDIOC_ENUM_FMT, &desc) == -1)
            break;
        // The driver's text is not trusted to be terminated.
        char tip[sizeof(desc.description) + 1];
        memcpy(tip, desc.description, sizeof(desc.description));
        tip[sizeof(desc.description)] = '\0';
        char c0 = static_cast<char>(desc.pixelformat & 0xff);
        char c1 = static_cast<char>((desc.pixelformat >> 8) & 0xff);
        char c2 = static_cast<char>((desc.pixelformat >> 16) & 0xff);
        char c3 = static_cast<char>((desc.pixelformat >> 24) & 0xff);
        printf("video pix format :%c%c%c%c descript:%s\n", c0, c1, c2, c3, tip);
        tag_CameraVideoFmt entry;
        memset(&entry, 0, sizeof(entry));
        snprintf(entry.name, sizeof(entry.name), "%c%c%c%c", c0, c1, c2, c3);
        snprintf(entry.tip, sizeof(entry.tip), "%s", tip);
        list.push_back(entry);
    }
    return OrganizeVideoFmtJSONStr(list);
}

int CameraCapture::GetCameraExposureMold()
{
    if (!IsOpen())
        return MORV_CAM_NOT_OPEN;
    struct v4l2_control ctrl;
    memset(&ctrl, 0, sizeof(ctrl));
    ctrl.id = V4L2_CID_EXPOSURE_AUTO;
    if (ioctl(m_fd, VIDIOC_G_CTRL, &ctrl) == -1) {
        puts("Get exposure auto Type failed");
        return MORV_CAM_QUERY_FAILED;
    }
    printf("Get Exposure Auto Type:[%d]\n", ctrl.value);
    return ctrl.value;
}

int CameraCapture::GetCameraExposureLevel()
{
    if (!IsOpen())
        return MORV_CAM_NOT_OPEN;
    struct v4l2_control ctrl;
    memset(&ctrl, 0, sizeof(ctrl));
    ctrl.id = V4L2_CID_EXPOSURE_ABSOLUTE;
    int r = ioctl(m_fd, VIDIOC_G_CTRL, &ctrl);
    if (r == -1) {
        printf("Get exposure LEVEL failed (%d)\n", r);
        return MORV_CAM_QUERY_FAILED;
    }
    printf("Get Exposure Level :[%d]\n", ctrl.value);
    return ctrl.value;
}

int CameraCapture::GetCameraExposureGear()
{
    if (!IsOpen())
        return MORV_CAM_NOT_OPEN;
    struct v4l2_control ctrl;
    memset(&ctrl, 0, sizeof(ctrl));
    ctrl.id = V4L2_CID_EXPOSURE;
    int r = ioctl(m_fd, VIDIOC_G_CTRL, &ctrl);
    if (r == -1) {
        printf("Get exposure LEVEL failed (%d)\n", r);
        return MORV_CAM_QUERY_FAILED;
    }
    return ctrl.value;
}

int CameraCapture::SetCameraExposureLevel(int level)
{
    if (!IsOpen())
        return MORV_CAM_NOT_OPEN;
    if (level < 0 || GetCameraExposureMold() != 3)
        return MORV_CAM_BAD_ARGUMENT;
    struct v4l2_control ctrl;
    memset(&ctrl, 0, sizeof(ctrl));
    ctrl.id = V4L2_CID_EXPOSURE_ABSOLUTE;
    ctrl.value = level;
    int r = ioctl(m_fd, VIDIOC_S_CTRL, &ctrl);
    if (r == -1) {
        printf("Set exposure LEVEL failed (%d)\n", r);
        return MORV_CAM_SET_FAILED;
    }
    printf("Set Exposure Level :[%d] OK\n", level);
    return 0;
}

int CameraCapture::SetCameraExposureManual()
{
    if (!IsOpen())
        return MORV_CAM_NOT_OPEN;
    struct v4l2_control ctrl;
    memset(&ctrl, 0, sizeof(ctrl));
    ctrl.id = V4L2_CID_EXPOSURE_AUTO;
    ctrl.value = 3;
    int r = ioctl(m_fd, VIDIOC_S_CTRL, &ctrl);
    if (r == -1) {
        printf("Get exposure level failed (%d)\n", r);
        return MORV_CAM_SET_FAILED;
    }
    return 0;
}
