#include "pagecandidates.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace morvimage {

namespace {

constexpr double kMinFill = 0.85; // quad area over the outline's hull area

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

cv::Mat Kernel(int side)
{
    return cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, side));
}

} // namespace

void Candidates::Add(const Quad& quad)
{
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
        if (double(box.area()) < minArea)
            continue;
        large.emplace_back(box.area(), i);
    }
    std::sort(large.begin(), large.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (large.size() > keep)
        large.resize(keep);
    for (const auto& item : large) {
        Quad quad;
        double fill = 0;
        if (QuadFromContour(contours[item.second], quad, fill) && fill >= kMinFill)
            Add(quad);
    }
}

void Candidates::FromEdges(const cv::Mat& grey)
{
    cv::Mat edges;
    cv::Canny(grey, edges, 30, 90);
    cv::dilate(edges, edges, Kernel(3));
    FromMask(edges, cv::RETR_LIST, 8);
}

void Candidates::FromLevels(const cv::Mat& smoothGrey)
{
    double lowest, highest;
    cv::minMaxLoc(smoothGrey, &lowest, &highest);
    const int levels = 6;
    cv::Mat kernel = Kernel(5), mask;
    for (int i = 1; i <= levels; ++i) {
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
    cv::Mat high = cv::max(cv::max(planes[0], planes[1]), planes[2]);
    cv::Mat low = cv::min(cv::min(planes[0], planes[1]), planes[2]);
    cv::Mat chroma = high - low;
    // Only where the picture has colour to tell paper from desk.
    if (cv::mean(chroma)[0] < 12)
        return;
    cv::Mat colourless, light;
    cv::threshold(chroma, colourless, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    cv::threshold(grey, light, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    cv::Mat kernel = Kernel(5);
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
    int k = std::max(3, (std::min(bright.cols, bright.rows) / 60) | 1);
    cv::Mat kernel = Kernel(k);
    for (cv::Mat mask : {cv::Mat(bright), cv::Mat(~bright)}) {
        cv::morphologyEx(mask, mask, cv::MORPH_OPEN, kernel);
        FromMask(mask, cv::RETR_EXTERNAL, 2);
    }
}

} // namespace morvimage
