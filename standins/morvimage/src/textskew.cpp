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
constexpr double kRange = 30.0;

// Sum of squared row counts of the marks projected across lines at `degrees`:
// largest when the projection runs along the text lines.
double Sharpness(const std::vector<cv::Point2f>& points, double degrees, float height, std::vector<int>& bins)
{
    double a = degrees * CV_PI / 180.0;
    float s = float(std::sin(a)), c = float(std::cos(a));
    std::fill(bins.begin(), bins.end(), 0);
    float offset = height; // keeps indices positive for |angle| <= 45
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
    std::vector<cv::Point> found;
    cv::findNonZero(marks, found);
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
    int count = 0;
    for (double a = -kRange; a <= kRange + 1e-9; a += 0.5) {
        double v = Sharpness(points, a, height, bins);
        sum += v;
        ++count;
        if (v > bestValue) {
            bestValue = v;
            bestAngle = a;
        }
    }
    // Scattered marks project the same way at every angle: no text lines.
    if (bestValue < 1.15 * sum / count)
        return false;
    double centre = bestAngle;
    for (double a = centre - 0.5; a <= centre + 0.5 + 1e-9; a += 0.05) {
        double v = Sharpness(points, a, height, bins);
        if (v > bestValue) {
            bestValue = v;
            bestAngle = a;
        }
    }
    // Projection along x*sin + y*cos is constant along a line that rises to
    // the right by `angle`, i.e. one turned counter-clockwise on screen.
    degrees = bestAngle;
    return true;
}

} // namespace morvimage
