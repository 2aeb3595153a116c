/*
 * Warms up the photograph path for a frame size on a background thread. Prepare records the wanted
 * size and starts the thread once. Loop runs the work for each new size outside the lock and
 * counts finished runs, which Finished and WaitFinished read. The default work, Rehearse, draws a
 * tilted page, encodes it as a 4:2:2 JPEG with libjpeg-turbo and saves it through a private
 * CImageProcessServer into a temporary folder that is then removed. The destructor stops the loop
 * and joins the thread.
 */
#include "photographrehearsal.h"

#include "cimageprocessserver.h"

#include <dirent.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The largest frame the image library takes.
constexpr int kMaxSide = 16384;
// 2^26 = 67,108,864 pixels; 16384 x 16384 passes the side check but is refused by this one.
constexpr int64_t kMaxPixels = int64_t(1) << 26;

// A tilted light page with dark text lines on a darker desk, in B,G,R: enough
// of a page that the crop deskews, finds and cuts it as it would a real one.
std::vector<unsigned char> DrawPage(int width, int height)
{
    std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 3);
    const double angle = 4.0 * M_PI / 180.0, c = std::cos(angle), s = std::sin(angle);
    const double cx = width / 2.0, cy = height / 2.0;
    const double halfW = width * 0.36, halfH = height * 0.4;
    // Example at 1944 rows: line = 38.88, so a dark stripe about 15.6 rows thick starts every
    // 77.76 rows.
    const double line = std::max(8.0, height / 50.0);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = pixels.data() + size_t(y) * size_t(width) * 3;
        for (int x = 0; x < width; ++x) {
            // u and v are the pixel's offsets from the centre, rotated back by the page angle, so
            // the page test below is a plain rectangle check.
            const double u = (x - cx) * c + (y - cy) * s, v = -(x - cx) * s + (y - cy) * c;
            // The desk varies between 60 and 75 with x + y, so it is not a flat colour.
            unsigned char grey = static_cast<unsigned char>(60 + (x + y) % 16);
            if (std::fabs(u) < halfW && std::fabs(v) < halfH) {
                const bool text = std::fabs(u) < halfW * 0.85 && std::fabs(v) < halfH * 0.85 &&
                                  std::fmod(v + halfH, 2 * line) < line * 0.4;
                grey = text ? 40 : 225;
            }
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey;
        }
    }
    return pixels;
}

// The frame as a camera sends it (4:2:2 MJPG); empty when it does not encode.
std::vector<unsigned char> EncodeFrame(const std::vector<unsigned char>& pixels, int width, int height)
{
    std::vector<unsigned char> jpeg;
    tjhandle tj = tjInitCompress();
    if (!tj) {
        return jpeg;
    }
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    // On failure jpeg stays empty, which the caller treats as failure.
    if (tjCompress2(tj, pixels.data(), width, 0, height, TJPF_BGR, &bytes, &size, TJSAMP_422, 85, 0) == 0) {
        jpeg.assign(bytes, bytes + size);
    }
    // bytes is freed on both paths; the vector holds its own copy.
    tjFree(bytes);
    tjDestroy(tj);
    return jpeg;
}

// Removes the folder and whatever a failed write left in it.
void RemoveFolder(const std::string& folder)
{
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                // Every entry except . and .. is unlinked, so the rmdir below can succeed only
                // when the folder has no subfolders.
                unlink((folder + "/" + name).c_str());
            }
        }
        closedir(dir);
    }
    rmdir(folder.c_str());
}

} // namespace

// The default work discards Rehearse's result.
PhotographRehearsal::PhotographRehearsal() : PhotographRehearsal([](int w, int h) { Rehearse(w, h); }) {}

PhotographRehearsal::PhotographRehearsal(Work work) : m_work(std::move(work)) {}

PhotographRehearsal::~PhotographRehearsal()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Set under the lock so Loop cannot miss it between checking its predicate and starting to
        // wait.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void PhotographRehearsal::Prepare(int width, int height)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Compared with the last size asked for, not the last size done, so repeating a size while
        // it runs starts nothing new.
        if (width == m_wantWidth && height == m_wantHeight) {
            return;
        }
        m_wantWidth = width;
        m_wantHeight = height;
        if (!m_thread.joinable()) {
            // The thread starts on the first valid size. Starting it under the lock stops two
            // Prepare calls from both creating it.
            m_thread = std::thread(&PhotographRehearsal::Loop, this);
        }
    }
    m_wake.notify_all();
}

int PhotographRehearsal::Finished()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_finished;
}

bool PhotographRehearsal::WaitFinished(int count, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> hold(m_lock);
    // The predicate is checked again on every wake, which absorbs spurious wakes and notifications
    // meant for other waiters.
    return m_wake.wait_for(hold, limit, [&] { return m_finished >= count; });
}

void PhotographRehearsal::Loop()
{
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_wake.wait(hold,
                    [&] { return m_stop || m_wantWidth != m_doneWidth || m_wantHeight != m_doneHeight; });
        // Stop is checked before new work is taken, so a size asked for but not yet begun is
        // dropped.
        if (m_stop) {
            return;
        }
        // The size is marked done before unlocking, so a Prepare for a different size during the
        // run makes want differ again. Example: while 640x480 runs, 1280x720 and then 1920x1080
        // are asked for; one more run follows, at 1920x1080, and m_finished ends at 2.
        m_doneWidth = m_wantWidth;
        m_doneHeight = m_wantHeight;
        const int width = m_doneWidth, height = m_doneHeight;
        // m_work runs without the lock, so Prepare, Finished and the destructor are not blocked
        // for a whole photograph.
        hold.unlock();
        m_work(width, height);
        hold.lock();
        ++m_finished;
        // Wakes WaitFinished callers; Loop itself waits on the same variable.
        m_wake.notify_all();
    }
}

bool PhotographRehearsal::Rehearse(int width, int height)
{
    // Larger frames are refused by the image library: nothing to prepare.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        int64_t(width) * height > kMaxPixels) {
        return false;
    }
    std::vector<unsigned char> frame;
    try {
        // DrawPage allocates width x height x 3 bytes, up to 201,326,592 bytes at the pixel limit,
        // so an allocation failure is reported as false.
        frame = EncodeFrame(DrawPage(width, height), width, height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (frame.empty()) {
        return false;
    }
    const char* tmp = getenv("TMPDIR");
    // mkdtemp replaces the trailing XXXXXX in place, so folder must be a writable string; an empty
    // TMPDIR falls back to /tmp.
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/.photograph-rehearsal-XXXXXX";
    if (!mkdtemp(&folder[0])) {
        return false;
    }
    printf("[PhotographRehearsal] %dx%d\n", width, height);
    CImageProcessServer server;
    server.SetAutoCrop(0);
    const int ret = server.SaveVideoData(frame.data(), width, height, 0, (folder + "/rehearsal.jpg").c_str());
    // The folder is removed whether or not the save succeeded.
    RemoveFolder(folder);
    return ret == 0;
}
