// The part of a page inside the picture, for pages that run out of it.
#include "pagequad.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace {

using morvimage::AreaInside;
using morvimage::PartInside;
using morvimage::Quad;

const cv::Size kPicture(400, 300);

struct InsideCase
{
    const char* name;
    Quad page;
    bool found;
    double visibleArea; // of the page clipped by the picture
    double minShare;    // of that the quad found must keep
};

std::vector<InsideCase> Cases()
{
    return {
        {"whole-page", {{{50, 40}, {350, 60}, {330, 260}, {40, 250}}}, true, 0, 0.999},
        {"corner-beyond-left", {{{-40, 100}, {200, 20}, {300, 200}, {60, 280}}}, true, 0, 0.9},
        {"side-beyond-bottom", {{{80, 150}, {320, 150}, {320, 360}, {80, 360}}}, true, 240.0 * 149, 0.999},
        {"tip-poking-in", {{{-100, -100}, {10, -100}, {10, 10}, {-100, 10}}}, true, 0, 0.999},
        {"corner-only-triangle", {{{-100, 0}, {0, -100}, {20, 0}, {0, 20}}}, false, 0, 0},
        {"all-outside", {{{500, 10}, {600, 10}, {600, 90}, {500, 90}}}, false, 0, 0},
    };
}

class PagePartInside : public ::testing::TestWithParam<InsideCase>
{
};

TEST_P(PagePartInside, KeepsThePartInTheFrameAndOnlyThat)
{
    const InsideCase& c = GetParam();
    // The frame's far corners sit on the last pixel, not one past it: 399 and 299 for the 400 x
    // 300 picture.
    const float right = kPicture.width - 1.0f, bottom = kPicture.height - 1.0f;
    std::vector<cv::Point2f> frame = {{0, 0}, {right, 0}, {right, bottom}, {0, bottom}};
    std::vector<cv::Point2f> page(c.page.begin(), c.page.end()), visible;
    // OpenCV returns the area of the page clipped to the frame (here handleNested is true) and
    // fills visible with that polygon. This area is the reference that AreaInside and the kept
    // quad are measured against.
    double visibleArea = cv::intersectConvexConvex(page, frame, visible, true);
    // A zero visibleArea in a case means no hand-worked figure. For side-beyond-bottom the figure
    // is 240 wide (80 to 320) by 149 high (150 to the last row, 299).
    if (c.visibleArea > 0) {
        EXPECT_NEAR(AreaInside(c.page, kPicture), c.visibleArea, 1.0);
    }
    // The added 1e-6 lets all-outside pass, where both areas are zero and the relative tolerance
    // alone would be zero.
    EXPECT_NEAR(AreaInside(c.page, kPicture), visibleArea, 1e-3 * visibleArea + 1e-6);

    Quad inside;
    // ASSERT ends the case on a mismatch, so a quad that was never filled is not inspected.
    ASSERT_EQ(PartInside(c.page, kPicture, inside), c.found);
    if (!c.found)
        return;
    // Each kept corner must lie in the frame and within half a pixel of the page: pointPolygonTest
    // with measureDist gives a signed distance, negative outside.
    for (const cv::Point2f& p : inside) {
        EXPECT_GE(p.x, 0);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.x, right);
        EXPECT_LE(p.y, bottom);
        // On the page too: nothing of the desk beyond its sides.
        EXPECT_GE(cv::pointPolygonTest(page, p, true), -0.5) << p;
    }
    std::vector<cv::Point2f> kept(inside.begin(), inside.end());
    EXPECT_TRUE(cv::isContourConvex(kept));
    // The kept quad must be convex and cover at least minShare of the visible area, which is 90%
    // for corner-beyond-left.
    EXPECT_GE(cv::contourArea(kept), c.minShare * visibleArea);
}

INSTANTIATE_TEST_SUITE_P(Quads, PagePartInside, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<InsideCase>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "whole-page" becomes "whole_page". The unsigned char cast keeps
                             // isalnum defined for bytes above 127.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

} // namespace
