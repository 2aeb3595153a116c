#ifndef MORVIMAGE_PAGEQUAD_H
#define MORVIMAGE_PAGEQUAD_H

#include <opencv2/core.hpp>

#include <array>
#include <vector>

namespace morvimage {

// Four corners clockwise on screen, starting at the one with the smallest
// x + y (top-left for an upright page). Side i runs from corner i to i + 1.
using Quad = std::array<cv::Point2f, 4>;

// How far a page's corner may lie beyond the picture, as a share of the
// picture's width or height: a page held askew runs out of the picture.
constexpr float kBeyondFrame = 0.12f;

Quad OrderCorners(const std::vector<cv::Point2f>& four);

// The largest four-cornered shape inside the contour's convex hull, found by
// dropping the hull corner that costs the least area until four are left.
// `fill` is its area over the hull's: near 1 for a four-sided outline.
bool QuadFromContour(const std::vector<cv::Point>& contour, Quad& quad, double& fill);

// The largest four-cornered shape left by dropping, one at a time, the
// corner of a convex polygon that costs the least area; inside the polygon.
bool ReduceToFour(std::vector<cv::Point2f> polygon, Quad& quad);

// The part of the quad inside a picture of `size`, as a quad (the largest
// one ReduceToFour leaves of it); false when none of it is inside.
bool PartInside(const Quad& quad, cv::Size size, Quad& inside);

// Area of the part of the quad inside a picture of `size`.
double AreaInside(const Quad& quad, cv::Size size);

// True when the segment lies along one edge of a picture of `size`.
bool OnFrameEdge(cv::Point2f a, cv::Point2f b, cv::Size size, float tolerance);

// The largest difference of an inner angle from a right angle, in degrees.
double MaxCornerDeviation(const Quad& quad);

double QuadArea(const Quad& quad);

// Largest distance between corresponding corners.
float CornerDistance(const Quad& a, const Quad& b);

} // namespace morvimage

#endif
