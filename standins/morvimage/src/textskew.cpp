#include "textskew.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace morvimage {

namespace {

constexpr int kWorkSide = 1024;
constexpr size_t kMaxPoints = 40000;
constexpr size_t kMinPoints = 300;
constexpr double kStep = 0.5;     // degrees of the coarse search
constexpr double kWindow = 30;    // degrees searched either side of the letters' direction
constexpr double kWordsOff = 10;  // degrees the lines may lie off the letters' direction
constexpr int kMinLetterArea = 4; // pixels of a letter (less is a speck)
constexpr size_t kMinLetters = 40;
constexpr double kLines = 1.15;      // sharpest rows over the mean from which there are lines
constexpr double kTurnedLines = 1.6; // the same, for lines turned past 45 degrees
constexpr double kDecisive = 2;      // how much more the lines' way than the way across
constexpr double kLineShare = 0.15;  // of all letters' neighbours within 3 degrees of the direction

// Sum of squared row counts of the marks projected across lines at `degrees`:
// largest when the projection runs along the text lines. Only compared
// within a window of angles: over wider turns a bare sum prefers the
// direction in which the marks' area is narrowest.
double Sharpness(const std::vector<cv::Point2f>& points, double degrees, float height, std::vector<int>& bins)
{
    double a = degrees * CV_PI / 180.0;
    float s = float(std::sin(a)), c = float(std::cos(a));
    std::fill(bins.begin(), bins.end(), 0);
    float offset = height; // keeps indices positive at any angle
    for (const auto& p : points) {
        int bin = int(p.x * s + p.y * c + offset);
        if (bin >= 0 && bin < int(bins.size()))
            ++bins[bin];
    }
    double sum = 0;
    for (int v : bins)
        sum += double(v) * v;
    return sum;
}

// A letter or a word: where it is, how large, which way its long axis runs
// (degrees counter-clockwise, 0..180) and how much longer than wide it is
// (0 round .. 1 a line).
struct Mark
{
    cv::Point2f centre;
    double area = 0, axis = 0, elongation = 0;
};

int DegreeBin(double degrees)
{
    int bin = int(std::lround(degrees)) % 180;
    return bin < 0 ? bin + 180 : bin;
}

// The direction the text lines run, in degrees counter-clockwise in
// (-90, 90]. A letter's nearest neighbour is mostly the next letter of its
// line, since letters stand closer together than lines do; where small print
// runs letters together into words, the words are longer along the line than
// across it. Both tell the lines from the columns that justified print also
// lines up in. False when no direction stands out.
bool LineDirection(const std::vector<Mark>& marks, float letterHeight, double typicalArea, cv::Size size,
                   double& degrees)
{
    std::vector<cv::Point2f> centres;
    for (const Mark& m : marks)
        centres.push_back(m.centre);
    const float cell = std::max(4.0f, 2 * letterHeight);
    const int columns = int(size.width / cell) + 1, rows = int(size.height / cell) + 1;
    std::vector<std::vector<int>> grid(size_t(columns * rows));
    auto cellOf = [&](const cv::Point2f& p) { return int(p.y / cell) * columns + int(p.x / cell); };
    for (size_t i = 0; i < centres.size(); ++i)
        grid[size_t(cellOf(centres[i]))].push_back(int(i));
    std::vector<double> histogram(180, 0.0);
    const float closest = 0.3f * letterHeight; // the dot of an i, an accent
    for (const cv::Point2f& p : centres) {
        int cx = int(p.x / cell), cy = int(p.y / cell);
        float best = cell * cell;
        cv::Point2f nearest;
        bool found = false;
        for (int y = std::max(0, cy - 1); y <= std::min(rows - 1, cy + 1); ++y)
            for (int x = std::max(0, cx - 1); x <= std::min(columns - 1, cx + 1); ++x)
                for (int k : grid[size_t(y * columns + x)]) {
                    cv::Point2f d = centres[size_t(k)] - p;
                    float d2 = d.dot(d);
                    if (d2 > closest * closest && d2 < best) {
                        best = d2;
                        nearest = d;
                        found = true;
                    }
                }
        if (!found)
            continue;
        // On screen (y down) a positive atan2 turns clockwise.
        histogram[size_t(DegreeBin(-std::atan2(nearest.y, nearest.x) * 180.0 / CV_PI))] += 1;
    }
    for (const Mark& m : marks)
        histogram[size_t(DegreeBin(m.axis))] += m.elongation * m.area / typicalArea;
    double best = 0, total = 0;
    int peak = 0;
    for (int b = 0; b < 180; ++b) {
        // Neighbouring degrees together: letters scatter a few degrees.
        double around = 0;
        for (int k = -3; k <= 3; ++k)
            around += histogram[size_t((b + k + 180) % 180)];
        total += histogram[size_t(b)];
        if (around > best) {
            best = around;
            peak = b;
        }
    }
    if (total <= 0 || best < kLineShare * total)
        return false;
    // Grid paper, tables and drawings run both ways: the lines' way must
    // clearly beat the way across.
    double across = 0;
    for (int k = -3; k <= 3; ++k)
        across += histogram[size_t((peak + 90 + k) % 180)];
    if (best < kDecisive * across)
        return false;
    degrees = peak > 90 ? peak - 180 : peak;
    return true;
}

} // namespace

bool TextSkew(const cv::Mat& image, double& degrees)
{
    if (image.empty())
        return false;
    cv::Mat grey;
    if (image.channels() == 3)
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    else if (image.channels() == 4)
        cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY);
    else
        grey = image;
    int longest = std::max(grey.cols, grey.rows);
    if (longest > kWorkSide) {
        double f = double(kWorkSide) / longest;
        cv::resize(grey, grey, cv::Size(), f, f, cv::INTER_AREA);
    }
    // Marks darker than their surroundings, whatever the light.
    cv::Mat marks;
    int block = std::max(15, (std::min(grey.cols, grey.rows) / 30) | 1);
    cv::adaptiveThreshold(grey, marks, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, block, 12);
    // Letters and words are small; a page's border, a shadow or a dark desk
    // is long and lines up across any text, at right angles to it too.
    cv::Mat labels, stats, centroids;
    int count = cv::connectedComponentsWithStats(marks, labels, stats, centroids, 8, CV_32S);
    const int largest = std::max(8, std::min(grey.cols, grey.rows) / 12);
    std::vector<uchar> letter(size_t(std::max(1, count)), 0);
    for (int i = 1; i < count; ++i)
        letter[size_t(i)] =
            stats.at<int>(i, cv::CC_STAT_WIDTH) < largest && stats.at<int>(i, cv::CC_STAT_HEIGHT) < largest;
    // Each mark's second moments, for the way it runs.
    std::vector<cv::Vec6d> sums(size_t(std::max(1, count)), cv::Vec6d(0, 0, 0, 0, 0, 0));
    std::vector<cv::Point> found;
    for (int y = 0; y < labels.rows; ++y) {
        const int* row = labels.ptr<int>(y);
        for (int x = 0; x < labels.cols; ++x) {
            int k = row[x];
            if (k <= 0 || !letter[size_t(k)])
                continue;
            found.emplace_back(x, y);
            double dx = x - stats.at<int>(k, cv::CC_STAT_LEFT), dy = y - stats.at<int>(k, cv::CC_STAT_TOP);
            sums[size_t(k)] += cv::Vec6d(1, dx, dy, dx * dx, dy * dy, dx * dy);
        }
    }
    if (found.size() < kMinPoints)
        return false;
    std::vector<Mark> letters;
    std::vector<int> heights;
    std::vector<double> areas;
    for (int i = 1; i < count; ++i) {
        const cv::Vec6d& m = sums[size_t(i)];
        if (!letter[size_t(i)] || m[0] < kMinLetterArea)
            continue;
        double mx = m[1] / m[0], my = m[2] / m[0];
        double xx = m[3] / m[0] - mx * mx, yy = m[4] / m[0] - my * my, xy = m[5] / m[0] - mx * my;
        Mark mark;
        mark.centre = cv::Point2f(float(centroids.at<double>(i, 0)), float(centroids.at<double>(i, 1)));
        mark.area = m[0];
        // On screen (y down) the long axis turns clockwise from x by this.
        mark.axis = -0.5 * std::atan2(2 * xy, xx - yy) * 180.0 / CV_PI;
        mark.elongation = xx + yy > 0 ? std::sqrt((xx - yy) * (xx - yy) + 4 * xy * xy) / (xx + yy) : 0;
        letters.push_back(mark);
        heights.push_back(
            std::max(stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT)));
        areas.push_back(m[0]);
    }
    if (letters.size() < kMinLetters)
        return false;
    std::nth_element(heights.begin(), heights.begin() + long(heights.size() / 2), heights.end());
    std::nth_element(areas.begin(), areas.begin() + long(areas.size() / 2), areas.end());
    // Without a clear direction, the search stays round upright as it did
    // before any direction was known.
    double words = 0;
    if (!LineDirection(letters, float(heights[heights.size() / 2]), areas[areas.size() / 2], grey.size(),
                       words))
        words = 0;
    std::vector<cv::Point2f> points;
    size_t stride = std::max<size_t>(1, found.size() / kMaxPoints);
    points.reserve(found.size() / stride + 1);
    for (size_t i = 0; i < found.size(); i += stride)
        points.emplace_back(float(found[i].x), float(found[i].y));

    std::vector<int> bins(size_t(3 * (grey.cols + grey.rows)), 0);
    float height = float(grey.cols + grey.rows);
    // The sharpest rows within a window round `centre`, and how much sharper
    // they are than the window's mean (scattered marks: about 1).
    auto search = [&](double centre, double& angle) {
        double best = -1, sum = 0;
        int tried = 0;
        for (double a = centre - kWindow; a <= centre + kWindow + 1e-9; a += kStep) {
            double v = Sharpness(points, a, height, bins);
            sum += v;
            ++tried;
            if (v > best) {
                best = v;
                angle = a;
            }
        }
        return best / (sum / tried);
    };
    double bestAngle = 0;
    double ratio = search(words, bestAngle);
    // Turned past 45 degrees only on clear lines that run the letters' way;
    // otherwise round upright, as without a direction.
    if (std::fabs(words) > 45 && (ratio < kTurnedLines || std::fabs(bestAngle - words) > kWordsOff)) {
        words = 0;
        ratio = search(words, bestAngle);
    }
    // Scattered marks project the same way at every angle: no text lines.
    // The lines must also run near the letters' direction, not across it.
    if (ratio < kLines || std::fabs(bestAngle - words) > kWordsOff)
        return false;
    double bestValue = Sharpness(points, bestAngle, height, bins);
    double centre = bestAngle;
    for (double a = centre - kStep; a <= centre + kStep + 1e-9; a += 0.05) {
        double v = Sharpness(points, a, height, bins);
        if (v > bestValue) {
            bestValue = v;
            bestAngle = a;
        }
    }
    // Projection along x*sin + y*cos is constant along a line that rises to
    // the right by `angle`, i.e. one turned counter-clockwise on screen.
    if (bestAngle > 90)
        bestAngle -= 180;
    else if (bestAngle <= -90)
        bestAngle += 180;
    degrees = bestAngle;
    return true;
}

} // namespace morvimage
