#include "pagedetector.h"

#include "pagecandidates.h"
#include "pagecomplete.h"
#include "pagerefine.h"
#include "pagescore.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace morvimage {

namespace {

constexpr int kWorkSide = 420;  // about the longest side of the copy searched
constexpr int kFineSide = 1000; // at most the longest side of the one measured
constexpr double kMinScore = 0.45;
constexpr double kOuterMargin = 0.15;
constexpr double kAskLines = 0.6;
constexpr double kBlockPage = 0.4; // least score of a light page round a dark block

// Small copies of the picture: colour and grey to search in, a whole number
// of times smaller than the picture (cheap to make), and a finer grey one for
// placing the sides.
struct Copies
{
    cv::Mat colour, grey; // 8-bit
    cv::Mat greyF;        // lightly smoothed, CV_32F
    float workScale;      // picture pixels per searched pixel
};

Copies MakeCopies(const cv::Mat& image)
{
    Copies c;
    int longest = std::max(image.cols, image.rows);
    const int factor = std::max(1, int(std::lround(double(longest) / kWorkSide)));
    int f = factor;
    cv::Mat whole = image(cv::Rect(0, 0, image.cols / f * f, image.rows / f * f));
    cv::Mat small = whole;
    // Halving by area is several times cheaper than any other reduction, and
    // two halvings average the same pixels as one reduction by four.
    for (; f > 1 && f % 2 == 0; f /= 2) {
        cv::Mat half;
        cv::resize(small, half, cv::Size(small.cols / 2, small.rows / 2), 0, 0, cv::INTER_AREA);
        small = half;
    }
    if (f > 1) {
        cv::Mat reduced;
        cv::resize(small, reduced, cv::Size(small.cols / f, small.rows / f), 0, 0, cv::INTER_AREA);
        small = reduced;
    }
    if (small.channels() == 4)
        cv::cvtColor(small, c.colour, cv::COLOR_BGRA2BGR);
    else
        c.colour = small;
    if (c.colour.channels() == 3)
        cv::cvtColor(c.colour, c.grey, cv::COLOR_BGR2GRAY);
    else
        c.grey = c.colour;
    cv::Mat f32;
    c.grey.convertTo(f32, CV_32F);
    cv::GaussianBlur(f32, c.greyF, cv::Size(0, 0), 1.0);
    c.workScale = float(factor);
    return c;
}

cv::Mat FineGrey(const cv::Mat& image, float& scale)
{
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
    scale = float(image.cols) / float(grey.cols);
    cv::Mat f32, smooth;
    grey.convertTo(f32, CV_32F);
    cv::GaussianBlur(f32, smooth, cv::Size(0, 0), 0.8);
    return smooth;
}

Quad Scaled(const Quad& q, float from, float to)
{
    // Pixel centres: x_to = (x_from + 0.5) * from / to - 0.5.
    Quad out;
    for (size_t i = 0; i < 4; ++i)
        out[i] = cv::Point2f((q[i].x + 0.5f) * from / to - 0.5f, (q[i].y + 0.5f) * from / to - 0.5f);
    return out;
}

} // namespace

bool DetectPage(const cv::Mat& image, double minAreaFraction, PageQuad& page)
{
    if (image.empty())
        return false;
    Copies copies = MakeCopies(image);
    const cv::Mat& grey = copies.grey;
    if (grey.cols < 32 || grey.rows < 32)
        return false;

    Candidates candidates;
    candidates.minArea = minAreaFraction * grey.cols * grey.rows;
    cv::Mat soft, median;
    cv::GaussianBlur(grey, soft, cv::Size(5, 5), 0);
    cv::Mat edges;
    cv::Canny(soft, edges, 30, 90);
    candidates.FromEdges(edges);
    cv::medianBlur(grey, median, 5);
    candidates.FromLevels(median);
    candidates.FromColourlessness(copies.colour, median);
    // Text, noise and desk texture are small; the page is large. Remove the
    // small things of both polarities before the split.
    int k = std::max(3, (std::min(grey.cols, grey.rows) / 60) | 1);
    cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k)), closed;
    cv::morphologyEx(median, closed, cv::MORPH_CLOSE, kernel);
    cv::morphologyEx(closed, closed, cv::MORPH_OPEN, kernel);
    candidates.FromLightSplit(closed);

    // Each candidate moved onto the edges near it, then judged.
    struct Judged
    {
        Quad quad;
        QuadScore score;
    };
    std::vector<Judged> judged;
    size_t best = 0;
    auto judge = [&](const Quad& q, bool fromLines) {
        QuadScore s = ScoreQuad(copies.greyF, q, minAreaFraction, fromLines);
        if (s.value <= 0)
            return false;
        Quad moved = q;
        RefineQuad(copies.greyF, s.onFrame, s.polarity, 4.0f, moved);
        QuadScore after = ScoreQuad(copies.greyF, moved, minAreaFraction, fromLines);
        if (after.value > s.value)
            s = after;
        else
            moved = q;
        judged.push_back({moved, s});
        if (s.value > judged[best].score.value)
            best = judged.size() - 1;
        return true;
    };
    for (const Quad& q : candidates.quads) {
        Quad completed;
        if (judge(q, false) && CompleteSide(copies.greyF, judged.back().quad, judged.back().score, completed))
            judge(completed, false);
    }
    // Straight edge lines give many shapes, most of them not pages: asked
    // only where nothing else looks enough like a page.
    auto judgeLines = [&](const cv::Mat& lineEdges) {
        Candidates lines;
        lines.minArea = candidates.minArea;
        lines.FromLines(lineEdges);
        for (const Quad& q : lines.quads) {
            Quad completed;
            if (judge(q, true) &&
                CompleteSide(copies.greyF, judged.back().quad, judged.back().score, completed))
                judge(completed, true);
        }
    };
    // A dark block may be print on a light page whose outline is faint.
    if (judged.empty() || judged[best].score.value < kAskLines || judged[best].score.polarity < 0) {
        judgeLines(edges);
        // Without print and texture the long straight edges left are the
        // page's sides, also where a hand covers part of one.
        cv::Mat plainEdges;
        cv::Canny(closed, plainEdges, 20, 60);
        judgeLines(plainEdges);
    }
    if (judged.empty() || judged[best].score.value < kMinScore)
        return false;
    // A printed frame, a picture on the page or a form's box looks like a
    // page too, inside the page: take the outermost of those that are nearly
    // as page-like as the best.
    size_t chosen = best;
    for (size_t i = 0; i < judged.size(); ++i) {
        const Judged& outer = judged[i];
        if (outer.score.value < judged[best].score.value - kOuterMargin ||
            outer.score.areaFraction < 1.1 * judged[chosen].score.areaFraction)
            continue;
        std::vector<cv::Point2f> polygon(outer.quad.begin(), outer.quad.end());
        bool inside = true;
        for (const cv::Point2f& p : judged[best].quad)
            inside = inside && cv::pointPolygonTest(polygon, p, true) > -2;
        if (inside)
            chosen = i;
    }
    // A block darker than what lies round it (a photograph, a column of
    // print) on a light page: the page is the largest light quad round it
    // whose own edges are good enough, even if the block's are sharper.
    if (judged[chosen].score.polarity < 0) {
        size_t page = chosen;
        std::vector<cv::Point2f> block(judged[chosen].quad.begin(), judged[chosen].quad.end());
        for (size_t i = 0; i < judged.size(); ++i) {
            const Judged& outer = judged[i];
            if (outer.score.polarity < 0 || outer.score.value < kBlockPage ||
                outer.score.areaFraction < 1.1 * judged[page].score.areaFraction)
                continue;
            std::vector<cv::Point2f> polygon(outer.quad.begin(), outer.quad.end());
            bool inside = true;
            for (const cv::Point2f& p : block)
                inside = inside && cv::pointPolygonTest(polygon, p, true) > -2;
            if (inside)
                page = i;
        }
        chosen = page;
    }
    const Quad& bestQuad = judged[chosen].quad;
    const QuadScore& bestScore = judged[chosen].score;

    float fineScale = 1;
    cv::Mat fine = FineGrey(image, fineScale);
    Quad fineQuad = Scaled(bestQuad, copies.workScale, fineScale);
    RefineQuad(fine, bestScore.onFrame, bestScore.polarity,
               std::max(3.0f, 1.5f * copies.workScale / fineScale), fineQuad);
    Quad full = Scaled(fineQuad, fineScale, 1.0f);
    QuadScore last = ScoreQuad(copies.greyF, Scaled(full, 1.0f, copies.workScale), minAreaFraction);
    // The crop keeps the part of the page inside the picture.
    Quad inside;
    if (!PartInside(full, image.size(), inside))
        return false;
    for (int i = 0; i < 4; ++i) {
        page.outline[i] = full[size_t(i)];
        page.corner[i] = inside[size_t(i)];
        page.onBorder[i] = bestScore.onFrame[i];
        page.edge[i] = !bestScore.onFrame[i] && last.support[i] >= kSideSupported;
    }
    page.score = int(std::lround(std::min(100.0, 100.0 * bestScore.value)));
    return true;
}

bool PageSkew(const PageQuad& page, double& degrees)
{
    double sum = 0, weight = 0;
    for (int i = 0; i < 4; ++i) {
        if (!page.edge[i])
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
