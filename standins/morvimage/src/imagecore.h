#ifndef MORVIMAGE_IMAGECORE_H
#define MORVIMAGE_IMAGECORE_H

#include "morvimage.h"

#include <opencv2/core.hpp>

#include <cstdio>
#include <exception>

namespace morvimage {

constexpr int kMaxSide = 16384;
constexpr int64_t kMaxPixels = int64_t(1) << 26; // 64 megapixels

// A new image with uninitialised pixels from the pixel store (pixelstore.h),
// handed back by FreeImage; or null when the size is out of range
// or memory is short.
McvImage* NewImage(int width, int height, int channels, int xdpi, int ydpi);
// A picture that is `source` turned by the affine `m` (source to this image),
// with `fill` where the source does not reach. Its pixels are made when first
// needed, so that a cut can take its part straight from the source instead.
McvImage* NewTurnedImage(const cv::Mat& source, const cv::Mat& m, int width, int height,
                         const cv::Scalar& fill, const McvImage* like);
struct PendingTurn
{
    // source is a header on block, a copy in store memory that this owns.
    PendingTurn(const cv::Mat& source, unsigned char* block, const cv::Mat& m, const cv::Scalar& fill);
    ~PendingTurn();
    PendingTurn(const PendingTurn&) = delete;
    PendingTurn& operator=(const PendingTurn&) = delete;

    cv::Mat source;
    cv::Mat m;
    cv::Scalar fill;

private:
    unsigned char* m_block;
};
const PendingTurn* Pending(const McvImage* image);
// A sane image, with or without its pixels made.
bool IsValid(const McvImage* image);
// IsValid, and its pixels made.
bool Ready(McvImage* image);
// A header on the image's pixels; no copy.
cv::Mat AsMat(const McvImage* image);
// A new image holding a copy of mat (8-bit, 1, 3 or 4 channels).
McvImage* FromMat(const cv::Mat& mat, const McvImage* like);
void FreeImage(McvImage* image);

} // namespace morvimage

// Runs body and turns any exception into the failure value, since nothing may
// cross the C boundary.
template <typename T, typename F> T McvGuard(T failure, const char* function, F&& body)
{
    try {
        return body();
    } catch (const std::exception& e) {
        printf("[%s] %s\n", function, e.what());
    } catch (...) {
        printf("[%s] unknown failure\n", function);
    }
    return failure;
}

#endif
