#include "pagescore.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace morvimage {

namespace {

constexpr double kMaxAreaFraction = 0.98;
constexpr double kMaxCornerDeviation = 50;                   // degrees from square
constexpr float kMinStep = 8;                                // grey levels from page to desk
constexpr float kNear = 1.5f, kFar = 3.5f, kFarthest = 6.0f; // where the step is read, pixels
constexpr int kSlack = 2;                                    // how far the edge may lie off the side
constexpr double kBeyond = 0.15;   // how far past a corner a side is followed, of its length
constexpr double kOtherWay = 0.85; // weight of a side's step of the other polarity
constexpr float kEnds = 0.03f;     // share of a side left unread at each end (rounded, blurred corners)
constexpr double kGoesOn = 0.75;   // support past the corner from which it is not one

float At(const cv::Mat& m, cv::Point2f p)
{
    int x0 = int(p.x), y0 = int(p.y);
    float fx = p.x - x0, fy = p.y - y0;
    const float* r0 = m.ptr<float>(y0);
    const float* r1 = m.ptr<float>(y0 + 1);
    return (r0[x0] * (1 - fx) + r0[x0 + 1] * fx) * (1 - fy) + (r1[x0] * (1 - fx) + r1[x0 + 1] * fx) * fy;
}

struct SideCount
{
    int counted = 0;
    int brightInside = 0; // samples with a step down from inside to outside
    int darkInside = 0;
};

// Counts along one side the samples with a real step under them: the grey
// level changes the same way both close to the side and further out, which
// thin lines (table seams, ruled lines, print) do not.
SideCount CountSteps(const cv::Mat& grey, cv::Point2f a, cv::Point2f b)
{
    SideCount c;
    cv::Point2f along = b - a;
    float length = std::sqrt(along.dot(along));
    if (length < 6)
        return c;
    cv::Point2f dir = along * (1.0f / length);
    cv::Point2f out(dir.y, -dir.x); // corners run clockwise on screen
    const float margin = kFarthest + kSlack + 1;
    const float right = grey.cols - 1 - margin, bottom = grey.rows - 1 - margin;
    int samples = std::max(8, int(length / 2));
    for (int i = 0; i <= samples; ++i) {
        cv::Point2f p = a + along * (kEnds + (1 - 2 * kEnds) * float(i) / float(samples));
        if (p.x < margin || p.y < margin || p.x > right || p.y > bottom)
            continue;
        ++c.counted;
        float up = 0, down = 0;
        for (int t = -kSlack; t <= kSlack; ++t) {
            cv::Point2f q = p + out * float(t);
            float near = At(grey, q - out * kNear) - At(grey, q + out * kNear);
            float far = At(grey, q - out * kFar) - At(grey, q + out * kFar);
            float farthest = At(grey, q - out * kFar) - At(grey, q + out * kFarthest);
            up = std::max(up, std::min(near, std::min(far, farthest)));
            down = std::max(down, std::min(-near, std::min(-far, -farthest)));
        }
        c.brightInside += up >= kMinStep;
        c.darkInside += down >= kMinStep;
    }
    return c;
}

// Mean grey level along the side from a to b, `inward` pixels towards the
// inside of the quad (negative: outside), over the part within the picture.
bool MeanAlong(const cv::Mat& grey, cv::Point2f a, cv::Point2f b, float inward, double& mean)
{
    cv::Point2f along = b - a;
    float length = std::sqrt(along.dot(along));
    if (length < 6)
        return false;
    cv::Point2f in(-along.y / length, along.x / length); // corners run clockwise
    double sum = 0;
    int n = 0;
    for (int i = 0; i <= 16; ++i) {
        cv::Point2f p = a + along * (0.1f + 0.8f * float(i) / 16) + in * inward;
        if (p.x < 0 || p.y < 0 || p.x > grey.cols - 2 || p.y > grey.rows - 2)
            continue;
        sum += At(grey, p);
        ++n;
    }
    if (n < 4)
        return false;
    mean = sum / n;
    return true;
}

} // namespace

double SideSupport(const cv::Mat& grey, cv::Point2f a, cv::Point2f b, int polarity)
{
    SideCount c = CountSteps(grey, a, b);
    if (c.counted < 4)
        return -1;
    return double(polarity > 0 ? c.brightInside : c.darkInside) / c.counted;
}

QuadScore ScoreQuad(const cv::Mat& grey, const Quad& quad, double minAreaFraction, bool checkEnds)
{
    QuadScore s;
    double total = double(grey.cols) * grey.rows;
    // A page's outline is convex; the clipping below needs one.
    if (!cv::isContourConvex(std::vector<cv::Point2f>(quad.begin(), quad.end())))
        return s;
    // A page held askew may have a corner or two beyond the picture; what
    // counts is the part in it.
    for (const cv::Point2f& p : quad)
        if (p.x < -kBeyondFrame * grey.cols || p.y < -kBeyondFrame * grey.rows ||
            p.x > (1 + kBeyondFrame) * grey.cols || p.y > (1 + kBeyondFrame) * grey.rows)
            return s;
    s.areaFraction = AreaInside(quad, grey.size()) / total;
    if (s.areaFraction < minAreaFraction || s.areaFraction > kMaxAreaFraction)
        return s;
    double deviation = MaxCornerDeviation(quad);
    if (deviation > kMaxCornerDeviation)
        return s;

    SideCount counts[4];
    int frameSides = 0, bright = 0, dark = 0;
    double perimeter = 0, length[4];
    for (size_t i = 0; i < 4; ++i) {
        cv::Point2f a = quad[i], b = quad[(i + 1) % 4];
        cv::Point2f d = b - a;
        length[i] = std::sqrt(d.dot(d));
        perimeter += length[i];
        s.onFrame[i] = OnFrameEdge(a, b, grey.size(), 3.0f);
        if (!s.onFrame[i]) {
            counts[i] = CountSteps(grey, a, b);
            // A side running just inside the frame cannot be read either.
            s.onFrame[i] = counts[i].counted < 4;
        }
        frameSides += s.onFrame[i];
        bright += counts[i].brightInside;
        dark += counts[i].darkInside;
    }
    if (frameSides > 2)
        return s;
    s.polarity = bright >= dark ? 1 : -1;
    // Page and desk levels, read just inside and outside the sides that are
    // not on the frame.
    double page = 0, desk = 0, level;
    int pageCount = 0, deskCount = 0;
    for (size_t i = 0; i < 4; ++i) {
        if (s.onFrame[i])
            continue;
        if (MeanAlong(grey, quad[i], quad[(i + 1) % 4], 4, level)) {
            page += level;
            ++pageCount;
        }
        if (MeanAlong(grey, quad[i], quad[(i + 1) % 4], -4, level)) {
            desk += level;
            ++deskCount;
        }
    }
    int supported = 0;
    double weighted = 0, least = 1;
    for (size_t i = 0; i < 4; ++i) {
        // Along the frame an edge says nothing, but the page must go on
        // beyond it: what lies inside that side looks like page, not desk.
        double support = 0.3;
        if (s.onFrame[i] && pageCount && deskCount && MeanAlong(grey, quad[i], quad[(i + 1) % 4], 4, level) &&
            std::fabs(level - page / pageCount) > std::fabs(level - desk / deskCount))
            support = 0;
        if (!s.onFrame[i]) {
            int steps = s.polarity > 0 ? counts[i].brightInside : counts[i].darkInside;
            // A page held up against a light wall is darker than the wall
            // but lighter than the floor or hand below it: for a page darker
            // than most of its surround, a side lighter than its own counts.
            if (s.polarity < 0)
                steps = std::max(steps, int(kOtherWay * counts[i].brightInside));
            support = double(steps) / counts[i].counted;
            supported += support >= kSideSupported;
        }
        s.support[i] = s.onFrame[i] ? 0 : support;
        weighted += support * length[i];
        least = std::min(least, support);
    }
    if (supported < 2)
        return s;
    double value = 0.6 * weighted / perimeter + 0.4 * least;
    // A page's side ends at its corner. Where the step under a side goes on
    // well beyond the corner, the corner lies on the page: two sides of a
    // curled or covered page met too early, or a printed block's line.
    for (size_t i = 0; i < 4 && checkEnds; ++i) {
        if (s.onFrame[i] || s.support[i] < kSideSupported)
            continue;
        cv::Point2f a = quad[i], b = quad[(i + 1) % 4];
        cv::Point2f reach = (b - a) * float(kBeyond);
        for (const auto& end : {std::make_pair(b, b + reach), std::make_pair(a, a - reach)}) {
            SideCount c = CountSteps(grey, end.first, end.second);
            if (c.counted < 4)
                continue;
            double goesOn = double(s.polarity > 0 ? c.brightInside : c.darkInside) / c.counted;
            if (goesOn > kGoesOn)
                value *= 1 - (goesOn - kGoesOn);
        }
    }
    // Paper is lighter than desks far more often than the reverse.
    if (s.polarity < 0)
        value *= 0.8;
    // Perspective bends corners a little; far from square is rarely a page.
    if (deviation > 25)
        value *= 1 - (deviation - 25) / 50;
    value *= 0.9 + 0.1 * std::min(1.0, s.areaFraction / 0.4);
    s.value = value;
    return s;
}

} // namespace morvimage
