// Page detection on real photographs with hand-labelled corners: the page
// found must cover the labelled one (Jaccard index at least a floor per
// photograph), and the deskew angle must follow the page's sides.
#include "morvimage.h"
#include "photoset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace {

struct ImageDeleter
{
    void operator()(McvImage* image) const { mcvReleaseImage(&image); }
};
using ImagePtr = std::unique_ptr<McvImage, ImageDeleter>;

// The page's skew in degrees counter-clockwise: its sides folded onto the top
// side's direction, weighted by length.
double LabelSkew(const std::vector<cv::Point2f>& q)
{
    double sum = 0, weight = 0;
    for (size_t i = 0; i < 4; ++i) {
        cv::Point2f d = q[(i + 1) % 4] - q[i];
        double length = std::sqrt(d.dot(d));
        double a = std::atan2(d.y, d.x) * 180.0 / CV_PI - 90.0 * double(i);
        while (a > 45)
            a -= 90;
        while (a <= -45)
            a += 90;
        sum += a * length;
        weight += length;
    }
    return -sum / weight;
}

struct Expectation
{
    double jaccard; // floor
    bool skewKnown; // false where the picture may have been stretched
};

// Floors a little under what the detector reaches, so that a detector which
// takes the desk, a leaked region or a printed frame for the page fails.
const std::map<std::string, Expectation> kExpected = {
    {"scanic_0149_p-50-.jpg", {0.93, false}}, // page against lockers, hand on it
    {"scanic_25_2.jpg", {0.96, false}},       // magazine page on a black binder
    {"scanic_IMG_0445_2.jpg", {0.94, true}},  // form on a blue clipboard in a hand
    {"scanic_test10.jpg", {0.95, true}},      // form on a dark table
    {"scanic_test2.jpg", {0.96, true}},       // math sheet filling the frame
    {"scanic_test3.jpg", {0.95, true}},       // receipt on carpet, corner at the edge
    {"scanic_test4.jpg", {0.95, true}},       // ruled notepad
    {"scanic_test6.jpg", {0.94, true}},       // letter on light wood
    {"scanic_test7.jpg", {0.96, true}},       // letter on a dark desk
    {"scanic_test8.jpg", {0.95, true}},       // page on wood, near the frame
    {"scanic_test9.jpg", {0.94, true}},       // page on a dark desk
};

TEST(RealPhotographs, PageFoundAndSkewFollowsItsSides)
{
    std::vector<LabelledPhoto> photos;
    std::string error;
    ASSERT_TRUE(LoadPhotoSet(DOCUMENT_PHOTOS_DIR, photos, error)) << error;
    ASSERT_EQ(photos.size(), kExpected.size());
    for (LabelledPhoto& photo : photos) {
        auto expected = kExpected.find(photo.name);
        ASSERT_NE(expected, kExpected.end()) << photo.name;
        ImagePtr image(mcvLoadFromVideoData(photo.jpeg.data(), photo.size.width, photo.size.height,
                                            MCV_VIDEO_MJPG, 96, 96));
        ASSERT_TRUE(image) << photo.name;

        McvRectList found = mcvDetectRect1(image.get(), 0, 0);
        EXPECT_EQ(found.count, 1) << photo.name;
        if (found.count != 1)
            continue;
        std::vector<cv::Point2f> quad;
        for (const McvPoint& p : found.rect[0].corner)
            quad.emplace_back(float(p.x), float(p.y));
        double jaccard = QuadJaccard(quad, photo.corners);
        EXPECT_GE(jaccard, expected->second.jaccard) << photo.name;

        float skew = 99;
        EXPECT_EQ(mcvEstimateSkew(image.get(), MCV_SKEW_PAGE, &skew), 0) << photo.name;
        double label = LabelSkew(photo.corners);
        if (expected->second.skewKnown) {
            EXPECT_LT(std::fabs(skew - label), 1.5) << photo.name << " label " << label;
        }
        printf("%-24s Jaccard %.4f  skew %+6.2f  label %+6.2f\n", photo.name.c_str(), jaccard, skew, label);
    }
}

} // namespace
