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

constexpr uint32_t kMjpg = v4l2_fourcc('M', 'J', 'P', 'G');
constexpr unsigned kRequestedBuffers = 4;
constexpr int kStopChecks = 22;
constexpr long kStopCheckMs = 100;
constexpr long kFrameWaitMs = 1000;
// Shortest pause between two takes, so the loop never spins.
constexpr long long kMinPauseNs = 1000000;
// Back-off: from this many consecutive failures that come back at once, the
// pause doubles from kBackoffStartMs, at most kBackoffMaxDoublings times and
// never beyond one frame wait.
constexpr unsigned kBackoffAfterFailures = 3;
constexpr long kBackoffStartMs = 10;
constexpr unsigned kBackoffMaxDoublings = 7;

// The pause after `failures` consecutive failures that came back at once: 0
// below kBackoffAfterFailures.
long long BackoffNs(unsigned failures)
{
    if (failures < kBackoffAfterFailures) {
        return 0;
    }
    const unsigned doublings = std::min(failures - kBackoffAfterFailures, kBackoffMaxDoublings);
    return std::min(kFrameWaitMs, kBackoffStartMs << doublings) * 1000000LL;
}

// Frame-size gate: a frame shorter than kFrameBytesPerColumn bytes per pixel
// column is not a whole picture and is passed over; a strip of at most
// kStripMaxHeight rows needs one byte per column.
constexpr uint32_t kFrameBytesPerColumn = 20;
constexpr int kStripMaxHeight = 50;

uint32_t MinFrameBytes(int width, int height)
{
    return (height > kStripMaxHeight ? kFrameBytesPerColumn : 1u) * static_cast<uint32_t>(width);
}

// The value V4L2_CID_EXPOSURE_AUTO takes for manual exposure on these cameras.
constexpr int kExposureManual = 3;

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

// One V4L2 control read or written: 0, or -1 with errno.
int GetControl(int fd, uint32_t id, int* value)
{
    struct v4l2_control ctrl;
    memset(&ctrl, 0, sizeof(ctrl));
    ctrl.id = id;
    const int r = xioctl(fd, VIDIOC_G_CTRL, &ctrl);
    if (r == 0) {
        *value = ctrl.value;
    }
    return r;
}

int SetControl(int fd, uint32_t id, int value)
{
    struct v4l2_control ctrl;
    memset(&ctrl, 0, sizeof(ctrl));
    ctrl.id = id;
    ctrl.value = value;
    return xioctl(fd, VIDIOC_S_CTRL, &ctrl);
}

// Stream on or off: 0, or -35 after failedText.
int StreamSwitch(int fd, unsigned long request, const char* failedText)
{
    enum v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd, request, &type) == -1) {
        fputs(failedText, stdout);
        return MORV_CAM_SET_FAILED;
    }
    return 0;
}

// A capture record (format, stream parameters, crop bounds) asked of the
// driver: true when it answered.
template <typename Record> bool QueryCapture(int fd, unsigned long request, Record* record)
{
    memset(record, 0, sizeof(*record));
    record->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    return xioctl(fd, request, record) == 0;
}

// The capture pixel format at index: false past the last one.
bool EnumFormat(int fd, uint32_t index, struct v4l2_fmtdesc* desc)
{
    memset(desc, 0, sizeof(*desc));
    desc->index = index;
    desc->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    return xioctl(fd, VIDIOC_ENUM_FMT, desc) == 0;
}

// A memory-mapped capture buffer's request record.
struct v4l2_buffer MmapBuffer(unsigned index)
{
    struct v4l2_buffer buf;
    memset(&buf, 0, sizeof(buf));
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    buf.index = index;
    return buf;
}

// The four-character code as text, least significant byte first.
void FourCCText(uint32_t code, char (&text)[5])
{
    for (int k = 0; k < 4; ++k) {
        text[k] = static_cast<char>((code >> (8 * k)) & 0xff);
    }
    text[4] = '\0';
}

void SleepUs(long long us)
{
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(us / 1000000);
    ts.tv_nsec = static_cast<long>(us % 1000000) * 1000L;
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

long long NowNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

long NowMs()
{
    return static_cast<long>(NowNs() / 1000000);
}

long long NowUs()
{
    return NowNs() / 1000;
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
    if (list.empty()) {
        return nullptr;
    }
    cJSON* array = cJSON_CreateArray();
    if (array == nullptr) {
        return nullptr;
    }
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
    if (a.width != b.width) {
        return a.width > b.width;
    }
    return a.height > b.height;
}

bool LessSort(tag_CameraWidthAndHeight a, tag_CameraWidthAndHeight b)
{
    if (a.width != b.width) {
        return a.width < b.width;
    }
    return a.height < b.height;
}

CameraCapture::CameraCapture()
    : m_running(false), m_thread(), m_fd(), m_width(640), m_height(480), m_fps(15), m_devPath(),
      m_bufCount(0), m_buffers(nullptr), m_frameCallBack(nullptr), stopReq(false), m_opened(false),
      m_threadStarted(false), m_wakeFd(), m_deviceLost(false), m_failures(0), m_dueNs(0)
{
    m_running.store(false, std::memory_order_release);
    stopReq.store(false, std::memory_order_release);
    m_opened.store(false, std::memory_order_release);
    InitCamCapArgc();
    // Without it the thread's waits only end by their timeouts, which the
    // stop's checks cover as well.
    m_wakeFd.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

CameraCapture::~CameraCapture()
{
    if (IsOpen()) {
        CloseCameraCapture();
    }
    std::vector<tag_CameraWidthAndHeight>().swap(resList);
}

void CameraCapture::InitCamCapArgc()
{
    m_fd.reset();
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
    if (IsOpen()) {
        return 0;
    }
    if (devPath == nullptr || access(devPath, F_OK) != 0) {
        return MORV_CAM_UNKNOWN;
    }
    if (access(devPath, R_OK | W_OK) != 0) {
        return MORV_CAM_NO_ACCESS;
    }

    // Close-on-exec: a viewer started by the program must not inherit the camera.
    UniqueFD fd(open(devPath, O_RDWR | O_CLOEXEC));
    if (!fd.isValid()) {
        printf("Error::%s::Open %s filed\n", "OpenCameraCapture", devPath);
        return MORV_CAM_OPEN_FAILED;
    }

    struct v4l2_capability cap;
    memset(&cap, 0, sizeof(cap));
    if (xioctl(fd.get(), VIDIOC_QUERYCAP, &cap) == -1) {
        printf("Error:: %s ::VIDIOC_QUERYCAP Error\n", "OpenCameraCapture");
        return MORV_CAM_CAPABILITY;
    }
    if (!(cap.capabilities & V4L2_CAP_VIDEO_CAPTURE)) {
        printf("Error:: %s ::not Is a video capture device\n ", "OpenCameraCapture");
        return MORV_CAM_CAPABILITY;
    }
    if (!(cap.capabilities & V4L2_CAP_STREAMING)) {
        printf(" Error:: %s ::streaming I/O ioctls Error\n", "OpenCameraCapture");
        return MORV_CAM_CAPABILITY;
    }

    struct v4l2_cropcap cropcap;
    if (QueryCapture(fd.get(), VIDIOC_CROPCAP, &cropcap)) {
        struct v4l2_crop crop;
        memset(&crop, 0, sizeof(crop));
        crop.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        crop.c = cropcap.defrect;
        if (xioctl(fd.get(), VIDIOC_S_CROP, &crop) == -1) {
            if (errno == EINVAL) {
                puts("not support crop");
            }
            puts("can't set VIDIOC_S_CROP");
        }
    }

    m_fd = std::move(fd);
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
    if (!IsOpen()) {
        return MORV_CAM_NOT_OPEN;
    }
    struct v4l2_streamparm parm;
    return QueryCapture(m_fd.get(), VIDIOC_G_PARM, &parm)
               ? static_cast<int>(parm.parm.capture.timeperframe.denominator)
               : MORV_CAM_CAPABILITY;
}

int CameraCapture::SetCameraFPS(int fps)
{
    if (!IsOpen()) {
        return MORV_CAM_NOT_OPEN;
    }
    struct v4l2_streamparm parm;
    if (!QueryCapture(m_fd.get(), VIDIOC_G_PARM, &parm)) {
        return MORV_CAM_SET_FAILED;
    }
    parm.parm.capture.timeperframe.numerator = 1;
    parm.parm.capture.timeperframe.denominator = static_cast<uint32_t>(fps);
    if (xioctl(m_fd.get(), VIDIOC_S_PARM, &parm) == -1) {
        return MORV_CAM_SET_FAILED;
    }
    // A driver takes the nearest interval the camera supports and writes it
    // back: pace at the rate the device really runs at, not the one asked for
    // (a camera that only runs at 30 fps would otherwise be shown at 15).
    const v4l2_fract& t = parm.parm.capture.timeperframe;
    if (t.numerator != 0 && t.denominator != 0) {
        m_fps = static_cast<int>((uint64_t{t.denominator} + t.numerator / 2) / t.numerator);
    } else {
        m_fps = fps; // nothing written back: the request is all we know
    }
    return 0;
}

// The stream is always set to MJPG, so only MJPG sizes are offered: its
// discrete sizes, widest first (equal widths taller first), each once.
void CameraCapture::EnumerateResList()
{
    std::vector<tag_CameraWidthAndHeight> list;
    for (uint32_t fi = 0;; ++fi) {
        struct v4l2_fmtdesc desc;
        if (!EnumFormat(m_fd.get(), fi, &desc)) {
            break;
        }
        if (desc.pixelformat != kMjpg) {
            continue;
        }
        for (uint32_t si = 0;; ++si) {
            struct v4l2_frmsizeenum size;
            memset(&size, 0, sizeof(size));
            size.index = si;
            size.pixel_format = desc.pixelformat;
            if (xioctl(m_fd.get(), VIDIOC_ENUM_FRAMESIZES, &size) == -1) {
                break;
            }
            if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) {
                break; // a stepwise or continuous range is the only entry
            }
            int w = static_cast<int>(size.discrete.width);
            int h = static_cast<int>(size.discrete.height);
            if (w > 0 && h > 0) {
                list.push_back({w, h});
            }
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
    if (!IsOpen()) {
        return nullptr;
    }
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
    if (!IsOpen()) {
        return MORV_CAM_NOT_OPEN;
    }
    struct v4l2_format fmt;
    if (!QueryCapture(m_fd.get(), VIDIOC_G_FMT, &fmt)) {
        return MORV_CAM_QUERY_FAILED;
    }
    int w = static_cast<int>(fmt.fmt.pix.width);
    int h = static_cast<int>(fmt.fmt.pix.height);
    printf("w::%d,h::%d\n", w, h);
    for (size_t i = 0; i < resList.size(); ++i) {
        if (resList[i].width == w && resList[i].height == h) {
            return static_cast<int>(i);
        }
    }
    return MORV_CAM_RESOLUTION;
}

int CameraCapture::SetCameraResolution(int resNo)
{
    if (!IsOpen()) {
        return MORV_CAM_NOT_OPEN;
    }
    if (resList.empty()) {
        EnumerateResList();
    }
    if (resNo < 0 || static_cast<size_t>(resNo) >= resList.size()) {
        return MORV_CAM_RESOLUTION;
    }

    struct v4l2_format fmt;
    memset(&fmt, 0, sizeof(fmt));
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = static_cast<uint32_t>(resList[resNo].width);
    fmt.fmt.pix.height = static_cast<uint32_t>(resList[resNo].height);
    fmt.fmt.pix.pixelformat = kMjpg;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    if (xioctl(m_fd.get(), VIDIOC_S_FMT, &fmt) == -1) {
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
    if (!IsOpen()) {
        return MORV_CAM_NOT_OPEN;
    }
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
    if (xioctl(m_fd.get(), VIDIOC_REQBUFS, &req) == -1) {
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
    for (unsigned i = 0; i < m_bufCount; ++i) {
        m_buffers[i].start = MAP_FAILED;
    }

    for (unsigned i = 0; i < m_bufCount; ++i) {
        struct v4l2_buffer buf = MmapBuffer(i);
        if (xioctl(m_fd.get(), VIDIOC_QUERYBUF, &buf) == -1) {
            printf("Error::%s ::VIDIOC_QUERYBUF Error\n", "StartCameraCapture");
            CamCapture_Release();
            return MORV_CAM_SET_FAILED;
        }
        void* start = mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd.get(), buf.m.offset);
        if (start == MAP_FAILED) {
            printf("Error::%s ::mmap Error\n", "StartCameraCapture");
            CamCapture_Release();
            return MORV_CAM_SET_FAILED;
        }
        m_buffers[i].start = start;
        m_buffers[i].length = buf.length;
    }

    for (unsigned i = 0; i < m_bufCount; ++i) {
        struct v4l2_buffer buf = MmapBuffer(i);
        if (xioctl(m_fd.get(), VIDIOC_QBUF, &buf) == -1) {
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
    return StreamSwitch(m_fd.get(), VIDIOC_STREAMON, "Error::CamCapture_Start ::VIDIOC_STREAMON Error\n");
}

int CameraCapture::CamCapture_Stop()
{
    return StreamSwitch(m_fd.get(), VIDIOC_STREAMOFF, "Error::CamCapture_Stop ::VIDIOC_STREAMOFF\n");
}

void CameraCapture::CamCapture_Release()
{
    if (m_buffers != nullptr) {
        for (unsigned i = 0; i < m_bufCount; ++i) {
            if (m_buffers[i].start != MAP_FAILED && m_buffers[i].start != nullptr) {
                munmap(m_buffers[i].start, m_buffers[i].length);
            }
        }
        free(m_buffers);
        // Hand the driver's buffers back too: a driver refuses a new format
        // while a buffer queue exists, so a stopped camera could not change size.
        struct v4l2_requestbuffers req;
        memset(&req, 0, sizeof(req));
        req.count = 0;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        xioctl(m_fd.get(), VIDIOC_REQBUFS, &req);
    }
    m_buffers = nullptr;
    m_bufCount = 0;
}

int CameraCapture::CamCapture_Close()
{
    m_fd.reset();
    m_opened.store(false, std::memory_order_release);
    puts("CameraCapture::CamCapture_Close() stop");
    return 0;
}

void CameraCapture::WakeThread()
{
    if (m_wakeFd.isValid()) {
        uint64_t one = 1;
        ssize_t r = write(m_wakeFd.get(), &one, sizeof(one));
        (void)r; // the counter cannot overflow with one write per stop
    }
}

void CameraCapture::DrainWake()
{
    if (m_wakeFd.isValid()) {
        uint64_t value;
        ssize_t r = read(m_wakeFd.get(), &value, sizeof(value));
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
        if (stopReq.load(std::memory_order_acquire)) {
            return true;
        }
        long long left = deadline - NowUs();
        if (left <= 0) {
            return false;
        }
        struct timeval tv;
        tv.tv_sec = static_cast<time_t>(left / 1000000);
        tv.tv_usec = static_cast<suseconds_t>(left % 1000000);
        int r;
        if (m_wakeFd.isValid()) {
            fd_set rset;
            FD_ZERO(&rset);
            FD_SET(m_wakeFd.get(), &rset);
            r = select(m_wakeFd.get() + 1, &rset, nullptr, nullptr, &tv);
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
    if (!m_threadStarted) {
        return 0;
    }
    stopReq.store(true, std::memory_order_release);
    WakeThread();
    for (int i = 0; i < kStopChecks; ++i) {
        if (!m_running.load(std::memory_order_acquire)) {
            break;
        }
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

// The thread ended, the stream off and the buffers released, as a stop and a
// close both begin.
void CameraCapture::EndStreaming()
{
    StopThread();
    puts("CameraCapture::StopCameraCapture() stop");
    CamCapture_Stop();
    CamCapture_Release();
}

int CameraCapture::StopCameraCapture()
{
    if (!IsOpen()) {
        return MORV_CAM_NOT_OPEN;
    }
    EndStreaming();
    puts("CameraCapture::StopCameraCapture() release");
    return 0;
}

int CameraCapture::CloseCameraCapture()
{
    if (!IsOpen()) {
        return MORV_CAM_NOT_OPEN;
    }
    EndStreaming();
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
    m_dueNs = NowNs();
    while (m_running.load(std::memory_order_acquire)) {
        // A run of failures that come back at once (not a wait that timed
        // out) stretches the pause, up to one frame wait.
        const long long pauseNs = std::max({m_dueNs - NowNs(), kMinPauseNs, BackoffNs(m_failures)});
        if (WaitForStopOrTimeoutUs((pauseNs + 999) / 1000)) {
            break;
        }
        if (stopReq.load(std::memory_order_acquire)) {
            break;
        }
        if (m_deviceLost) {
            // The camera is gone: nothing to read until the owner stops us.
            if (WaitForStopOrTimeout(kFrameWaitMs)) {
                break;
            }
            continue;
        }
        CamCapture_Frame();
        NextDue();
    }
    m_running.store(false, std::memory_order_release);
    stopReq.store(false, std::memory_order_release);
    puts("CameraCapture::doing_Capture exit ");
}

// Takes are due one period (1/fps s, to the nanosecond) apart on a fixed
// schedule, so a camera at the set rate is delivered at that rate and never
// faster. The schedule does not move with each take: a take woken late is not
// followed by a later wait too, so lateness never adds up to a skipped frame.
// A schedule left more than a period behind (a long callback, a stalled
// camera) starts again from now instead of catching up in a burst.
void CameraCapture::NextDue()
{
    const long long periodNs = m_fps > 0 ? 1000000000LL / m_fps : 0;
    const long long now = NowNs();
    m_dueNs += periodNs;
    if (m_dueNs < now - periodNs) {
        m_dueNs = now;
    }
}

int CameraCapture::CamCapture_Frame()
{
    long deadline = NowMs() + kFrameWaitMs;
    for (;;) {
        fd_set rset;
        FD_ZERO(&rset);
        FD_SET(m_fd.get(), &rset);
        int maxFd = m_fd.get();
        if (m_wakeFd.isValid()) {
            FD_SET(m_wakeFd.get(), &rset);
            maxFd = std::max(maxFd, m_wakeFd.get());
        }
        long left = std::max(0L, deadline - NowMs());
        struct timeval tv;
        tv.tv_sec = left / 1000;
        tv.tv_usec = (left % 1000) * 1000;
        int r = select(maxFd + 1, &rset, nullptr, nullptr, &tv);
        if (r == -1) {
            if (errno == EINTR && NowMs() < deadline) {
                continue; // a signal is not a failed wait
            }
            ++m_failures;
            if (ShouldReport(m_failures)) {
                printf("info::%s ::Select Error\n", "CamCapture_Frame");
            }
            return MORV_CAM_FRAME_WAIT;
        }
        if (r == 0) {
            // One line a second at most; not counted as a failure that
            // stretches the pause, since the wait itself took the time.
            printf("info::%s ::Select Timeout\n", "CamCapture_Frame");
            return MORV_CAM_FRAME_WAIT;
        }
        if (!FD_ISSET(m_fd.get(), &rset)) {
            return 0; // woken for a stop
        }
        return CamCapture_CallBack();
    }
}

int CameraCapture::CamCapture_CallBack()
{
    struct v4l2_buffer buf = MmapBuffer(0);
    if (xioctl(m_fd.get(), VIDIOC_DQBUF, &buf) == -1) {
        int err = errno;
        ++m_failures;
        if (ShouldReport(m_failures)) {
            printf("Error::%s ::VIDIOC_DQBUF\n", "CamCapture_CallBack");
        }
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
        FD_SET(m_fd.get(), &rset);
        struct timeval zero = {0, 0};
        if (select(m_fd.get() + 1, &rset, nullptr, nullptr, &zero) != 1) {
            break;
        }
        struct v4l2_buffer next = MmapBuffer(0);
        if (xioctl(m_fd.get(), VIDIOC_DQBUF, &next) == -1) {
            break;
        }
        if (xioctl(m_fd.get(), VIDIOC_QBUF, &buf) == -1) {
            if (errno == ENODEV) {
                m_deviceLost = true;
            }
            printf("Error::%s ::VIDIOC_QBUF\n", "CamCapture_CallBack");
        }
        buf = next;
    }
#endif

    if (buf.index >= m_bufCount || buf.bytesused > m_buffers[buf.index].length) {
        ++m_failures;
        if (ShouldReport(m_failures)) {
            printf("Error::%s ::bad buffer index %u bytesused %u, skipped\n", "CamCapture_CallBack",
                   buf.index, buf.bytesused);
        }
    } else {
        m_failures = 0;
        if (m_frameCallBack != nullptr && buf.bytesused >= MinFrameBytes(m_width, m_height)) {
            m_frameCallBack(m_buffers[buf.index].start, static_cast<int>(buf.bytesused), m_width, m_height);
        }
    }

    if (xioctl(m_fd.get(), VIDIOC_QBUF, &buf) == -1) {
        int err = errno;
        printf("Error::%s ::VIDIOC_QBUF\n", "CamCapture_CallBack");
        if (err == ENODEV) {
            m_deviceLost = true;
        }
        return MORV_CAM_SET_FAILED;
    }
    return 0;
}

int CameraCapture::GetCameraVideoFormat(char* buf, int size)
{
    if (buf == nullptr || size < 1) {
        return MORV_CAM_BAD_ARGUMENT;
    }
    if (!IsOpen()) {
        return MORV_CAM_NOT_OPEN;
    }
    struct v4l2_format fmt;
    if (!QueryCapture(m_fd.get(), VIDIOC_G_FMT, &fmt)) {
        return MORV_CAM_QUERY_FAILED;
    }
    for (uint32_t i = 0;; ++i) {
        struct v4l2_fmtdesc desc;
        if (!EnumFormat(m_fd.get(), i, &desc)) {
            break;
        }
        if (desc.pixelformat != fmt.fmt.pix.pixelformat) {
            continue;
        }
        char code[5];
        FourCCText(desc.pixelformat, code);
        snprintf(buf, static_cast<size_t>(size), "%s", code);
        printf("video pix format:%s\n", buf);
        return 0;
    }
    return MORV_CAM_RESOLUTION;
}

char* CameraCapture::EnumCameraVideoFormat()
{
    if (!IsOpen()) {
        return nullptr;
    }
    std::vector<tag_CameraVideoFmt> list;
    for (uint32_t i = 0;; ++i) {
        struct v4l2_fmtdesc desc;
        if (!EnumFormat(m_fd.get(), i, &desc)) {
            break;
        }
        // The driver's text is not trusted to be terminated.
        char tip[sizeof(desc.description) + 1];
        memcpy(tip, desc.description, sizeof(desc.description));
        tip[sizeof(desc.description)] = '\0';
        char code[5];
        FourCCText(desc.pixelformat, code);
        printf("video pix format :%s descript:%s\n", code, tip);
        tag_CameraVideoFmt entry;
        memset(&entry, 0, sizeof(entry));
        snprintf(entry.name, sizeof(entry.name), "%s", code);
        snprintf(entry.tip, sizeof(entry.tip), "%s", tip);
        list.push_back(entry);
    }
    return OrganizeVideoFmtJSONStr(list);
}

// Reads one control: its value, or -36 after failedFormat (given the ioctl's
// result). valueFormat, when given, prints the value read.
int CameraCapture::ReadControl(uint32_t id, const char* failedFormat, const char* valueFormat)
{
    if (!IsOpen()) {
        return MORV_CAM_NOT_OPEN;
    }
    int value = 0;
    const int r = GetControl(m_fd.get(), id, &value);
    if (r == -1) {
        printf(failedFormat, r);
        return MORV_CAM_QUERY_FAILED;
    }
    if (valueFormat != nullptr) {
        printf(valueFormat, value);
    }
    return value;
}

// Writes one control: 0, or -35 after failedFormat (given the ioctl's result).
int CameraCapture::WriteControl(uint32_t id, int value, const char* failedFormat)
{
    const int r = SetControl(m_fd.get(), id, value);
    if (r == -1) {
        printf(failedFormat, r);
        return MORV_CAM_SET_FAILED;
    }
    return 0;
}

int CameraCapture::GetCameraExposureMold()
{
    return ReadControl(V4L2_CID_EXPOSURE_AUTO, "Get exposure auto Type failed\n",
                       "Get Exposure Auto Type:[%d]\n");
}

int CameraCapture::GetCameraExposureLevel()
{
    return ReadControl(V4L2_CID_EXPOSURE_ABSOLUTE, "Get exposure LEVEL failed (%d)\n",
                       "Get Exposure Level :[%d]\n");
}

int CameraCapture::GetCameraExposureGear()
{
    return ReadControl(V4L2_CID_EXPOSURE, "Get exposure LEVEL failed (%d)\n", nullptr);
}

int CameraCapture::SetCameraExposureLevel(int level)
{
    if (!IsOpen()) {
        return MORV_CAM_NOT_OPEN;
    }
    if (level < 0 || GetCameraExposureMold() != kExposureManual) {
        return MORV_CAM_BAD_ARGUMENT;
    }
    const int r = WriteControl(V4L2_CID_EXPOSURE_ABSOLUTE, level, "Set exposure LEVEL failed (%d)\n");
    if (r == 0) {
        printf("Set Exposure Level :[%d] OK\n", level);
    }
    return r;
}

int CameraCapture::SetCameraExposureManual()
{
    if (!IsOpen()) {
        return MORV_CAM_NOT_OPEN;
    }
    return WriteControl(V4L2_CID_EXPOSURE_AUTO, kExposureManual, "Get exposure level failed (%d)\n");
}
