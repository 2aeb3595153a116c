// Page detection and both deskew modes from two threads at once, each on its
// own image: the library keeps no state between calls, so every thread must
// get what one thread alone gets.
#include "morvimage.h"
#include "pagescene.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct ImageDeleter
{
    // mcvReleaseImage takes the pointer's address, so the deleter passes its own copy of it.
    void operator()(McvImage* image) const { mcvReleaseImage(&image); }
};
using ImagePtr = std::unique_ptr<McvImage, ImageDeleter>;

// One run's results, field by field. A zero field means that step failed or was never reached.
struct Outcome
{
    int count = 0;
    // The x and y of the first rect's four corners, interleaved.
    std::array<int, 8> corners{};
    float pageSkew = 0, textSkew = 0;
    int cutWidth = 0, cutHeight = 0;

    // Skews are compared exactly: the same bytes must give bit-identical floats whether or not
    // another thread runs.
    bool operator==(const Outcome& o) const
    {
        return count == o.count && corners == o.corners && pageSkew == o.pageSkew && textSkew == o.textSkew &&
               cutWidth == o.cutWidth && cutHeight == o.cutHeight;
    }
};

// The steps run in a fixed order: load, search, both skew modes, deskew, detect on the
// straightened picture, then cut. An early return leaves the later fields at zero.
Outcome RunAll(const std::vector<uint8_t>& jpeg)
{
    Outcome out;
    std::vector<uint8_t> bytes = jpeg; // the library reads the caller's buffer
    ImagePtr image(mcvLoadFromVideoData(bytes.data(), 0, 0, MCV_VIDEO_MJPG, 96, 96));
    if (!image)
        return out;
    // The first detection uses MCV_DETECT_SEARCH. The one on the straightened picture passes 0 and
    // so takes the page found while deskewing.
    McvRectList found = mcvDetectRect1(image.get(), 0, MCV_DETECT_SEARCH);
    out.count = found.count;
    for (int i = 0; i < 4 && found.count > 0; ++i) {
        out.corners[size_t(2 * i)] = found.rect[0].corner[i].x;
        out.corners[size_t(2 * i + 1)] = found.rect[0].corner[i].y;
    }
    // Return codes are ignored here; a failed estimate leaves that skew at 0, which the comparison
    // still catches.
    mcvEstimateSkew(image.get(), MCV_SKEW_PAGE, &out.pageSkew);
    mcvEstimateSkew(image.get(), MCV_SKEW_TEXT, &out.textSkew);
    ImagePtr straight(mcvAdjustSkew(image.get(), MCV_SKEW_PAGE));
    if (!straight)
        return out;
    McvRectList carried = mcvDetectRect1(straight.get(), 0, 0);
    if (carried.count > 0) {
        ImagePtr cut(mcvCutR(straight.get(), &carried.rect[0], carried.rect[0].cutMode));
        if (cut) {
            out.cutWidth = cut->width;
            out.cutHeight = cut->height;
        }
    }
    return out;
}

TEST(PageThreads, TwoThreadsGetWhatOneGets)
{
    PageScene thumb;
    thumb.name = "thumb";
    thumb.angle = 4;
    thumb.page = {600, 780};
    thumb.occluderCentre = {945, 470};
    thumb.occluderSize = {260, 120};
    thumb.seed = 80;
    PageScene askew;
    askew.name = "askew";
    askew.angle = 52;
    askew.page = {540, 700};
    askew.seed = 85;
    // Each scene is rendered once, so the reference and the threads read identical JPEG bytes.
    const std::vector<uint8_t> jpegs[2] = {RenderScene(thumb).jpeg, RenderScene(askew).jpeg};
    // The single-thread reference is computed before any thread starts.
    const Outcome alone[2] = {RunAll(jpegs[0]), RunAll(jpegs[1])};
    // Without a page both outcomes would be all zeros, and equal ones would prove nothing.
    ASSERT_EQ(alone[0].count, 1);
    ASSERT_EQ(alone[1].count, 1);

    constexpr int kRounds = 3;
    // Each thread writes only its own row together[t], so no slot is shared between threads.
    Outcome together[2][kRounds];
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r)
                together[t][r] = RunAll(jpegs[t]);
        });
    // Results are read only after every thread has joined.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 2; ++t)
        for (int r = 0; r < kRounds; ++r)
            EXPECT_TRUE(together[t][r] == alone[t]) << "thread " << t << " round " << r;
}

} // namespace
