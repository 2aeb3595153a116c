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
    // border (the page goes on beyond the picture), so it says nothing about
    // the page's angle.
    bool onBorder[4] = {false, false, false, false};
    int score = 0;
};

// Finds a page lying on a desk: a bright page on a darker desk or the
// reverse. Works on a reduced copy and answers in full-resolution pixels.
// False when no page-like region of at least minAreaFraction of the picture
// stands out.
bool DetectPage(const cv::Mat& image, double minAreaFraction, PageQuad& page);

// The page's skew in degrees counter-clockwise, from its sides that are not on
// the border; false when every side is on the border.
bool PageSkew(const PageQuad& page, double& degrees);

} // namespace morvimage

#endif
