// Deskew, page detection and cut, rotation.
#include "imagecore.h"
#include "pagedetector.h"
#include "pagequad.h"
#include "textskew.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace morvimage;

namespace {

constexpr double kMinSkew = 0.05; // degrees; less is not worth resampling
constexpr double kAgree = 3;      // degrees between the sides' and the text's skew, beyond a quarter turn
constexpr double kAskText = 20;   // degrees of page skew from which the text says which way round

cv::Scalar BorderColour(const cv::Mat& m)
{
    // The median of the picture's outer ring: the desk, as a fill that the page
    // detector will take for more desk. Counted in place, channel by channel,
    // so that no copy of the picture is made for its edge.
    const int channels = std::min(m.channels(), 4);
    std::vector<int> counts(size_t(channels) * 256, 0);
    auto add = [&](int y, int x) {
        const uchar* p = m.ptr<uchar>(y) + size_t(x) * size_t(m.channels());
        for (int c = 0; c < channels; ++c)
            ++counts[size_t(c) * 256 + p[c]];
    };
    for (int x = 0; x < m.cols; ++x) {
        add(0, x);
        add(m.rows - 1, x);
    }
    for (int y = 0; y < m.rows; ++y) {
        add(y, 0);
        add(y, m.cols - 1);
    }
    // The element at half the ring's length in sorted order.
    const long half = (2L * m.cols + 2L * m.rows) / 2;
    cv::Scalar colour;
    for (int c = 0; c < channels; ++c) {
        long seen = 0;
        int v = 0;
        while (v < 255 && (seen += counts[size_t(c) * 256 + size_t(v)]) <= half)
            ++v;
        colour[c] = v;
    }
    return colour;
}

// Turns the picture by `ccwDegrees` about its centre on a canvas large enough
// for all of it; a page found before the turn is carried over.
McvImage* Turn(McvImage* image, double ccwDegrees, const PageQuad* page = nullptr)
{
    cv::Mat src = AsMat(image);
    cv::Point2f centre((src.cols - 1) / 2.0f, (src.rows - 1) / 2.0f);
    cv::Mat m = cv::getRotationMatrix2D(centre, ccwDegrees, 1.0);
    double a = ccwDegrees * CV_PI / 180.0;
    double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    int w = int(std::ceil(src.cols * c + src.rows * s - 1e-6));
    int h = int(std::ceil(src.cols * s + src.rows * c - 1e-6));
    m.at<double>(0, 2) += (w - 1) / 2.0 - centre.x;
    m.at<double>(1, 2) += (h - 1) / 2.0 - centre.y;
    McvImage* out =
        ccwDegrees == 0 ? FromMat(src, image) : NewTurnedImage(src, m, w, h, BorderColour(src), image);
    if (!out)
        return nullptr;
    if (page) {
        std::vector<cv::Point2f> corners(page->corner, page->corner + 4), turned;
        cv::transform(corners, turned, m);
        // Turned past 45 degrees another corner is the top-left one.
        Quad upright = OrderCorners(turned);
        for (size_t i = 0; i < 4; ++i) {
            out->pageCorner[2 * i] = std::min(std::max(upright[i].x, 0.0f), w - 1.0f);
            out->pageCorner[2 * i + 1] = std::min(std::max(upright[i].y, 0.0f), h - 1.0f);
        }
        out->pageKnown = 1;
    }
    return out;
}

// The skew, and the page when one was found on the way.
bool Estimate(const McvImage* image, int mode, double& degrees, PageQuad& page, bool& pageFound)
{
    cv::Mat m = AsMat(image);
    pageFound = false;
    if (mode == MCV_SKEW_TEXT) {
        if (TextSkew(m, degrees))
            return true;
        pageFound = DetectPage(m, 0.1, page);
        return pageFound && PageSkew(page, degrees);
    }
    pageFound = DetectPage(m, 0.1, page);
    if (pageFound && PageSkew(page, degrees)) {
        // The sides tell the skew only up to a quarter turn. A page put down
        // well askew is turned so that its text lines run across, which
        // they tell up to a half-turn.
        double lines = 0;
        if (std::fabs(degrees) > kAskText && TextSkew(m, lines)) {
            double turns = std::round((lines - degrees) / 90.0);
            // Only when both agree on the lines' direction.
            if (std::fabs(lines - degrees - 90.0 * turns) < kAgree)
                degrees += 90.0 * turns;
        }
        return true;
    }
    return TextSkew(m, degrees);
}

} // namespace

extern "C" {

int mcvEstimateSkew(McvImage* image, int mode, float* angle)
{
    return McvGuard<int>(-1, __func__, [&]() {
        if (!Ready(image) || !angle || (mode != MCV_SKEW_PAGE && mode != MCV_SKEW_TEXT))
            return -1;
        double degrees = 0;
        PageQuad page;
        bool pageFound;
        if (!Estimate(image, mode, degrees, page, pageFound))
            return -1;
        *angle = float(degrees);
        return 0;
    });
}

McvImage* mcvAdjustSkew(McvImage* image, int mode)
{
    return McvGuard<McvImage*>(nullptr, __func__, [&]() -> McvImage* {
        if (!Ready(image) || (mode != MCV_SKEW_PAGE && mode != MCV_SKEW_TEXT))
            return nullptr;
        double degrees = 0;
        PageQuad page;
        bool pageFound = false;
        // Nothing measurable (a blank sheet) is a straight picture, so that a
        // page can still be looked for.
        if (!Estimate(image, mode, degrees, page, pageFound) || std::fabs(degrees) < kMinSkew)
            degrees = 0;
        return Turn(image, -degrees, pageFound ? &page : nullptr);
    });
}

McvRectList mcvDetectRect1(McvImage* image, int minAreaPercent, int flags)
{
    McvRectList list;
    memset(&list, 0, sizeof(list));
    return McvGuard<McvRectList>(list, __func__, [&]() {
        if (!IsValid(image) || minAreaPercent < 0 || minAreaPercent > 100)
            return list;
        PageQuad page;
        double fraction = minAreaPercent ? minAreaPercent / 100.0 : 0.1;
        if (image->pageKnown && !(flags & MCV_DETECT_SEARCH)) {
            for (int i = 0; i < 4; ++i)
                page.corner[i] = cv::Point2f(image->pageCorner[2 * i], image->pageCorner[2 * i + 1]);
            page.score = 100;
        } else if (!Ready(image) || !DetectPage(AsMat(image), fraction, page)) {
            return list;
        }
        McvRect& r = list.rect[0];
        for (int i = 0; i < 4; ++i) {
            r.corner[i].x = int(std::lround(page.corner[i].x));
            r.corner[i].y = int(std::lround(page.corner[i].y));
        }
        r.score = page.score;
        r.cutMode = MCV_CUT_QUAD;
        list.count = 1;
        return list;
    });
}

McvImage* mcvCutR(McvImage* image, McvRect* rect, int cutMode)
{
    return McvGuard<McvImage*>(nullptr, __func__, [&]() -> McvImage* {
        if (!IsValid(image) || !rect || (cutMode != MCV_CUT_BOUNDING_BOX && cutMode != MCV_CUT_QUAD))
            return nullptr;
        cv::Point2f q[4];
        int minX = image->width, minY = image->height, maxX = -1, maxY = -1;
        for (int i = 0; i < 4; ++i) {
            int x = rect->corner[i].x, y = rect->corner[i].y;
            if (x < 0 || y < 0 || x >= image->width || y >= image->height)
                return nullptr;
            q[i] = cv::Point2f(float(x), float(y));
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        if (maxX - minX < 8 || maxY - minY < 8)
            return nullptr;
        const cv::Point2f box[4] = {{float(minX), float(minY)},
                                    {float(maxX), float(minY)},
                                    {float(maxX), float(maxY)},
                                    {float(minX), float(maxY)}};
        bool square = true;
        for (int i = 0; i < 4; ++i)
            square = square && std::fabs(q[i].x - box[i].x) <= 1 && std::fabs(q[i].y - box[i].y) <= 1;
        int w, h;
        cv::Mat toCut; // this image's pixels to the cut's, 3 x 3
        if (cutMode == MCV_CUT_BOUNDING_BOX || square) {
            w = maxX - minX + 1;
            h = maxY - minY + 1;
            if (!Pending(image))
                return FromMat(AsMat(image)(cv::Rect(minX, minY, w, h)), image);
            toCut = (cv::Mat_<double>(3, 3) << 1, 0, -minX, 0, 1, -minY, 0, 0, 1);
        } else {
            if (!cv::isContourConvex(std::vector<cv::Point2f>(q, q + 4)))
                return nullptr;
            auto length = [](cv::Point2f a, cv::Point2f b) { return std::sqrt((a - b).dot(a - b)); };
            w = int(std::lround(std::max(length(q[0], q[1]), length(q[3], q[2])))) + 1;
            h = int(std::lround(std::max(length(q[0], q[3]), length(q[1], q[2])))) + 1;
            const cv::Point2f to[4] = {
                {0, 0}, {float(w - 1), 0}, {float(w - 1), float(h - 1)}, {0, float(h - 1)}};
            toCut = cv::getPerspectiveTransform(q, to);
        }
        McvImage* out = NewImage(w, h, image->channels, image->xdpi, image->ydpi);
        if (!out)
            return nullptr;
        cv::Mat dst = AsMat(out);
        // A deskewed picture not made yet: take the part straight from the
        // picture before the turn, in one resampling.
        cv::Mat source;
        int border = cv::BORDER_REPLICATE;
        cv::Scalar fill;
        if (const PendingTurn* turn = Pending(image)) {
            source = turn->source;
            cv::Mat turn3 = cv::Mat::eye(3, 3, CV_64F);
            turn->m.copyTo(turn3.rowRange(0, 2));
            toCut = toCut * turn3;
            border = cv::BORDER_CONSTANT;
            fill = turn->fill;
        } else {
            source = AsMat(image);
        }
        if (std::fabs(toCut.at<double>(2, 0)) < 1e-12 && std::fabs(toCut.at<double>(2, 1)) < 1e-12)
            cv::warpAffine(source, dst, toCut.rowRange(0, 2) / toCut.at<double>(2, 2), dst.size(),
                           cv::INTER_LINEAR, border, fill);
        else
            cv::warpPerspective(source, dst, toCut, dst.size(), cv::INTER_LINEAR, border, fill);
        if (dst.data != out->pixels) {
            FreeImage(out);
            return nullptr;
        }
        return out;
    });
}

McvImage* mcvRotateImage(McvImage* image, float angle)
{
    return McvGuard<McvImage*>(nullptr, __func__, [&]() -> McvImage* {
        if (!Ready(image) || !std::isfinite(angle))
            return nullptr;
        double a = std::fmod(double(angle), 360.0);
        if (a <= -180)
            a += 360;
        if (a > 180)
            a -= 360;
        cv::Mat src = AsMat(image);
        auto exact = [&](int code) -> McvImage* {
            bool swap = code != cv::ROTATE_180;
            McvImage* out = NewImage(swap ? image->height : image->width, swap ? image->width : image->height,
                                     image->channels, image->xdpi, image->ydpi);
            if (!out)
                return nullptr;
            cv::Mat dst = AsMat(out);
            cv::rotate(src, dst, code);
            return out;
        };
        if (std::fabs(a) < 1e-3)
            return FromMat(src, image);
        if (std::fabs(a - 90) < 1e-3)
            return exact(cv::ROTATE_90_CLOCKWISE);
        if (std::fabs(a + 90) < 1e-3)
            return exact(cv::ROTATE_90_COUNTERCLOCKWISE);
        if (std::fabs(std::fabs(a) - 180) < 1e-3)
            return exact(cv::ROTATE_180);
        // Positive turns clockwise on screen, the opposite of OpenCV's sense.
        return Turn(image, -a);
    });
}

} // extern "C"
