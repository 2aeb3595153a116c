#ifndef MORVIMAGE_PAGEQUAD_H
#define MORVIMAGE_PAGEQUAD_H

#include <opencv2/core.hpp>

#include <array>
#include <vector>

namespace morvimage {

// Four corners clockwise on screen, starting at the one with the smallest
// x + y (top-left for an upright page). Side i runs from corner i to i + 1.
using Quad = std::array<cv::Point2f, 4>;

Quad OrderCorners(const std::vector<cv::Point2f>& four);

// The largest four-cornered shape inside the contour's convex hull, found by
// dropping the hull corner that costs the least area until four are left.
// `fill` is its area over the hull's: near 1 for a four-sided outline.
bool QuadFromContour(const std::vector<cv::Point>& contour, Quad& quad, double& fill);

// True when the segment lies along one edge of a picture of `size`.
bool OnFrameEdge(cv::Point2f a, cv::Point2f b, cv::Size size, float tolerance);

// The largest difference of an inner angle from a right angle, in degrees.
double MaxCornerDeviation(const Quad& quad);

double QuadArea(const Quad& quad);

// Largest distance between corresponding corners.
float CornerDistance(const Quad& a, const Quad& b);

} // namespace morvimage

#endif
