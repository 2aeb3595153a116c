// The rehearsal photograph: which sizes are rehearsed and when, that its
// caller never waits for it, that it leaves nothing behind on disk, and that
// the photograph after it finds its memory ready. A process of its own: the
// memory test needs a heap no other photograph has grown.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cimageprocessserver.h"
#include "photographrehearsal.h"
#include "testfs.h"

namespace {

using Size = std::pair<int, int>;
using namespace std::chrono_literals;

// Work that records each size and holds the first run until Open.
class HeldWork
{
public:
    PhotographRehearsal::Work Work()
    {
        return [this](int w, int h) {
            std::unique_lock<std::mutex> hold(m_lock);
            m_sizes.emplace_back(w, h);
            m_changed.notify_all();
            m_changed.wait(hold, [&] { return m_open || m_sizes.size() > 1; });
        };
    }
    // Waits until the first run has begun.
    bool WaitFirst()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, 10s, [&] { return !m_sizes.empty(); });
    }
    void Open()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    std::vector<Size> Sizes()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_sizes;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Size> m_sizes;
    bool m_open = false;
};

struct Case
{
    const char* name;
    std::vector<Size> asked; // the first is asked before the others, which come while it runs
    std::vector<Size> rehearsed;
};

TEST(PhotographRehearsal, RehearsesEachNewSizeOnceAndTheNewestOfThoseAskedMeanwhile)
{
    const Case cases[] = {
        {"one size asked again", {{640, 480}, {640, 480}}, {{640, 480}}},
        {"a new size", {{640, 480}, {1280, 720}}, {{640, 480}, {1280, 720}}},
        {"the newest of those asked while one runs",
         {{640, 480}, {1280, 720}, {1920, 1080}},
         {{640, 480}, {1920, 1080}}},
        {"back to the running size meanwhile", {{640, 480}, {1280, 720}, {640, 480}}, {{640, 480}}},
        {"no size", {{0, 480}, {640, -1}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldWork work;
        PhotographRehearsal rehearsal(work.Work());
        rehearsal.Prepare(c.asked[0].first, c.asked[0].second);
        const bool started = !c.rehearsed.empty();
        if (started) {
            ASSERT_TRUE(work.WaitFirst());
        }
        // Returned at once although the first run is held.
        for (size_t i = 1; i < c.asked.size(); ++i) {
            rehearsal.Prepare(c.asked[i].first, c.asked[i].second);
        }
        work.Open();
        const int expected = int(c.rehearsed.size());
        EXPECT_TRUE(rehearsal.WaitFinished(expected, 10s));
        // Nothing more follows.
        EXPECT_FALSE(rehearsal.WaitFinished(expected + 1, 300ms));
        EXPECT_EQ(work.Sizes(), c.rehearsed);
        EXPECT_EQ(rehearsal.Finished(), expected);
    }
}

TEST(PhotographRehearsal, GoingAwayWaitsForTheRunningOneAndDropsTheOneAskedAfter)
{
    HeldWork work;
    auto rehearsal = std::make_unique<PhotographRehearsal>(work.Work());
    rehearsal->Prepare(640, 480);
    ASSERT_TRUE(work.WaitFirst());
    rehearsal->Prepare(1280, 720);
    std::promise<void> gone;
    std::thread destroy([&] {
        rehearsal.reset();
        gone.set_value();
    });
    auto done = gone.get_future();
    EXPECT_EQ(done.wait_for(200ms), std::future_status::timeout); // held: it waits
    work.Open();
    destroy.join();
    EXPECT_EQ(work.Sizes(), (std::vector<Size>{{640, 480}}));
}

// TMPDIR pointed at a folder for the life of the object.
class TmpDirAt
{
public:
    explicit TmpDirAt(const std::string& folder)
    {
        const char* old = getenv("TMPDIR");
        m_had = old != nullptr;
        if (old) {
            m_old = old;
        }
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TmpDirAt()
    {
        if (m_had) {
            setenv("TMPDIR", m_old.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

private:
    bool m_had = false;
    std::string m_old;
};

TEST(PhotographRehearsal, RehearsalLeavesNothingBehindAndFailsCleanWhereItCannotWrite)
{
    testfs::ScratchDir scratch;
    ASSERT_FALSE(scratch.path().empty());
    {
        TmpDirAt tmp(scratch.path());
        EXPECT_TRUE(PhotographRehearsal::Rehearse(640, 480));
        EXPECT_TRUE(testfs::listDir(scratch.path()).empty());
    }
    // A folder it may not write into (root is refused nothing: the child runs
    // as nobody then), and one that is not there.
    chmod(scratch.path().c_str(), 0555);
    const auto refused = [&] {
        TmpDirAt tmp(scratch.path());
        return PhotographRehearsal::Rehearse(640, 480) ? 1 : 0;
    };
    EXPECT_EQ(geteuid() == 0 ? testfs::asNobody(refused) : testfs::inChild(refused), 0);
    chmod(scratch.path().c_str(), 0755);
    TmpDirAt missing(scratch / "missing");
    EXPECT_FALSE(PhotographRehearsal::Rehearse(640, 480));
    // Sizes no frame the image library takes can have: refused, without a
    // crash or an exception out of the call.
    EXPECT_FALSE(PhotographRehearsal::Rehearse(16385, 480));
    EXPECT_FALSE(PhotographRehearsal::Rehearse(16384, 16384));
}

long MinorFaults()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A camera-like frame made without a picture-sized buffer (which would grow
// the heap the test measures): each row starts one pixel further into one
// short run of grey levels, so diagonal stripes.
std::vector<unsigned char> StripedFrame(int width, int height)
{
    std::vector<unsigned char> run(size_t(width + height) * 3);
    for (size_t i = 0; i < run.size(); ++i) {
        run[i] = static_cast<unsigned char>((i / 3) % 251);
    }
    tjhandle tj = tjInitCompress();
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    std::vector<unsigned char> jpeg;
    if (tjCompress2(tj, run.data(), width, 3, height, TJPF_BGR, &bytes, &size, TJSAMP_422, 85, 0) == 0) {
        jpeg.assign(bytes, bytes + size);
    }
    tjFree(bytes);
    tjDestroy(tj);
    return jpeg;
}

// Fresh pages a photograph of the frame touches.
long PhotographFaults(const std::vector<unsigned char>& frame, int width, int height, const std::string& path)
{
    CImageProcessServer server;
    const long before = MinorFaults();
    EXPECT_EQ(server.SaveVideoData(const_cast<unsigned char*>(frame.data()), width, height, 0, path.c_str()),
              0);
    return MinorFaults() - before;
}

TEST(PhotographRehearsal, PhotographAfterTheRehearsalOfItsSizeFindsItsMemoryReady)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator and shadow memory decide the fresh pages";
#endif
    testfs::ScratchDir scratch;
    const std::string path = scratch / "photograph.jpg";
    // A size never photographed maps the decoded picture afresh (the control:
    // the measure sees it), one rehearsed does not.
    const int smallW = 1280, smallH = 720, w = 2592, h = 1944;
    const long smallPages = long(smallW) * smallH * 3 / 4096;
    const long pages = long(w) * h * 3 / 4096;
    const std::vector<unsigned char> small = StripedFrame(smallW, smallH), large = StripedFrame(w, h);
    ASSERT_FALSE(small.empty());
    ASSERT_FALSE(large.empty());
    EXPECT_GT(PhotographFaults(small, smallW, smallH, path), smallPages / 2);
    ASSERT_TRUE(PhotographRehearsal::Rehearse(w, h));
    EXPECT_LT(PhotographFaults(large, w, h, path), pages / 4);
}

} // namespace
