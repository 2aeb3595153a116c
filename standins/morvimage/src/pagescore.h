#ifndef MORVIMAGE_PAGESCORE_H
#define MORVIMAGE_PAGESCORE_H

#include "pagequad.h"

#include <opencv2/core.hpp>

namespace morvimage {

// How page-like a quadrilateral in a small grey copy of the picture is.
struct QuadScore
{
    double value = 0; // 0 (not a page) .. about 1
    // Fraction of each side with a step from page to desk under it.
    double support[4] = {0, 0, 0, 0};
    // Side along the picture's edge: the page goes on beyond the picture.
    bool onFrame[4] = {false, false, false, false};
    // +1 for a page brighter than what lies around it, -1 for a darker one.
    int polarity = 1;
    double areaFraction = 0;
};

// `grey` is a lightly smoothed CV_32F copy. A quad is refused (value 0) when
// it is smaller than minAreaFraction, fills the frame, has corners far from
// square, lies along the frame on more than two sides or has fewer than two
// sides with an edge under them. `checkEnds` marks a quad down whose sides'
// steps go on well past its corners (sides of straight-edge quads may meet
// on the page).
QuadScore ScoreQuad(const cv::Mat& grey, const Quad& quad, double minAreaFraction, bool checkEnds = false);

// The share of the side from a to b (clockwise round the page) with a step
// from page to desk under it; -1 where too little of it lies in the picture.
double SideSupport(const cv::Mat& grey, cv::Point2f a, cv::Point2f b, int polarity);

// A side counts as having an edge under it from this support on.
constexpr double kSideSupported = 0.6;

} // namespace morvimage

#endif
