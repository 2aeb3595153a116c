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
constexpr double kStep = 1.0; // degrees of the coarse search: text rows stay sharp half of it off

// Sum of squared row counts of the marks projected across lines at `degrees`:
// largest when the projection runs along the text lines.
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
    std::vector<cv::Point> found;
    for (int y = 0; y < labels.rows; ++y) {
        const int* row = labels.ptr<int>(y);
        for (int x = 0; x < labels.cols; ++x)
            if (row[x] > 0 && letter[size_t(row[x])])
                found.emplace_back(x, y);
    }
    if (found.size() < kMinPoints)
        return false;
    std::vector<cv::Point2f> points;
    size_t stride = std::max<size_t>(1, found.size() / kMaxPoints);
    points.reserve(found.size() / stride + 1);
    for (size_t i = 0; i < found.size(); i += stride)
        points.emplace_back(float(found[i].x), float(found[i].y));

    std::vector<int> bins(size_t(3 * (grey.cols + grey.rows)), 0);
    float height = float(grey.cols + grey.rows);
    double bestAngle = 0, bestValue = -1, sum = 0;
    int tried = 0;
    // Lines look the same turned by a half-turn, so the half-turn from just
    // above -90 to 90 degrees holds every direction once.
    for (double a = -90 + kStep; a <= 90 + 1e-9; a += kStep) {
        double v = Sharpness(points, a, height, bins);
        sum += v;
        ++tried;
        if (v > bestValue) {
            bestValue = v;
            bestAngle = a;
        }
    }
    // Scattered marks project the same way at every angle: no text lines.
    if (bestValue < 1.15 * sum / tried)
        return false;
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
