#include "pagecomplete.h"

#include <algorithm>
#include <cmath>

namespace morvimage {

namespace {

constexpr double kMissing = 0.3; // support under which a side is wrong
constexpr double kFound = 0.45;  // and from which a place found is taken

bool Meet(cv::Point2f p, cv::Point2f d, cv::Point2f q, cv::Point2f e, cv::Point2f& out)
{
    float det = d.x * e.y - d.y * e.x;
    if (std::fabs(det) < 1e-6f)
        return false;
    cv::Point2f w = q - p;
    out = p + d * ((w.x * e.y - w.y * e.x) / det);
    return true;
}

} // namespace

bool CompleteSide(const cv::Mat& grey, const Quad& quad, const QuadScore& score, Quad& completed)
{
    int wrong = -1;
    for (int i = 0; i < 4; ++i) {
        if (score.onFrame[i] || score.support[i] >= kSideSupported)
            continue;
        if (score.support[i] >= kMissing || wrong >= 0)
            return false;
        wrong = i;
    }
    if (wrong < 0)
        return false;
    // Side `wrong` runs from corner w to w + 1; its neighbours end there.
    size_t w = size_t(wrong);
    cv::Point2f a = quad[w], b = quad[(w + 1) % 4];
    cv::Point2f before = quad[(w + 3) % 4], after = quad[(w + 2) % 4];
    cv::Point2f dirBefore = a - before, dirAfter = b - after, along = b - a;
    float length = std::sqrt(along.dot(along));
    if (length < 8)
        return false;
    along *= 1.0f / length;
    cv::Point2f out(along.y, -along.x);
    // As far in as half way to the opposite side, and out to the frame.
    float depth = std::fabs((before - a).dot(out));
    float reach = float(grey.cols + grey.rows);
    // The step test allows for an edge a little off the side, so a coarse
    // sweep finds the place and a fine one settles it.
    auto place = [&](float d, Quad& q) {
        cv::Point2f p = a + out * d, na, nb;
        if (!Meet(before, dirBefore, p, along, na) || !Meet(after, dirAfter, p, along, nb))
            return -2.0;
        auto outside = [&](cv::Point2f c) {
            return c.x < -1 || c.y < -1 || c.x > grey.cols || c.y > grey.rows;
        };
        if (outside(na) && outside(nb))
            return -3.0;
        q = quad;
        q[w] = na;
        q[(w + 1) % 4] = nb;
        return SideSupport(grey, na, nb, score.polarity);
    };
    double best = kFound;
    float bestOffset = 0;
    Quad q;
    for (float d = -0.5f * depth; d <= reach; d += 3.0f) {
        double support = place(d, q);
        if (support == -3.0 && d > 0)
            break;
        if (support > best) {
            best = support;
            bestOffset = d;
        }
    }
    if (best <= kFound)
        return false;
    bool found = false;
    best = 0;
    for (float d = bestOffset - 2; d <= bestOffset + 2; d += 1.0f) {
        double support = place(d, q);
        if (support > best) {
            best = support;
            completed = q;
            found = true;
        }
    }
    return found;
}

} // namespace morvimage
