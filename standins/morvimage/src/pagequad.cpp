/*
 * Geometry for page outlines held as four clockwise corners. It orders loose corners, shrinks a
 * hull or a clipped polygon to four corners by dropping the corner that costs the least area,
 * clips a quad to the picture, and measures area, squareness and corner shift. ReduceToFour ends
 * in OrderCorners, so QuadFromContour and PartInside, which both go through it, give quads that
 * start at the smallest x + y. PartInside and AreaInside share ClipToPicture.
 */
#include "pagequad.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace morvimage {

Quad OrderCorners(const std::vector<cv::Point2f>& four)
{
    cv::Point2f centre(0, 0);
    for (const auto& p : four)
        centre += p;
    centre *= 1.0f / float(four.size());
    std::vector<cv::Point2f> sorted = four;
    // By angle from -180 degrees: left, top, right, bottom, which is clockwise
    // on screen (y points down).
    std::sort(sorted.begin(), sorted.end(), [&](const cv::Point2f& a, const cv::Point2f& b) {
        return std::atan2(a.y - centre.y, a.x - centre.x) < std::atan2(b.y - centre.y, b.x - centre.x);
    });
    // The angle sort already runs clockwise; rotating so that the corner with the smallest x + y
    // comes first fixes the start without changing the direction.
    size_t first = 0;
    for (size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i].x + sorted[i].y < sorted[first].x + sorted[first].y)
            first = i;
    std::rotate(sorted.begin(), sorted.begin() + long(first), sorted.end());
    Quad q;
    for (size_t i = 0; i < 4; ++i)
        q[i] = sorted[i];
    return q;
}

bool QuadFromContour(const std::vector<cv::Point>& contour, Quad& quad, double& fill)
{
    std::vector<cv::Point> hullPoints;
    cv::convexHull(contour, hullPoints);
    if (hullPoints.size() < 4)
        return false;
    std::vector<cv::Point2f> hull(hullPoints.begin(), hullPoints.end());
    double hullArea = cv::contourArea(hull);
    if (hullArea <= 0 || !ReduceToFour(hull, quad))
        return false;
    // The quad's corners are hull corners, so the quad lies inside the hull and fill is at most 1.
    fill = QuadArea(quad) / hullArea;
    return true;
}

bool ReduceToFour(std::vector<cv::Point2f> polygon, Quad& quad)
{
    if (polygon.size() < 4)
        return false;
    auto triangle = [](cv::Point2f a, cv::Point2f b, cv::Point2f c) {
        return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
    };
    // Each pass drops the corner whose triangle with its two neighbours has the least area, which
    // is the area a convex polygon loses without it; on equal costs the earlier index goes.
    while (polygon.size() > 4) {
        size_t n = polygon.size(), cheapest = 0;
        float least = 0;
        for (size_t i = 0; i < n; ++i) {
            float cost = triangle(polygon[(i + n - 1) % n], polygon[i], polygon[(i + 1) % n]);
            if (i == 0 || cost < least) {
                least = cost;
                cheapest = i;
            }
        }
        polygon.erase(polygon.begin() + long(cheapest));
    }
    // The four survivors keep their polygon order, but OrderCorners re-sorts them so the start and
    // direction match Quad.
    quad = OrderCorners(polygon);
    return true;
}

namespace {

std::vector<cv::Point2f> ClipToPicture(const Quad& quad, cv::Size size)
{
    const float right = size.width - 1.0f, bottom = size.height - 1.0f;
    std::vector<cv::Point2f> frame = {{0, 0}, {right, 0}, {right, bottom}, {0, bottom}};
    std::vector<cv::Point2f> polygon(quad.begin(), quad.end()), common;
    // With nested handling on, a quad that contains the whole frame yields the frame itself; no
    // overlap yields an empty result.
    cv::intersectConvexConvex(polygon, frame, common, true);
    return common;
}

} // namespace

bool PartInside(const Quad& quad, cv::Size size, Quad& inside)
{
    std::vector<cv::Point2f> common = ClipToPicture(quad, size);
    // A triangle (a page corner just poking in) is no page.
    if (common.size() < 4 || !ReduceToFour(common, inside))
        return false;
    // Keeps each corner within [0, width - 1] by [0, height - 1].
    for (cv::Point2f& p : inside) {
        p.x = std::min(std::max(p.x, 0.0f), size.width - 1.0f);
        p.y = std::min(std::max(p.y, 0.0f), size.height - 1.0f);
    }
    return true;
}

double AreaInside(const Quad& quad, cv::Size size)
{
    std::vector<cv::Point2f> common = ClipToPicture(quad, size);
    return common.size() < 3 ? 0.0 : cv::contourArea(common);
}

bool OnFrameEdge(cv::Point2f a, cv::Point2f b, cv::Size size, float tolerance)
{
    float right = size.width - 1.0f, bottom = size.height - 1.0f;
    // Both ends must be near the same frame edge: for size 100x80 and tolerance 3, (1,5) to (2,70)
    // gives true, but (1,5) to (50,1) gives false.
    return (a.x <= tolerance && b.x <= tolerance) || (a.y <= tolerance && b.y <= tolerance) ||
           (a.x >= right - tolerance && b.x >= right - tolerance) ||
           (a.y >= bottom - tolerance && b.y >= bottom - tolerance);
}

double MaxCornerDeviation(const Quad& quad)
{
    double worst = 0;
    for (size_t i = 0; i < 4; ++i) {
        cv::Point2f u = quad[(i + 3) % 4] - quad[i], v = quad[(i + 1) % 4] - quad[i];
        double nu = std::sqrt(u.dot(u)), nv = std::sqrt(v.dot(v));
        // A side of no length counts as the worst deviation, 90 degrees.
        if (nu < 1e-3 || nv < 1e-3)
            return 90;
        // Clamping the cosine keeps acos defined when rounding pushes it just past ±1.
        double angle = std::acos(std::max(-1.0, std::min(1.0, u.dot(v) / (nu * nv)))) * 180.0 / CV_PI;
        worst = std::max(worst, std::fabs(angle - 90));
    }
    return worst;
}

double QuadArea(const Quad& quad)
{
    // The shoelace sum in double; fabs makes the result the same for either corner direction.
    double twice = 0;
    for (size_t i = 0; i < 4; ++i) {
        const cv::Point2f &a = quad[i], &b = quad[(i + 1) % 4];
        twice += double(a.x) * b.y - double(b.x) * a.y;
    }
    return std::fabs(twice) * 0.5;
}

// Corners are paired by index, so both quads need the same start and order.
float CornerDistance(const Quad& a, const Quad& b)
{
    float worst = 0;
    for (size_t i = 0; i < 4; ++i) {
        cv::Point2f d = a[i] - b[i];
        worst = std::max(worst, std::sqrt(d.dot(d)));
    }
    return worst;
}

} // namespace morvimage
