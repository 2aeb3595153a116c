/*
 * Renders synthetic photographs from a document camera. RenderScene starts from a float BGR desk,
 * which can be turned into tiles. It then pastes a rotated page of fake text through a warped
 * coverage mask, adds an optional occluding ellipse, side lighting, blur and noise, converts to 8
 * bits and encodes a JPEG. It also reports the page's corners and the part of the page inside the
 * frame, which PolygonIoU can compare with another polygon. Both std::mt19937 and OpenCV's global
 * RNG are seeded from the scene's seed, so a given seed reproduces the text, textures and noise.
 */
#include "pagescene.h"

#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <random>
#include <stdexcept>

namespace {

cv::Mat DeskTexture(cv::Size size, int level, std::mt19937& rng)
{
    // Coarse blotches plus fine grain along x, like wood or laminate.
    cv::Mat coarse(size.height / 32 + 2, size.width / 32 + 2, CV_32F);
    cv::randn(coarse, 0, 14);
    cv::resize(coarse, coarse, size, 0, 0, cv::INTER_CUBIC);
    // The grain keeps the full height but has 24 times fewer columns, so linear upscaling
    // stretches it into streaks along x.
    cv::Mat grain(size.height, size.width / 24 + 2, CV_32F);
    cv::randn(grain, 0, 9);
    cv::resize(grain, grain, size, 0, 0, cv::INTER_LINEAR);
    cv::Mat desk = coarse + grain + float(level);
    // Planes are in B,G,R order, so the largest factor on the last plane adds red.
    std::vector<cv::Mat> planes = {desk * 0.85f, desk * 0.95f, desk * 1.08f}; // brownish
    cv::Mat out;
    cv::merge(planes, out);
    (void)rng;
    return out;
}

cv::Mat PageImage(const PageScene& s, std::mt19937& rng)
{
    // A float BGR page with blue slightly lowered; its size is truncated to whole pixels.
    cv::Mat page(cv::Size(int(s.page.width), int(s.page.height)), CV_32FC3,
                 cv::Scalar(s.pageLevel * 0.97, s.pageLevel, s.pageLevel));
    if (!s.text)
        return page;
    // Lines of word-like marks in the page's text colour.
    double ink = s.pageLevel > 128 ? s.pageLevel * 0.25 : std::min(255.0, s.pageLevel * 2.4);
    double margin = 0.09 * page.cols;
    double lineStep = page.rows / 34.0;
    // 34 line steps per page height, with the font scale tied to the step; e.g. 860 rows give a
    // step of about 25.3 and a scale of about 0.63.
    double scale = lineStep / 40.0;
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<int> wordLen(2, 9);
    for (double y = margin + lineStep; y < page.rows - margin; y += lineStep) {
        std::string line;
        int width = 0;
        while (true) {
            std::string word;
            int n = wordLen(rng);
            for (int i = 0; i < n; ++i)
                word.push_back(char(letter(rng)));
            int baseline = 0;
            // Words are added until the next one would overrun the width between the margins; the
            // word that does not fit is dropped.
            cv::Size ts = cv::getTextSize(line + word + " ", cv::FONT_HERSHEY_SIMPLEX, scale, 2, &baseline);
            if (ts.width > page.cols - 2 * margin)
                break;
            line += word + " ";
            width = ts.width;
        }
        (void)width;
        // Stroke thickness grows with scale but never goes below 1.
        cv::putText(page, line, cv::Point(int(margin), int(y)), cv::FONT_HERSHEY_SIMPLEX, scale,
                    cv::Scalar(ink, ink, ink), std::max(1, int(scale * 2)), cv::LINE_AA);
    }
    return page;
}

} // namespace

std::vector<uint8_t> EncodeJpeg(const cv::Mat& bgr, int quality)
{
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    cv::Mat src = bgr.isContinuous() ? bgr : bgr.clone();
    int rc = tjCompress2(tj, src.data, src.cols, int(src.step), src.rows, TJPF_BGR, &out, &size, TJSAMP_420,
                         quality, 0);
    std::vector<uint8_t> bytes;
    if (rc == 0)
        bytes.assign(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    if (rc != 0)
        throw std::runtime_error("jpeg encode failed");
    return bytes;
}

RenderedScene RenderScene(const PageScene& s)
{
    std::mt19937 rng(s.seed);
    // cv::randn draws from OpenCV's global RNG, so setting its state ties the desk texture and the
    // noise to the seed.
    cv::theRNG().state = s.seed;
    RenderedScene r;
    cv::Mat scene = DeskTexture(s.frame, s.deskLevel, rng);
    if (s.tile > 0) {
        // Glazed tiles: nearly uniform, with darker grout lines.
        scene = scene * 0.25 + cv::Scalar::all(0.75 * s.deskLevel);
        const cv::Scalar grout = cv::Scalar::all(0.8 * s.deskLevel);
        // Vertical grout starts half a tile in and horizontal grout a third of a tile in; lines
        // are 3 px thick.
        for (int x = s.tile / 2; x < s.frame.width; x += s.tile)
            cv::line(scene, {x, 0}, {x, s.frame.height - 1}, grout, 3);
        for (int y = s.tile / 3; y < s.frame.height; y += s.tile)
            cv::line(scene, {0, y}, {s.frame.width - 1, y}, grout, 3);
    }
    if (s.page_) {
        cv::Mat page = PageImage(s, rng);
        cv::Point2f pc((page.cols - 1) / 2.0f, (page.rows - 1) / 2.0f);
        // Rotates about the page's own centre; the added translation then moves that centre onto
        // s.centre in the frame.
        cv::Mat m = cv::getRotationMatrix2D(pc, s.angle, 1.0);
        m.at<double>(0, 2) += s.centre.x - pc.x;
        m.at<double>(1, 2) += s.centre.y - pc.y;
        cv::Mat warped, mask;
        cv::warpAffine(page, warped, m, s.frame, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        cv::Mat ones(page.size(), CV_32F, cv::Scalar(1));
        // Warping a page of ones gives coverage from 0 to 1 with soft edges; the next lines use it
        // to blend the page over the desk.
        cv::warpAffine(ones, mask, m, s.frame, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        cv::Mat mask3;
        cv::merge(std::vector<cv::Mat>{mask, mask, mask}, mask3);
        scene = scene.mul(cv::Scalar::all(1) - mask3) + warped.mul(mask3);
        // Corners of the page's outer edge (pixel edges, not pixel centres).
        std::vector<cv::Point2f> local = {{-0.5f, -0.5f},
                                          {page.cols - 0.5f, -0.5f},
                                          {page.cols - 0.5f, page.rows - 0.5f},
                                          {-0.5f, page.rows - 0.5f}};
        // The same affine matrix maps the corners into frame coordinates, keeping the order TL,
        // TR, BR, BL.
        cv::transform(local, r.pageCorners, m);
        std::vector<cv::Point2f> frame = {{-0.5f, -0.5f},
                                          {s.frame.width - 0.5f, -0.5f},
                                          {s.frame.width - 0.5f, s.frame.height - 0.5f},
                                          {-0.5f, s.frame.height - 0.5f}};
        // Clipping the page against the frame's outer rectangle gives the visible part; it is
        // empty when the page lies wholly outside.
        cv::intersectConvexConvex(r.pageCorners, frame, r.visible, true);
    }
    // Drawn after the page so that it covers the page; the colour is given in B,G,R.
    if (s.occluderSize.area() > 0)
        cv::ellipse(scene, cv::RotatedRect(s.occluderCentre, s.occluderSize, float(s.occluderAngle)),
                    cv::Scalar(120, 150, 205), cv::FILLED, cv::LINE_AA);
    // Light from one side, falling off towards the opposite corner.
    cv::Mat light(s.frame, CV_32F);
    for (int y = 0; y < light.rows; ++y)
        for (int x = 0; x < light.cols; ++x)
            light.at<float>(y, x) =
                float(1.0 - s.lightFalloff * (0.6 * x / light.cols + 0.4 * y / light.rows));
    cv::Mat light3;
    cv::merge(std::vector<cv::Mat>{light, light, light}, light3);
    scene = scene.mul(light3);
    if (s.blur > 0)
        cv::GaussianBlur(scene, scene, cv::Size(0, 0), s.blur);
    cv::Mat noise(scene.size(), scene.type());
    cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(s.noise));
    scene += noise;
    // convertTo saturates each value to 0..255.
    scene.convertTo(r.bgr, CV_8UC3);
    r.jpeg = EncodeJpeg(r.bgr, 90);
    return r;
}

double PolygonIoU(const std::vector<cv::Point2f>& a, const std::vector<cv::Point2f>& b)
{
    std::vector<cv::Point2f> common;
    float inter = cv::intersectConvexConvex(a, b, common, true);
    double ua = cv::contourArea(a), ub = cv::contourArea(b);
    // Shared area over the union of the areas: 1 for identical polygons, 0 when they do not meet.
    return inter / (ua + ub - inter);
}

void PrintTo(const PageScene& scene, std::ostream* os)
{
    *os << scene.name << " at " << scene.angle << " degrees";
}
