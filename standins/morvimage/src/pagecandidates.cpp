/*
 * Gathers quadrilaterals where a page may lie, from several independent views of one picture:
 * closed outlines in an edge map, pairs of straight edge lines that close a four-sided shape,
 * grey-level and low-colour regions, and an Otsu split after flattening uneven light. The
 * mask-based methods all go through FromMask, which keeps the largest outlines and fits a quad to
 * each; FromLines builds its quads from line intersections instead. Every quad reaches `quads`
 * through Add, which drops near duplicates, so the first of two nearly equal quads wins and call
 * order matters. `minArea` must be set before any From method is called.
 */
#include "pagecandidates.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace morvimage {

namespace {

// FromMask rejects a fitted quad whose fill is below this share, so ragged outlines do not become
// candidates.
constexpr double kMinFill = 0.85; // quad area over the outline's hull area

// Uneven light changes the brightness slowly across the picture. Model the
// log brightness as one plane plus a level for the page and one for the desk,
// fitted on an Otsu split, and take the plane away before the final split.
cv::Mat FlattenLight(const cv::Mat& smoothGrey)
{
    cv::Mat f, logImg;
    // Adding 1 before the log keeps black pixels from giving log(0).
    smoothGrey.convertTo(f, CV_32F, 1.0, 1.0);
    cv::log(f, logImg);
    cv::Mat current;
    cv::normalize(logImg, current, 0, 255, cv::NORM_MINMAX);
    current.convertTo(current, CV_8U);
    // Samples about 60 points along the short side; a 600x400 picture gives a step of 6.
    int step = std::max(1, std::min(smoothGrey.cols, smoothGrey.rows) / 60);
    // The second round splits the already flattened picture, so its page and desk labels are less
    // swayed by the light.
    for (int iteration = 0; iteration < 2; ++iteration) {
        cv::Mat split;
        cv::threshold(current, split, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        // Least squares through the normal equations: four unknowns.
        cv::Matx44d ata = cv::Matx44d::zeros();
        cv::Vec4d atb(0, 0, 0, 0);
        for (int y = 0; y < smoothGrey.rows; y += step)
            for (int x = 0; x < smoothGrey.cols; x += step) {
                bool upper = split.at<uchar>(y, x) != 0;
                // The columns are x and y scaled to 0..1, then one indicator each for the page and
                // desk levels, which take the place of a common intercept.
                cv::Vec4d row(double(x) / smoothGrey.cols, double(y) / smoothGrey.rows, upper ? 1.0 : 0.0,
                              upper ? 0.0 : 1.0);
                ata += row * row.t();
                atb += row * double(logImg.at<float>(y, x));
            }
        cv::Vec4d coefficients;
        // If the system cannot be solved, the last flattened picture (or the plain log picture) is
        // returned.
        if (!cv::solve(ata, atb, coefficients, cv::DECOMP_SVD))
            break;
        double cx = coefficients[0], cy = coefficients[1];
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

cv::Mat Kernel(int side)
{
    return cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, side));
}

} // namespace

void Candidates::Add(const Quad& quad)
{
    // A quad whose CornerDistance to a kept one is under 2.5 pixels is dropped, so the earlier one
    // is kept.
    for (const Quad& q : quads)
        if (CornerDistance(q, quad) < 2.5f)
            return;
    quads.push_back(quad);
}

void Candidates::FromMask(const cv::Mat& mask, int mode, size_t keep)
{
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, mode, cv::CHAIN_APPROX_SIMPLE);
    std::vector<std::pair<double, size_t>> large;
    for (size_t i = 0; i < contours.size(); ++i) {
        cv::Rect box = cv::boundingRect(contours[i]);
        // Outlines are screened by bounding-box area, which is cheap, before any quad is fitted.
        if (double(box.area()) < minArea)
            continue;
        large.emplace_back(box.area(), i);
    }
    std::sort(large.begin(), large.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Only the `keep` outlines with the largest boxes are fitted.
    if (large.size() > keep)
        large.resize(keep);
    for (const auto& item : large) {
        Quad quad;
        double fill = 0;
        if (QuadFromContour(contours[item.second], quad, fill) && fill >= kMinFill)
            Add(quad);
    }
}

void Candidates::FromEdges(const cv::Mat& edges)
{
    cv::Mat thick;
    // A 3x3 dilation closes one-pixel gaps in the edges; RETR_LIST keeps inner outlines too, such
    // as a page inside a desk's outline.
    cv::dilate(edges, thick, Kernel(3));
    FromMask(thick, cv::RETR_LIST, 8);
}

namespace {

// A straight line of the picture with the edge pieces that lie on it.
struct EdgeLine
{
    // `dir` is a unit vector; `point` is the start of the segment that opened the line.
    cv::Point2f point, dir;
    float length = 0;              // of its pieces together
    std::vector<cv::Vec2f> pieces; // extents along dir, from point
    // Marks one of the four picture borders, which has no pieces.
    bool frame = false;
};

bool Meet(const EdgeLine& a, const EdgeLine& b, cv::Point2f& out)
{
    // For unit directions det is the sine of the angle between the lines; below 1e-3 they count as
    // parallel.
    float det = a.dir.x * b.dir.y - a.dir.y * b.dir.x;
    if (std::fabs(det) < 1e-3f)
        return false;
    cv::Point2f d = b.point - a.point;
    out = a.point + a.dir * ((d.x * b.dir.y - d.y * b.dir.x) / det);
    return true;
}

// Share of the stretch from p to q that edge pieces of `line` cover; the
// frame's edges count as partly covered, since they say nothing.
float Cover(const EdgeLine& line, cv::Point2f p, cv::Point2f q)
{
    if (line.frame)
        return 0.4f;
    float s = (p - line.point).dot(line.dir), e = (q - line.point).dot(line.dir);
    if (s > e)
        std::swap(s, e);
    // A stretch shorter than a pixel counts as uncovered.
    if (e - s < 1)
        return 0;
    float covered = 0;
    for (const cv::Vec2f& piece : line.pieces)
        covered += std::max(0.0f, std::min(e, piece[1]) - std::max(s, piece[0]));
    return std::min(1.0f, covered / (e - s));
}

float Across(const cv::Point2f& a, const cv::Point2f& b)
{
    // The magnitude of the 2D cross product: for a unit `a`, the sine of the angle to a unit `b`,
    // or the distance of a point offset `b` from a line along `a`.
    return std::fabs(a.x * b.y - a.y * b.x);
}

std::vector<EdgeLine> EdgeLines(const cv::Mat& edges)
{
    const int shortSide = std::min(edges.cols, edges.rows);
    std::vector<cv::Vec4i> segments;
    // Both the Hough vote threshold and the minimum segment length are a tenth of the short side,
    // at least 10: 48 for a 480-pixel short side.
    int shortest = std::max(10, shortSide / 10);
    cv::HoughLinesP(edges, segments, 1, CV_PI / 180, shortest, shortest, 4);
    auto length = [](const cv::Vec4i& s) { return std::hypot(s[2] - s[0], s[3] - s[1]); };
    // Longest segments first, so each line is opened by its longest piece.
    std::sort(segments.begin(), segments.end(),
              [&](const cv::Vec4i& a, const cv::Vec4i& b) { return length(a) > length(b); });
    // Pieces of one line join it: nearly the same direction, close to it.
    std::vector<EdgeLine> lines;
    for (const cv::Vec4i& s : segments) {
        cv::Point2f a{float(s[0]), float(s[1])}, b{float(s[2]), float(s[3])};
        cv::Point2f d = b - a;
        float n = std::sqrt(d.dot(d));
        // `n` is never zero, since HoughLinesP drops segments shorter than `shortest`.
        d *= 1.0f / n;
        EdgeLine* home = nullptr;
        for (EdgeLine& l : lines)
            if (Across(l.dir, d) < 0.05f && Across(l.dir, a - l.point) < 2.5f &&
                Across(l.dir, b - l.point) < 2.5f) {
                home = &l;
                break;
            }
        if (!home) {
            // Past 24 lines, segments that fit no line are dropped.
            if (lines.size() >= 24)
                continue;
            lines.push_back(EdgeLine{a, d, 0, {}, false});
            home = &lines.back();
        }
        float u = (a - home->point).dot(home->dir), v = (b - home->point).dot(home->dir);
        home->pieces.emplace_back(std::min(u, v), std::max(u, v));
        home->length += n;
    }
    std::sort(lines.begin(), lines.end(),
              [](const EdgeLine& a, const EdgeLine& b) { return a.length > b.length; });
    // The 14 lines with the most total piece length are kept, then the top, bottom, left and right
    // borders are appended.
    if (lines.size() > 14)
        lines.resize(14);
    const float w = float(edges.cols - 1), h = float(edges.rows - 1);
    lines.push_back(EdgeLine{{0, 0}, {1, 0}, 0, {}, true});
    lines.push_back(EdgeLine{{0, h}, {1, 0}, 0, {}, true});
    lines.push_back(EdgeLine{{0, 0}, {0, 1}, 0, {}, true});
    lines.push_back(EdgeLine{{w, 0}, {0, 1}, 0, {}, true});
    return lines;
}

} // namespace

void Candidates::FromLines(const cv::Mat& edges)
{
    std::vector<EdgeLine> lines = EdgeLines(edges);
    const float w = float(edges.cols - 1), h = float(edges.rows - 1);
    const float shortSide = float(std::min(edges.cols, edges.rows));
    // Pairs of lines that may be opposite sides: nearly the same direction
    // (perspective turns them a little), well apart.
    std::vector<std::pair<size_t, size_t>> pairs;
    // A pair needs directions within a sine of 0.5, about 30 degrees, and more than 15 percent of
    // the short side between them.
    for (size_t i = 0; i < lines.size(); ++i)
        for (size_t j = i + 1; j < lines.size(); ++j)
            if (Across(lines[i].dir, lines[j].dir) < 0.5f &&
                Across(lines[i].dir, lines[j].point - lines[i].point) > 0.15f * shortSide)
                pairs.emplace_back(i, j);
    struct Found
    {
        float value;
        Quad quad;
    };
    std::vector<Found> found;
    const double total = double(edges.cols) * edges.rows;
    for (size_t p = 0; p < pairs.size(); ++p)
        for (size_t q = p + 1; q < pairs.size(); ++q) {
            const EdgeLine &a = lines[pairs[p].first], &b = lines[pairs[p].second];
            const EdgeLine &c = lines[pairs[q].first], &d = lines[pairs[q].second];
            // Two pairs sharing a line have a sine of zero between them and are skipped; at most
            // two of the four lines may be borders.
            if (Across(a.dir, c.dir) < 0.7f || a.frame + b.frame + c.frame + d.frame > 2)
                continue;
            // Round the shape: corners a-c, c-b, b-d, d-a; side k lies on
            // ring[k + 1], between corners k and k + 1.
            const EdgeLine* ring[4] = {&a, &c, &b, &d};
            cv::Point2f corner[4];
            bool ok = true;
            for (int k = 0; k < 4 && ok; ++k)
                ok = Meet(*ring[k], *ring[(k + 1) % 4], corner[k]) && corner[k].x > -kBeyondFrame * w &&
                     corner[k].y > -kBeyondFrame * h && corner[k].x < (1 + kBeyondFrame) * w &&
                     corner[k].y < (1 + kBeyondFrame) * h;
            if (!ok)
                continue;
            std::vector<cv::Point2f> polygon(corner, corner + 4);
            if (!cv::isContourConvex(polygon))
                continue;
            Quad shape = OrderCorners(polygon);
            double area = AreaInside(shape, edges.size());
            if (area < minArea || area > 0.98 * total)
                continue;
            float sum = 0, least = 1;
            for (int k = 0; k < 4; ++k) {
                // Over the part of the side within the picture.
                cv::Point p(cvRound(corner[k].x), cvRound(corner[k].y));
                cv::Point q(cvRound(corner[(k + 1) % 4].x), cvRound(corner[(k + 1) % 4].y));
                // A side wholly outside the picture scores 0, which the 0.25 floor below then
                // rejects.
                float c = cv::clipLine(edges.size(), p, q) ? Cover(*ring[(k + 1) % 4], p, q) : 0.0f;
                sum += c;
                least = std::min(least, c);
            }
            if (least < 0.25f)
                continue;
            // Coverages of 1, 1, 0.5 and 0.4 give 0.6 * 2.9 / 4 + 0.4 * 0.4 = 0.595.
            found.push_back({0.6f * sum / 4 + 0.4f * least, shape});
        }
    std::sort(found.begin(), found.end(), [](const Found& x, const Found& y) { return x.value > y.value; });
    // Of the six best scored shapes, only those whose MaxCornerDeviation is at most 50 are added.
    for (size_t i = 0; i < found.size() && i < 6; ++i)
        if (MaxCornerDeviation(found[i].quad) <= 50)
            Add(found[i].quad);
}

void Candidates::FromLevels(const cv::Mat& smoothGrey)
{
    double lowest, highest;
    cv::minMaxLoc(smoothGrey, &lowest, &highest);
    const int levels = 6;
    cv::Mat kernel = Kernel(5), mask;
    for (int i = 1; i <= levels; ++i) {
        // Six levels evenly between the darkest and lightest value: from 20 to 230 they are 50,
        // 80, and so on up to 200.
        double level = lowest + (highest - lowest) * i / (levels + 1);
        for (int type : {cv::THRESH_BINARY, cv::THRESH_BINARY_INV}) {
            cv::threshold(smoothGrey, mask, level, 255, type);
            // Thin links (a shadow line, a cable) join the page to the desk.
            cv::morphologyEx(mask, mask, cv::MORPH_OPEN, kernel);
            FromMask(mask, cv::RETR_EXTERNAL, 2);
        }
    }
}

void Candidates::FromColourlessness(const cv::Mat& bgr, const cv::Mat& grey)
{
    if (bgr.channels() < 3)
        return;
    std::vector<cv::Mat> planes;
    cv::split(bgr, planes);
    // Chroma is each pixel's largest channel minus its smallest, so grey paper scores near 0.
    cv::Mat high = cv::max(cv::max(planes[0], planes[1]), planes[2]);
    cv::Mat low = cv::min(cv::min(planes[0], planes[1]), planes[2]);
    cv::Mat chroma = high - low;
    // Only where the picture has colour to tell paper from desk.
    if (cv::mean(chroma)[0] < 12)
        return;
    cv::Mat colourless, light;
    // The inverted Otsu split marks the low-chroma side; the second mask also requires the light
    // side of an Otsu split of grey.
    cv::threshold(chroma, colourless, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    cv::threshold(grey, light, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    cv::Mat kernel = Kernel(5);
    // Both masks are built before the loop, so opening the first, which shares colourless's
    // pixels, does not change the second.
    for (cv::Mat mask : {cv::Mat(colourless), cv::Mat(colourless & light)}) {
        cv::morphologyEx(mask, mask, cv::MORPH_OPEN, kernel);
        cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, kernel);
        FromMask(mask, cv::RETR_EXTERNAL, 2);
    }
}

void Candidates::FromLightSplit(const cv::Mat& smoothGrey)
{
    cv::Mat flat = FlattenLight(smoothGrey), bright;
    cv::threshold(flat, bright, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    // An odd kernel side of about a sixtieth of the short side, at least 3: 600 pixels give 10 | 1
    // = 11.
    int k = std::max(3, (std::min(bright.cols, bright.rows) / 60) | 1);
    cv::Mat kernel = Kernel(k);
    // Both sides of the split are tried; `~bright` is computed before the loop, so it is
    // unaffected by the opening of `bright`.
    for (cv::Mat mask : {cv::Mat(bright), cv::Mat(~bright)}) {
        cv::morphologyEx(mask, mask, cv::MORPH_OPEN, kernel);
        FromMask(mask, cv::RETR_EXTERNAL, 2);
    }
}

} // namespace morvimage
