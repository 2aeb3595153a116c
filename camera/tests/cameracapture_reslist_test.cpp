// The resolution list over simulated cameras with different format tables
// (SIMCAM_FORMATS, set per test in CMakeLists.txt): only MJPG's discrete
// sizes, wherever MJPG stands in the format list, widest first, equal widths
// taller first, each size once; the text is cJSON's formatted print.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cameracapture.h"
#include "simcam_device.h"

namespace {

std::string Entry(int no, int w, int h)
{
    return "{\n\t\t\"res-no\":\t" + std::to_string(no) + ",\n\t\t\"res-w\":\t" + std::to_string(w) +
           ",\n\t\t\"res-h\":\t" + std::to_string(h) + "\n\t}";
}

std::string ListText(const std::vector<std::pair<int, int>>& sizes)
{
    std::string text = "[";
    for (size_t i = 0; i < sizes.size(); ++i) {
        text += (i ? ", " : "") + Entry(static_cast<int>(i), sizes[i].first, sizes[i].second);
    }
    return text + "]";
}

struct ListCase
{
    const char* formats; // the SIMCAM_FORMATS this run was started with
    std::vector<std::pair<int, int>> expected;
};

const ListCase kCases[] = {
    // The default camera: YUYV first, MJPG second.
    {"", {{2592, 1944}, {1920, 1080}, {1280, 720}, {640, 480}}},
    // MJPG fifth, with repeats apart from each other and two heights at 1280;
    // sizes of the other formats stay out.
    {"YUYV:800x600,640x480;NV12:640x480;RGB3:320x240;H264:1920x1080;"
     "MJPG:1280x720,640x480,1920x1080,1280x960,1280x720,640x480",
     {{1920, 1080}, {1280, 960}, {1280, 720}, {640, 480}}},
    // No MJPG at all: no list, and no size can be set.
    {"YUYV:640x480,1280x720", {}},
};

TEST(CaptureResolutionList, MjpgDiscreteSizesWidestFirstWithoutRepeats)
{
    if (!simcamtest::Loaded()) {
        FAIL() << "the simulated camera is not preloaded: run this test through ctest";
    }
    const char* env = getenv("SIMCAM_FORMATS");
    std::string formats = env ? env : "";
    const ListCase* c = nullptr;
    for (const ListCase& k : kCases) {
        if (formats == k.formats) {
            c = &k;
        }
    }
    ASSERT_NE(nullptr, c) << "no expectation for SIMCAM_FORMATS=" << formats;

    CameraCapture cap;
    ASSERT_EQ(0, cap.OpenCameraCapture(simcamtest::DevicePath()));
    char* text = cap.GetCameraResList();
    if (c->expected.empty()) {
        EXPECT_EQ(nullptr, text);
        EXPECT_EQ(-37, cap.SetCameraResolution(0));
    } else {
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(ListText(c->expected), text);
        // Asking again gives the same list, not a longer one.
        char* again = cap.GetCameraResList();
        ASSERT_NE(nullptr, again);
        EXPECT_STREQ(text, again);
        free(again);
        int last = static_cast<int>(c->expected.size()) - 1;
        EXPECT_EQ(0, cap.SetCameraResolution(last));
        EXPECT_EQ(last, cap.GetCameraResolution());
        EXPECT_EQ(-37, cap.SetCameraResolution(last + 1));
    }
    free(text);
}

} // namespace
