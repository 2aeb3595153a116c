// Page detection and deskew on synthetic photographs of a page on a desk.
#include "morvimage.h"
#include "pagescene.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>

namespace {

struct ImageDeleter
{
    void operator()(McvImage* image) const { mcvReleaseImage(&image); }
};
using ImagePtr = std::unique_ptr<McvImage, ImageDeleter>;

// The corners of the page a fresh search finds; none when it finds none.
std::vector<cv::Point2f> FoundQuad(McvImage* image)
{
    McvRectList found = mcvDetectRect1(image, 0, 0);
    std::vector<cv::Point2f> quad;
    for (int i = 0; i < 4 && found.count == 1; ++i)
        quad.emplace_back(float(found.rect[0].corner[i].x), float(found.rect[0].corner[i].y));
    return quad;
}

PageScene Scene(const char* name, double angle, cv::Point2f centre, unsigned seed)
{
    PageScene s;
    s.name = name;
    s.angle = angle;
    s.centre = centre;
    s.seed = seed;
    s.page = {600, 780};
    return s;
}

std::vector<PageScene> QualityCases()
{
    std::vector<PageScene> cases;
    const double angles[] = {-15, -11.5, -7, -3.2, -0.6, 0, 0.8, 2.5, 6, 9.7, 13, 15};
    unsigned seed = 10;
    for (double a : angles) {
        cv::Point2f centre(600 + float(a) * 8, 475 + float(std::fmod(a * 7, 30)));
        cases.push_back(Scene("tilted", a, centre, seed++));
    }
    PageScene full = Scene("fills-frame", 1.5, {640, 480}, 40);
    full.page = {1180, 900};
    cases.push_back(full);
    PageScene wide = Scene("landscape-page", -4, {650, 470}, 41);
    wide.page = {980, 690};
    cases.push_back(wide);
    PageScene edge = Scene("beyond-left-edge", 6, {330, 480}, 42);
    cases.push_back(edge);
    PageScene top = Scene("beyond-top-edge", -9, {660, 330}, 43);
    PageScene corner = Scene("corner-beyond-top-edge", -15, {560, 460}, 50);
    corner.page = {640, 860};
    cases.push_back(corner);
    cases.push_back(top);
    PageScene low = Scene("low-contrast", 7.5, {600, 500}, 44);
    low.pageLevel = 160;
    low.deskLevel = 120;
    cases.push_back(low);
    PageScene lowNoisy = Scene("low-contrast-noisy", -12, {680, 470}, 45);
    lowNoisy.pageLevel = 165;
    lowNoisy.deskLevel = 125;
    lowNoisy.noise = 7;
    lowNoisy.lightFalloff = 0.4;
    cases.push_back(lowNoisy);
    PageScene dark = Scene("dark-page-light-desk", 10, {620, 490}, 46);
    dark.pageLevel = 60;
    dark.deskLevel = 200;
    cases.push_back(dark);
    PageScene darkSteep = Scene("dark-page-steep", -14, {650, 470}, 47);
    darkSteep.pageLevel = 70;
    darkSteep.deskLevel = 185;
    cases.push_back(darkSteep);
    PageScene blank = Scene("blank-page", 5, {640, 480}, 48);
    blank.text = false;
    cases.push_back(blank);
    PageScene blurred = Scene("blurred", -5, {640, 480}, 49);
    blurred.blur = 3;
    blurred.noise = 6;
    cases.push_back(blurred);
    return cases;
}

class PageQuality : public ::testing::TestWithParam<PageScene>
{
};

TEST_P(PageQuality, OutlineAndSkew)
{
    const PageScene& s = GetParam();
    RenderedScene r = RenderScene(s);
    ImagePtr image(
        mcvLoadFromVideoData(r.jpeg.data(), s.frame.width, s.frame.height, MCV_VIDEO_MJPG, 96, 96));
    ASSERT_TRUE(image);

    std::vector<cv::Point2f> quad = FoundQuad(image.get());
    ASSERT_EQ(quad.size(), 4u) << s.name;
    double iou = PolygonIoU(quad, r.visible);
    EXPECT_GE(iou, 0.95) << s.name << " angle " << s.angle;

    float skew = 99;
    ASSERT_EQ(mcvEstimateSkew(image.get(), MCV_SKEW_PAGE, &skew), 0);
    EXPECT_LT(std::fabs(skew - s.angle), 0.5) << s.name << " angle " << s.angle;
    printf("%-24s angle %6.1f  IoU %.4f  skew error %.3f\n", s.name.c_str(), s.angle, iou,
           std::fabs(skew - s.angle));

    // After the deskew the page's sides run along the picture's axes, whatever
    // way round the picture was turned.
    ImagePtr straight(mcvAdjustSkew(image.get(), MCV_SKEW_PAGE));
    ASSERT_TRUE(straight);
    McvRectList again = mcvDetectRect1(straight.get(), 0, MCV_DETECT_SEARCH);
    ASSERT_EQ(again.count, 1) << s.name;
    // The page found while deskewing, carried over, is where a new search
    // finds it (a page cut by the frame's edge has no one true quadrilateral).
    McvRectList carried = mcvDetectRect1(straight.get(), 0, 0);
    ASSERT_EQ(carried.count, 1) << s.name;
    const bool whole = std::fabs(cv::contourArea(r.visible) - s.page.area()) < 1;
    for (int i = 0; i < 4 && whole; ++i) {
        EXPECT_NEAR(carried.rect[0].corner[i].x, again.rect[0].corner[i].x, 3) << s.name << " corner " << i;
        EXPECT_NEAR(carried.rect[0].corner[i].y, again.rect[0].corner[i].y, 3) << s.name << " corner " << i;
    }
    const McvPoint* c = again.rect[0].corner;
    // Sides of the page that lie beyond the frame were cut by the frame's edge,
    // which the deskew turned; only the page's own sides must be straight.
    auto inside = [&](const cv::Point2f& p) {
        return p.x >= 0 && p.y >= 0 && p.x < s.frame.width && p.y < s.frame.height;
    };
    const std::vector<cv::Point2f>& truth = r.pageCorners;
    double top = std::atan2(c[1].y - c[0].y, c[1].x - c[0].x) * 180 / CV_PI;
    double bottom = std::atan2(c[2].y - c[3].y, c[2].x - c[3].x) * 180 / CV_PI;
    double left = std::atan2(c[0].x - c[3].x, c[3].y - c[0].y) * 180 / CV_PI;
    if (inside(truth[0]) && inside(truth[1])) {
        EXPECT_LT(std::fabs(top), 0.5) << s.name;
    }
    if (inside(truth[2]) && inside(truth[3])) {
        EXPECT_LT(std::fabs(bottom), 0.5) << s.name;
    }
    if (inside(truth[0]) && inside(truth[3])) {
        EXPECT_LT(std::fabs(left), 0.5) << s.name;
    }

    // Cut: the page at full resolution, as large as it is.
    ImagePtr cut(mcvCutR(straight.get(), &again.rect[0], again.rect[0].cutMode));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->channels, 3);
    if (whole) {
        EXPECT_NEAR(cut->width, s.page.width, 0.02 * s.page.width) << s.name;
        EXPECT_NEAR(cut->height, s.page.height, 0.02 * s.page.height) << s.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Synthetic, PageQuality, ::testing::ValuesIn(QualityCases()),
                         [](const ::testing::TestParamInfo<PageScene>& info) {
                             std::string n = info.param.name + "_" + std::to_string(info.index);
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

// Pages a person sees at once but whose outline is broken: a thumb over an
// edge, a corner beyond the frame, white paper on white tiles, a page put
// down far askew. Each is found, its skew read the way its text runs, and
// the deskewed page cut.
struct HardScene
{
    PageScene scene;
    double minIoU; // against the part of the page inside the frame
};

std::vector<HardScene> HardScenes()
{
    std::vector<HardScene> rows;
    PageScene thumb = Scene("thumb-over-right-edge", 4, {640, 480}, 80);
    thumb.occluderCentre = {945, 470};
    thumb.occluderSize = {260, 120};
    thumb.occluderAngle = 8;
    rows.push_back({thumb, 0.95});
    PageScene hand = Scene("hand-across-bottom-edge", -3, {640, 470}, 81);
    hand.occluderCentre = {600, 870};
    hand.occluderSize = {430, 150};
    hand.occluderAngle = -5;
    rows.push_back({hand, 0.95});
    // The crop keeps the largest quad of what is inside: a cut-off corner
    // costs a triangle of the visible page.
    const struct
    {
        const char* name;
        double angle;
        cv::Point2f centre;
        double minIoU;
    } beyond[] = {{"corner-beyond-frame-at-30", 30, {600, 440}, 0.93},
                  {"corner-beyond-left-edge-at-33", 33, {420, 480}, 0.85},
                  {"corner-beyond-right-edge-at-36", -36, {900, 520}, 0.83}};
    for (const auto& b : beyond) {
        PageScene out = Scene(b.name, b.angle, b.centre, 82);
        out.page = {640, 860};
        rows.push_back({out, b.minIoU});
    }
    PageScene white = Scene("white-on-white-tiles", -6, {650, 480}, 83);
    white.pageLevel = 238;
    white.deskLevel = 212;
    white.tile = 150;
    rows.push_back({white, 0.95});
    PageScene steep = Scene("askew-38", 38, {640, 480}, 84);
    steep.page = {540, 700};
    rows.push_back({steep, 0.95});
    // Its sides alone read -38 degrees; its text says which way round.
    PageScene past = Scene("askew-52", 52, {640, 480}, 85);
    past.page = {540, 700};
    rows.push_back({past, 0.95});
    return rows;
}

class PageHard : public ::testing::TestWithParam<HardScene>
{
};

TEST_P(PageHard, FoundStraightenedAndCut)
{
    const PageScene& s = GetParam().scene;
    RenderedScene r = RenderScene(s);
    ImagePtr image(mcvLoadFromVideoData(r.jpeg.data(), 0, 0, MCV_VIDEO_MJPG, 96, 96));
    ASSERT_TRUE(image);
    std::vector<cv::Point2f> quad = FoundQuad(image.get());
    ASSERT_EQ(quad.size(), 4u) << s.name;
    double iou = PolygonIoU(quad, r.visible);
    EXPECT_GE(iou, GetParam().minIoU) << s.name;

    float skew = 99;
    ASSERT_EQ(mcvEstimateSkew(image.get(), MCV_SKEW_PAGE, &skew), 0) << s.name;
    EXPECT_LT(std::fabs(skew - s.angle), 0.7) << s.name;
    printf("%-28s IoU %.4f  skew %+.2f (angle %+.1f)\n", s.name.c_str(), iou, skew, s.angle);

    ImagePtr straight(mcvAdjustSkew(image.get(), MCV_SKEW_PAGE));
    ASSERT_TRUE(straight);
    McvRectList carried = mcvDetectRect1(straight.get(), 0, 0);
    ASSERT_EQ(carried.count, 1) << s.name;
    ImagePtr cut(mcvCutR(straight.get(), &carried.rect[0], carried.rect[0].cutMode));
    ASSERT_TRUE(cut) << s.name;
    // Upright, not on its side: as wide and as high as the page.
    if (std::fabs(cv::contourArea(r.visible) - s.page.area()) < 1) {
        EXPECT_NEAR(cut->width, s.page.width, 0.03 * s.page.width) << s.name;
        EXPECT_NEAR(cut->height, s.page.height, 0.03 * s.page.height) << s.name;
    } else {
        EXPECT_GT(double(cut->width) * cut->height, 0.9 * cv::contourArea(r.visible)) << s.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Synthetic, PageHard, ::testing::ValuesIn(HardScenes()),
                         [](const ::testing::TestParamInfo<HardScene>& info) {
                             std::string n = info.param.scene.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

// Where there is no page to find, nothing is reported, so nothing is cut.
TEST(PageQualityNoPage, DeskOnlyAndPageBeyondTheFrame)
{
    PageScene desk = Scene("desk-only", 0, {640, 480}, 60);
    desk.page_ = false;
    PageScene flat = Scene("uniform", 0, {640, 480}, 61);
    flat.page_ = false;
    flat.deskLevel = 128;
    flat.lightFalloff = 0;
    PageScene covering = Scene("page-covers-frame", 6, {640, 480}, 62);
    covering.page = {1700, 1500};
    for (const PageScene& s : {desk, flat, covering}) {
        RenderedScene r = RenderScene(s);
        ImagePtr image(mcvLoadFromVideoData(r.jpeg.data(), 0, 0, MCV_VIDEO_MJPG, 96, 96));
        ASSERT_TRUE(image);
        EXPECT_EQ(mcvDetectRect1(image.get(), 0, 0).count, 0) << s.name;
    }
    // The page that covers the frame is still turned straight by its text.
    RenderedScene r = RenderScene(covering);
    ImagePtr image(mcvLoadFromVideoData(r.jpeg.data(), 0, 0, MCV_VIDEO_MJPG, 96, 96));
    float skew = 0;
    ASSERT_EQ(mcvEstimateSkew(image.get(), MCV_SKEW_PAGE, &skew), 0);
    EXPECT_LT(std::fabs(skew - covering.angle), 0.5);
    ASSERT_EQ(mcvEstimateSkew(image.get(), MCV_SKEW_TEXT, &skew), 0);
    EXPECT_LT(std::fabs(skew - covering.angle), 0.5);
}

// The text mode reads the lines, also on a page that lies on a desk.
TEST(PageQualityText, TextLinesGiveTheSkew)
{
    // Beyond 20 degrees too: a page put down at a slant, and past 45 degrees,
    // which the lines tell apart from the quarter turn the other way.
    for (double angle : {-70.0, -24.0, -13.0, -4.0, 2.0, 11.0, 26.0, 40.0, 58.0}) {
        PageScene s = Scene("text", angle, {640, 480}, unsigned(70 + angle));
        RenderedScene r = RenderScene(s);
        ImagePtr image(mcvLoadFromVideoData(r.jpeg.data(), 0, 0, MCV_VIDEO_MJPG, 96, 96));
        float skew = 0;
        ASSERT_EQ(mcvEstimateSkew(image.get(), MCV_SKEW_TEXT, &skew), 0);
        EXPECT_LT(std::fabs(skew - angle), 0.5) << angle;
    }
}

} // namespace

namespace {

// A deskewed picture is cut straight from the picture before the turn; the
// result must match a cut from the turned pixels.
TEST(PageQualityCut, CutBeforeAndAfterThePixelsAreMadeAgree)
{
    PageScene s = Scene("cut", 8, {640, 480}, 90);
    RenderedScene r = RenderScene(s);
    ImagePtr image(mcvLoadFromVideoData(r.jpeg.data(), 0, 0, MCV_VIDEO_MJPG, 96, 96));
    ASSERT_TRUE(image);
    ImagePtr lazy(mcvAdjustSkew(image.get(), MCV_SKEW_PAGE));
    ImagePtr made(mcvAdjustSkew(image.get(), MCV_SKEW_PAGE));
    ASSERT_TRUE(lazy && made);
    ASSERT_NE(mcvGetImageData(made.get()), nullptr);
    McvRectList a = mcvDetectRect1(lazy.get(), 0, 0), b = mcvDetectRect1(made.get(), 0, 0);
    ASSERT_EQ(a.count, 1);
    ASSERT_EQ(b.count, 1);
    for (int mode : {MCV_CUT_QUAD, MCV_CUT_BOUNDING_BOX}) {
        ImagePtr fromSource(mcvCutR(lazy.get(), &a.rect[0], mode));
        ImagePtr fromPixels(mcvCutR(made.get(), &b.rect[0], mode));
        ASSERT_TRUE(fromSource && fromPixels);
        ASSERT_EQ(fromSource->width, fromPixels->width);
        ASSERT_EQ(fromSource->height, fromPixels->height);
        cv::Mat x(fromSource->height, fromSource->width, CV_8UC3, mcvGetImageData(fromSource.get()));
        cv::Mat y(fromPixels->height, fromPixels->width, CV_8UC3, mcvGetImageData(fromPixels.get()));
        cv::Mat diff;
        cv::absdiff(x, y, diff);
        cv::Scalar mean = cv::mean(diff);
        EXPECT_LT((mean[0] + mean[1] + mean[2]) / 3, 3.0) << mode;
        // The cut starts on the page, not on the desk.
        EXPECT_GT(cv::mean(x(cv::Rect(5, 5, 20, 20)))[1], 150) << mode;
    }
}

} // namespace
