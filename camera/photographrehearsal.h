// The first photograph of a frame size, made ahead of the user's: on a thread
// of its own when a stream of that size starts, a photograph (deskew and crop
// included) of a page drawn at that size is made and thrown away. It leaves
// what every later photograph reuses: the image library's pixel blocks and
// the C library's heap grown to a photograph's peak, OpenCV's worker threads
// started, the code paged in. Without it the user's first photograph pays the
// 16-49 MB of fresh pages (4,000-12,600 page faults at 2592x1944) itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class PhotographRehearsal
{
public:
    // Makes one photograph of the given size; the default is Rehearse.
    using Work = std::function<void(int width, int height)>;

    PhotographRehearsal();
    explicit PhotographRehearsal(Work work);
    // Waits for the rehearsal under way; one asked for but not begun is dropped.
    ~PhotographRehearsal();
    PhotographRehearsal(const PhotographRehearsal&) = delete;
    PhotographRehearsal& operator=(const PhotographRehearsal&) = delete;

    // Returns at once. A size not rehearsed before is rehearsed on the
    // thread; sizes asked for while one runs are collapsed into the newest.
    void Prepare(int width, int height);

    // Rehearsals finished, and a wait until at least count have (false when
    // limit passed first).
    int Finished();
    bool WaitFinished(int count, std::chrono::milliseconds limit);

    // A page on a desk drawn at the size, encoded as a camera frame and
    // saved with automatic crop through a photograph server of its own into a
    // private folder that is removed again. False when anything failed.
    static bool Rehearse(int width, int height);

private:
    void Loop();

    Work m_work;
    std::mutex m_lock;
    std::condition_variable m_wake;
    int m_wantWidth = 0;
    int m_wantHeight = 0;
    int m_doneWidth = 0;
    int m_doneHeight = 0;
    int m_finished = 0;
    bool m_stop = false;
    std::thread m_thread; // started by the first Prepare
};
