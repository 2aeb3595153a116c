#include "pagedetector.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace morvimage {

namespace {

constexpr int kWorkSide = 720;  // longest side of the copy that is searched
constexpr int kFineSide = 1600; // and of the one the edges are measured in
constexpr double kMaxAreaFraction = 0.995;
constexpr double kMinFill = 0.88;   // region area / quad area
constexpr double kMinContrast = 10; // grey levels between page and desk

// Grey copies of the picture: a fine one for measuring edges (halved until
// its longest side is at most kFineSide) and a small one to search in.
struct Copies
{
    cv::Mat fine;
    double fineScale; // full-resolution pixels per fine pixel
    cv::Mat work;
    double workScale;
};

Copies MakeCopies(const cv::Mat& image)
{
    Copies c;
    cv::Mat grey;
    if (image.channels() == 3)
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    else if (image.channels() == 4)
        cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY);
    else
        grey = image;
    while (std::max(grey.cols, grey.rows) > kFineSide) {
        cv::Mat half;
        cv::pyrDown(grey, half);
        grey = half;
    }
    c.fine = grey;
    c.fineScale = double(image.cols) / grey.cols;
    int longest = std::max(grey.cols, grey.rows);
    if (longest > kWorkSide) {
        double f = double(kWorkSide) / longest;
        cv::Size size(std::max(1, int(std::lround(grey.cols * f))),
                      std::max(1, int(std::lround(grey.rows * f))));
        cv::resize(grey, c.work, size, 0, 0, cv::INTER_AREA);
    } else {
        c.work = grey.clone();
    }
    c.workScale = double(image.cols) / c.work.cols;
    return c;
}

// Uneven light changes the brightness slowly across the picture. Model the
// log brightness as one plane plus a level for the page and one for the desk,
// fitted on an Otsu split, and take the plane away before the final split.
cv::Mat FlattenLight(const cv::Mat& smoothGrey)
{
    cv::Mat f, logImg;
    smoothGrey.convertTo(f, CV_32F, 1.0, 1.0);
    cv::log(f, logImg);
    cv::Mat current;
    cv::normalize(logImg, current, 0, 255, cv::NORM_MINMAX);
    current.convertTo(current, CV_8U);
    int step = std::max(1, std::min(smoothGrey.cols, smoothGrey.rows) / 60);
    for (int iteration = 0; iteration < 2; ++iteration) {
        cv::Mat split;
        cv::threshold(current, split, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        cv::Mat A(0, 4, CV_64F), b(0, 1, CV_64F);
        for (int y = 0; y < smoothGrey.rows; y += step)
            for (int x = 0; x < smoothGrey.cols; x += step) {
                bool upper = split.at<uchar>(y, x) != 0;
                double row[4] = {double(x) / smoothGrey.cols, double(y) / smoothGrey.rows, upper ? 1.0 : 0.0,
                                 upper ? 0.0 : 1.0};
                A.push_back(cv::Mat(1, 4, CV_64F, row));
                b.push_back(double(logImg.at<float>(y, x)));
            }
        cv::Mat coef;
        if (!cv::solve(A, b, coef, cv::DECOMP_SVD))
            break;
        double cx = coef.at<double>(0), cy = coef.at<double>(1);
        cv::Mat out(smoothGrey.size(), CV_32F);
        for (int y = 0; y < smoothGrey.rows; ++y) {
            const float* src = logImg.ptr<float>(y);
            float* dst = out.ptr<float>(y);
            for (int x = 0; x < smoothGrey.cols; ++x)
                dst[x] = src[x] - float(cx * x / smoothGrey.cols + cy * y / smoothGrey.rows);
        }
        cv::normalize(out, out, 0, 255, cv::NORM_MINMAX);
        out.convertTo(current, CV_8U);
    }
    return current;
}

std::vector<cv::Point2f> OrderCorners(const std::vector<cv::Point2f>& pts)
{
    cv::Point2f centre(0, 0);
    for (const auto& p : pts)
        centre += p;
    centre *= 1.0f / pts.size();
    std::vector<cv::Point2f> sorted = pts;
    std::sort(sorted.begin(), sorted.end(), [&](const cv::Point2f& a, const cv::Point2f& b) {
        return std::atan2(a.y - centre.y, a.x - centre.x) < std::atan2(b.y - centre.y, b.x - centre.x);
    });
    // Sorted by angle from -180: starts near the top-left for an upright page;
    // rotate so that the corner with the smallest x + y comes first.
    size_t first = 0;
    for (size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i].x + sorted[i].y < sorted[first].x + sorted[first].y)
            first = i;
    std::rotate(sorted.begin(), sorted.begin() + first, sorted.end());
    return sorted;
}

bool QuadFromContour(const std::vector<cv::Point>& contour, std::vector<cv::Point2f>& quad)
{
    std::vector<cv::Point> hull;
    cv::convexHull(contour, hull);
    double perimeter = cv::arcLength(hull, true);
    std::vector<cv::Point> approx;
    for (double eps = 0.01; eps < 0.2; eps += 0.005) {
        cv::approxPolyDP(hull, approx, eps * perimeter, true);
        if (approx.size() <= 4)
            break;
    }
    if (approx.size() == 4) {
        quad.assign(approx.begin(), approx.end());
    } else {
        cv::Point2f box[4];
        cv::minAreaRect(hull).points(box);
        quad.assign(box, box + 4);
    }
    quad = OrderCorners(quad);
    return true;
}

bool OnBorder(const cv::Point2f& a, const cv::Point2f& b, cv::Size size, float tolerance)
{
    float right = size.width - 1.0f, bottom = size.height - 1.0f;
    return (a.x <= tolerance && b.x <= tolerance) || (a.y <= tolerance && b.y <= tolerance) ||
           (a.x >= right - tolerance && b.x >= right - tolerance) ||
           (a.y >= bottom - tolerance && b.y >= bottom - tolerance);
}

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

float Bilinear(const cv::Mat& m, float x, float y)
{
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - x0, fy = y - y0;
    const float* r0 = m.ptr<float>(y0);
    const float* r1 = m.ptr<float>(y0 + 1);
    return (r0[x0] * (1 - fx) + r0[x0 + 1] * fx) * (1 - fy) + (r1[x0] * (1 - fx) + r1[x0 + 1] * fx) * fy;
}

// Moves one side onto the strongest page/desk edge nearby: samples along the
// side, finds the largest step across it to a fraction of a pixel, and fits a
// line through those points.
bool RefineSide(const cv::Mat& gx, const cv::Mat& gy, cv::Point2f a, cv::Point2f b, float polarity,
                float reach, bool robust, Line& line)
{
    cv::Point2f along = b - a;
    float length = std::sqrt(along.dot(along));
    if (length < 8)
        return false;
    cv::Point2f dir = along * (1.0f / length);
    cv::Point2f outward(dir.y, -dir.x); // corners run clockwise on screen
    std::vector<cv::Point2f> found;
    std::vector<float> strengths;
    const float step = 0.5f;
    int steps = int(reach / step);
    std::vector<float> profile(size_t(2 * steps + 1));
    int samples = std::max(8, int(length / 2));
    for (int i = 0; i <= samples; ++i) {
        float t = 0.08f + 0.84f * i / samples;
        cv::Point2f p = a + along * t;
        // Where the page runs out of the picture its outline follows the
        // picture's edge, which says nothing about the page's side.
        float margin = reach + 2;
        if (p.x < margin || p.y < margin || p.x > gx.cols - 1 - margin || p.y > gx.rows - 1 - margin)
            continue;
        int bestIndex = -1;
        float best = 0;
        for (int j = -steps; j <= steps; ++j) {
            cv::Point2f q = p + outward * (j * step);
            float g = 0;
            if (q.x >= 1 && q.y >= 1 && q.x < gx.cols - 2 && q.y < gx.rows - 2) {
                // Leaving a bright page the picture gets darker: a negative
                // step along the outward normal.
                g = -(Bilinear(gx, q.x, q.y) * outward.x + Bilinear(gy, q.x, q.y) * outward.y) * polarity;
            }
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
        found.push_back(p + outward * ((bestIndex - steps + offset) * step));
        strengths.push_back(best);
    }
    if (found.size() < 6)
        return false;
    // Keep the clear edge points; weak maxima are noise or texture.
    std::vector<float> sorted = strengths;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    float median = sorted[sorted.size() / 2];
    std::vector<cv::Point2f> strong;
    for (size_t i = 0; i < found.size(); ++i)
        if (strengths[i] >= 0.5f * median)
            strong.push_back(found[i]);
    if (strong.size() < 6)
        return false;
    if (robust) {
        // Desk texture next to a faint page edge gives stray maxima: keep the
        // largest set of points that lie on one line.
        cv::RNG rng(12345);
        size_t bestCount = 0;
        std::vector<cv::Point2f> bestSet;
        for (int iteration = 0; iteration < 150; ++iteration) {
            const cv::Point2f& p = strong[size_t(rng.uniform(0, int(strong.size())))];
            const cv::Point2f& q = strong[size_t(rng.uniform(0, int(strong.size())))];
            cv::Point2f d = q - p;
            float n = std::sqrt(d.dot(d));
            if (n < length * 0.2f)
                continue;
            d *= 1.0f / n;
            std::vector<cv::Point2f> set;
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
        strong.swap(bestSet);
    }
    cv::Vec4f fit;
    cv::fitLine(strong, fit, cv::DIST_HUBER, 0, 0.01, 0.01);
    line.dir = cv::Point2f(fit[0], fit[1]);
    line.point = cv::Point2f(fit[2], fit[3]);
    return true;
}

// Moves every side that is not on the picture's border onto the page edge and
// takes the corners where the new sides meet; keeps the old quad when that
// does not give a sound one.
void RefineQuad(const cv::Mat& grey, double sigma, const bool border[4], float polarity, float reach,
                bool robust, std::vector<cv::Point2f>& quad)
{
    cv::Mat soft, gx, gy;
    cv::GaussianBlur(grey, soft, cv::Size(0, 0), sigma);
    cv::Sobel(soft, gx, CV_32F, 1, 0, 3);
    cv::Sobel(soft, gy, CV_32F, 0, 1, 3);
    Line lines[4];
    for (int i = 0; i < 4; ++i) {
        cv::Point2f a = quad[size_t(i)], b = quad[size_t((i + 1) % 4)];
        if (border[i] || !RefineSide(gx, gy, a, b, polarity, reach, robust, lines[i])) {
            lines[i].point = a;
            cv::Point2f d = b - a;
            lines[i].dir = d * (1.0f / std::max(1e-3f, std::sqrt(d.dot(d))));
        }
    }
    // A side may not wander off: its middle stays within reach of the new
    // line. Corners may move further, where the page runs out of the picture.
    for (int i = 0; i < 4; ++i) {
        cv::Point2f middle = (quad[size_t(i)] + quad[size_t((i + 1) % 4)]) * 0.5f;
        cv::Point2f v = middle - lines[i].point;
        if (std::fabs(v.x * lines[i].dir.y - v.y * lines[i].dir.x) > reach + 1)
            return;
    }
    std::vector<cv::Point2f> refined(4);
    for (int i = 0; i < 4; ++i) {
        if (!Intersect(lines[(i + 3) % 4], lines[i], refined[size_t(i)]))
            return;
        cv::Point2f moved = refined[size_t(i)] - quad[size_t(i)];
        if (std::sqrt(moved.dot(moved)) > 0.5f * (grey.cols + grey.rows))
            return;
    }
    if (cv::isContourConvex(refined))
        quad = refined;
}

double MeanIn(const cv::Mat& grey, const cv::Mat& mask)
{
    return cv::countNonZero(mask) ? cv::mean(grey, mask)[0] : 0.0;
}

} // namespace

bool DetectPage(const cv::Mat& image, double minAreaFraction, PageQuad& page)
{
    if (image.empty())
        return false;
    Copies copies = MakeCopies(image);
    const cv::Mat& grey = copies.work;
    if (grey.cols < 16 || grey.rows < 16)
        return false;

    // Text, noise and desk texture are small; the page is large. Remove the
    // small things of both polarities before splitting page from desk.
    int k = std::max(3, (std::min(grey.cols, grey.rows) / 60) | 1);
    cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k));
    cv::Mat smooth;
    cv::medianBlur(grey, smooth, 5);
    cv::morphologyEx(smooth, smooth, cv::MORPH_CLOSE, kernel);
    cv::morphologyEx(smooth, smooth, cv::MORPH_OPEN, kernel);
    smooth = FlattenLight(smooth);

    cv::Mat bright;
    cv::threshold(smooth, bright, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);

    // The desk is what the picture's border mostly shows.
    int borderBright = 0, borderTotal = 0;
    for (int x = 0; x < bright.cols; ++x) {
        borderBright += (bright.at<uchar>(0, x) != 0) + (bright.at<uchar>(bright.rows - 1, x) != 0);
        borderTotal += 2;
    }
    for (int y = 1; y < bright.rows - 1; ++y) {
        borderBright += (bright.at<uchar>(y, 0) != 0) + (bright.at<uchar>(y, bright.cols - 1) != 0);
        borderTotal += 2;
    }
    bool pageIsBright = borderBright * 2 < borderTotal;
    cv::Mat candidate = pageIsBright ? bright : ~bright;
    cv::morphologyEx(candidate, candidate, cv::MORPH_OPEN, kernel);

    cv::Mat labels, stats, centroids;
    int n = cv::connectedComponentsWithStats(candidate, labels, stats, centroids, 8, CV_32S);
    int best = -1, bestArea = 0;
    for (int i = 1; i < n; ++i) {
        int area = stats.at<int>(i, cv::CC_STAT_AREA);
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    double total = double(grey.cols) * grey.rows;
    if (best < 0 || bestArea < minAreaFraction * total)
        return false;
    cv::Mat region = labels == best;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(region, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    if (contours.empty())
        return false;
    size_t biggest = 0;
    for (size_t i = 1; i < contours.size(); ++i)
        if (cv::contourArea(contours[i]) > cv::contourArea(contours[biggest]))
            biggest = i;
    cv::Mat filled = cv::Mat::zeros(grey.size(), CV_8U);
    cv::drawContours(filled, contours, int(biggest), cv::Scalar(255), cv::FILLED);
    double regionArea = cv::countNonZero(filled);
    if (regionArea > kMaxAreaFraction * total)
        return false;

    std::vector<cv::Point2f> quad;
    QuadFromContour(contours[biggest], quad);
    double quadArea = cv::contourArea(quad);
    if (quadArea < minAreaFraction * total || regionArea < kMinFill * quadArea ||
        quadArea < kMinFill * regionArea)
        return false;

    // The page must stand out from the desk in the picture itself.
    cv::Mat ring;
    cv::dilate(filled, ring, kernel, cv::Point(-1, -1), 2);
    ring = ring & ~filled;
    cv::Mat inner;
    cv::erode(filled, inner, kernel, cv::Point(-1, -1), 2);
    double contrast = std::fabs(MeanIn(grey, inner) - MeanIn(grey, ring));
    if (contrast < kMinContrast)
        return false;

    // Sides on the picture's border stay where they are; the others move onto
    // the page edge: first within a wide band in the searched copy, then
    // precisely in a finer copy of the picture.
    float polarity = pageIsBright ? 1.0f : -1.0f;
    bool border[4];
    for (int i = 0; i < 4; ++i)
        border[i] = OnBorder(quad[size_t(i)], quad[size_t((i + 1) % 4)], grey.size(), 2.5f);
    RefineQuad(grey, 1.5, border, polarity, 3.0f * k, true, quad);
    double toFine = copies.workScale / copies.fineScale;
    std::vector<cv::Point2f> fineQuad(4);
    for (int i = 0; i < 4; ++i)
        fineQuad[size_t(i)] = cv::Point2f(float((quad[size_t(i)].x + 0.5) * toFine - 0.5),
                                          float((quad[size_t(i)].y + 0.5) * toFine - 0.5));
    RefineQuad(copies.fine, 1.0, border, polarity, float(std::max(3.0, 1.5 * toFine)), true, fineQuad);

    for (int i = 0; i < 4; ++i) {
        cv::Point2f p = fineQuad[size_t(i)];
        cv::Point2f& c = page.corner[i];
        c = cv::Point2f(float((p.x + 0.5) * copies.fineScale - 0.5),
                        float((p.y + 0.5) * copies.fineScale - 0.5));
        page.outline[i] = c;
        c.x = std::min(std::max(c.x, 0.0f), image.cols - 1.0f);
        c.y = std::min(std::max(c.y, 0.0f), image.rows - 1.0f);
        page.onBorder[i] = border[i];
    }
    page.score = int(std::min(100.0, contrast));
    return true;
}

bool PageSkew(const PageQuad& page, double& degrees)
{
    double sum = 0, weight = 0;
    for (int i = 0; i < 4; ++i) {
        if (page.onBorder[i])
            continue;
        cv::Point2f d = page.outline[(i + 1) % 4] - page.outline[i];
        double length = std::sqrt(d.dot(d));
        if (length < 1)
            continue;
        // On screen (y down) atan2 grows clockwise; bring every side to the
        // direction of the top side and fold into (-45, 45].
        double a = std::atan2(d.y, d.x) * 180.0 / CV_PI - 90.0 * i;
        while (a > 45)
            a -= 90;
        while (a <= -45)
            a += 90;
        sum += a * length;
        weight += length;
    }
    if (weight <= 0)
        return false;
    degrees = -sum / weight;
    return true;
}

} // namespace morvimage
