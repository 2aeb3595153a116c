#include "pagerefine.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace morvimage {

namespace {

struct Line
{
    cv::Point2f point;
    cv::Point2f dir;
};

bool Intersect(const Line& a, const Line& b, cv::Point2f& out)
{
    float det = a.dir.x * b.dir.y - a.dir.y * b.dir.x;
    if (std::fabs(det) < 1e-6f)
        return false;
    cv::Point2f d = b.point - a.point;
    float t = (d.x * b.dir.y - d.y * b.dir.x) / det;
    out = a.point + t * a.dir;
    return true;
}

float At(const cv::Mat& m, cv::Point2f p)
{
    int x0 = int(p.x), y0 = int(p.y);
    float fx = p.x - x0, fy = p.y - y0;
    const float* r0 = m.ptr<float>(y0);
    const float* r1 = m.ptr<float>(y0 + 1);
    return (r0[x0] * (1 - fx) + r0[x0 + 1] * fx) * (1 - fy) + (r1[x0] * (1 - fx) + r1[x0 + 1] * fx) * fy;
}

// Grey level inside minus outside across the side at q, averaged over three
// points along the side against noise.
float Step(const cv::Mat& grey, cv::Point2f q, cv::Point2f along, cv::Point2f out)
{
    float sum = 0;
    for (int k = -1; k <= 1; ++k) {
        cv::Point2f r = q + along * float(k);
        sum += At(grey, r - out) - At(grey, r + out);
    }
    return sum / 3;
}

// Samples along the side, finds the largest step across it to a fraction of
// a pixel, and fits a line through the points that lie on one line.
bool RefineSide(const cv::Mat& grey, cv::Point2f a, cv::Point2f b, int polarity, float reach, Line& line)
{
    cv::Point2f along = b - a;
    float length = std::sqrt(along.dot(along));
    if (length < 8)
        return false;
    cv::Point2f dir = along * (1.0f / length);
    cv::Point2f out(dir.y, -dir.x); // corners run clockwise on screen
    std::vector<cv::Point2f> found;
    std::vector<float> strengths;
    const float step = 0.5f;
    int steps = int(reach / step);
    std::vector<float> profile(size_t(2 * steps + 1));
    int samples = std::max(8, std::min(200, int(length / 2)));
    // Where the page runs out of the picture its outline follows the
    // picture's edge, which says nothing about the page's side.
    const float margin = reach + 3;
    for (int i = 0; i <= samples; ++i) {
        cv::Point2f p = a + along * (0.08f + 0.84f * float(i) / float(samples));
        if (p.x < margin || p.y < margin || p.x > grey.cols - 1 - margin || p.y > grey.rows - 1 - margin)
            continue;
        int bestIndex = -1;
        float best = 0;
        for (int j = -steps; j <= steps; ++j) {
            float g = Step(grey, p + out * (float(j) * step), dir, out) * float(polarity);
            profile[size_t(j + steps)] = g;
            if (g > best) {
                best = g;
                bestIndex = j + steps;
            }
        }
        if (bestIndex <= 0 || bestIndex >= 2 * steps)
            continue;
        float l = profile[size_t(bestIndex - 1)], c = profile[size_t(bestIndex)],
              r = profile[size_t(bestIndex + 1)];
        float denom = l - 2 * c + r;
        float offset = denom < 0 ? 0.5f * (l - r) / denom : 0.0f;
        found.push_back(p + out * ((float(bestIndex - steps) + offset) * step));
        strengths.push_back(best);
    }
    if (found.size() < 6)
        return false;
    // Keep the clear edge points; weak maxima are noise or texture.
    std::vector<float> sorted = strengths;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    float median = sorted[sorted.size() / 2];
    std::vector<cv::Point2f> strong;
    for (size_t i = 0; i < found.size(); ++i)
        if (strengths[i] >= 0.5f * median)
            strong.push_back(found[i]);
    if (strong.size() < 6)
        return false;
    // Desk texture next to a faint page edge gives stray maxima: keep the
    // largest set of points that lie on one line.
    cv::RNG rng(12345);
    size_t bestCount = 0;
    std::vector<cv::Point2f> bestSet, set;
    for (int iteration = 0; iteration < 100; ++iteration) {
        const cv::Point2f& p = strong[size_t(rng.uniform(0, int(strong.size())))];
        const cv::Point2f& q = strong[size_t(rng.uniform(0, int(strong.size())))];
        cv::Point2f d = q - p;
        float n = std::sqrt(d.dot(d));
        if (n < length * 0.2f)
            continue;
        d *= 1.0f / n;
        set.clear();
        for (const auto& x : strong) {
            cv::Point2f v = x - p;
            if (std::fabs(v.x * d.y - v.y * d.x) < 1.5f)
                set.push_back(x);
        }
        if (set.size() > bestCount) {
            bestCount = set.size();
            bestSet.swap(set);
        }
    }
    if (bestSet.size() < std::max<size_t>(6, strong.size() / 3))
        return false;
    cv::Vec4f fit;
    cv::fitLine(bestSet, fit, cv::DIST_HUBER, 0, 0.01, 0.01);
    line.dir = cv::Point2f(fit[0], fit[1]);
    line.point = cv::Point2f(fit[2], fit[3]);
    return true;
}

} // namespace

void RefineQuad(const cv::Mat& grey, const bool onFrame[4], int polarity, float reach, Quad& quad)
{
    Line lines[4];
    for (size_t i = 0; i < 4; ++i) {
        cv::Point2f a = quad[i], b = quad[(i + 1) % 4];
        if (onFrame[i] || !RefineSide(grey, a, b, polarity, reach, lines[i])) {
            lines[i].point = a;
            cv::Point2f d = b - a;
            lines[i].dir = d * (1.0f / std::max(1e-3f, std::sqrt(d.dot(d))));
        }
    }
    // A side may not wander off: its middle stays within reach of the new
    // line. Corners may move further, where the page runs out of the picture.
    for (size_t i = 0; i < 4; ++i) {
        cv::Point2f middle = (quad[i] + quad[(i + 1) % 4]) * 0.5f;
        cv::Point2f v = middle - lines[i].point;
        if (std::fabs(v.x * lines[i].dir.y - v.y * lines[i].dir.x) > reach + 1)
            return;
    }
    Quad refined;
    for (size_t i = 0; i < 4; ++i) {
        if (!Intersect(lines[(i + 3) % 4], lines[i], refined[i]))
            return;
        cv::Point2f moved = refined[i] - quad[i];
        if (std::sqrt(moved.dot(moved)) > 0.5f * float(grey.cols + grey.rows))
            return;
    }
    if (cv::isContourConvex(std::vector<cv::Point2f>(refined.begin(), refined.end())))
        quad = refined;
}

} // namespace morvimage
