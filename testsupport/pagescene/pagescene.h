#ifndef MORVIMAGE_TESTS_PAGESCENE_H
#define MORVIMAGE_TESTS_PAGESCENE_H

#include <opencv2/core.hpp>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// A synthetic photograph of a page on a desk, as a document camera takes it.
struct PageScene
{
    std::string name;
    cv::Size frame{1280, 960};
    cv::Size2f page{640, 860};    // page size in pixels
    cv::Point2f centre{640, 480}; // page centre in the frame
    double angle = 0;             // degrees counter-clockwise on screen
    int pageLevel = 225;
    int deskLevel = 95;
    double lightFalloff = 0.3; // darkest corner gets this much less light
    double noise = 4;
    double blur = 1.2;
    bool text = true;
    bool page_ = true; // false: only desk
    int tile = 0;      // > 0: a desk of light tiles this many pixels wide, grout between
    // A hand or thumb over the page's edge: an ellipse of skin, none when
    // its size is 0.
    cv::Point2f occluderCentre{0, 0};
    cv::Size2f occluderSize{0, 0};
    double occluderAngle = 0;
    unsigned seed = 1;
};

struct RenderedScene
{
    cv::Mat bgr; // before JPEG coding
    std::vector<uint8_t> jpeg;
    std::vector<cv::Point2f> pageCorners; // TL, TR, BR, BL of the whole page
    std::vector<cv::Point2f> visible;     // the page within the frame
};

RenderedScene RenderScene(const PageScene& scene);
// Test names show the case's name rather than its bytes.
void PrintTo(const PageScene& scene, std::ostream* os);
std::vector<uint8_t> EncodeJpeg(const cv::Mat& bgr, int quality);
double PolygonIoU(const std::vector<cv::Point2f>& a, const std::vector<cv::Point2f>& b);

#endif
