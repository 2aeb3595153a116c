#ifndef MORVIMAGE_PAGEDETECTOR_H
#define MORVIMAGE_PAGEDETECTOR_H

#include <opencv2/core.hpp>

namespace morvimage {

struct PageQuad
{
    // Top-left, top-right, bottom-right, bottom-left, in pixels of the image
    // that was searched.
    cv::Point2f corner[4];
    // The same before being kept inside the picture: where the page's sides
    // meet, also beyond the picture's edge.
    cv::Point2f outline[4];
    // Side i runs from corner i to corner i+1; true when it lies on the image
    // border (the page goes on beyond the picture).
    bool onBorder[4] = {false, false, false, false};
    // True when a step from page to desk lies under the side, so that its
    // direction is the page's.
    bool edge[4] = {false, false, false, false};
    int score = 0;
};

// Finds a page lying on a desk: a light page on a darker desk or the
// reverse. Works on a reduced copy and answers in full-resolution pixels.
// False when nothing page-like of at least minAreaFraction of the picture
// stands out.
bool DetectPage(const cv::Mat& image, double minAreaFraction, PageQuad& page);

// The page's skew in degrees counter-clockwise, from its sides that have an
// edge under them; false when none has.
bool PageSkew(const PageQuad& page, double& degrees);

} // namespace morvimage

#endif
