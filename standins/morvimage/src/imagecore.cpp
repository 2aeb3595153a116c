/*
 * Builds and frees McvImage records whose pixels come from the shared pixel store, and lets a
 * rotation be put off. NewTurnedImage stores a copy of the source and its affine matrix in a
 * PendingTurn instead of pixels. Ready runs warpAffine into fresh store memory the first time
 * pixels are needed, then drops the PendingTurn. An image made here holds pixels or pending work;
 * IsValid accepts both, and Ready turns the second into the first. AsMat and FromMat move data
 * between OpenCV matrices and images, and FreeImage releases whichever part an image has.
 */
#include "imagecore.h"
#include "pixelstore.h"

#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace morvimage {

McvImage* NewImage(int width, int height, int channels, int xdpi, int ydpi)
{
    // Each side is bounded first, but 16384 x 16384 still passes here and is refused by the
    // pixel-count check below.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return nullptr;
    if (channels != 1 && channels != 3 && channels != 4)
        return nullptr;
    if (int64_t(width) * height > kMaxPixels)
        return nullptr;
    // At most 2^26 pixels of 4 bytes, so at most 256 MiB, and the product cannot overflow.
    size_t bytes = size_t(width) * size_t(height) * size_t(channels);
    // calloc leaves pending null and pageKnown 0, so a new image has no deferred work and no found
    // page.
    McvImage* image = static_cast<McvImage*>(calloc(1, sizeof(McvImage)));
    if (!image)
        return nullptr;
    image->pixels = PixelStore::Shared().Take(bytes);
    if (!image->pixels) {
        free(image);
        return nullptr;
    }
    image->width = width;
    image->height = height;
    image->channels = channels;
    image->xdpi = xdpi;
    image->ydpi = ydpi;
    return image;
}

// The same size bounds as NewImage; the channel count is taken from source rather than passed in.
McvImage* NewTurnedImage(const cv::Mat& source, const cv::Mat& m, int width, int height,
                         const cv::Scalar& fill, const McvImage* like)
{
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        int64_t(width) * height > kMaxPixels)
        return nullptr;
    McvImage* image = static_cast<McvImage*>(calloc(1, sizeof(McvImage)));
    if (!image)
        return nullptr;
    // The source is copied into store memory: the caller may release it
    // before these pixels are made.
    const size_t sourceBytes = source.total() * source.elemSize();
    // The block is sized for the source, not the output; the output's pixels are taken later, in
    // Ready.
    unsigned char* block = PixelStore::Shared().Take(sourceBytes);
    if (!block) {
        free(image);
        return nullptr;
    }
    // If the copy or the allocation throws, the block and the record go back before rethrowing, so
    // nothing is left half made.
    try {
        cv::Mat copy(source.rows, source.cols, source.type(), block);
        source.copyTo(copy);
        image->pending = new PendingTurn(copy, block, m.clone(), fill);
    } catch (...) {
        PixelStore::Shared().Give(block);
        free(image);
        throw;
    }
    image->width = width;
    image->height = height;
    image->channels = source.channels();
    // like is dereferenced, so it must not be null here.
    image->xdpi = like->xdpi;
    image->ydpi = like->ydpi;
    return image;
}

PendingTurn::PendingTurn(const cv::Mat& source, unsigned char* block, const cv::Mat& m,
                         const cv::Scalar& fill)
    : source(source), m(m), fill(fill), m_block(block)
{
}

// The header on the block is dropped before the block returns to the store.
PendingTurn::~PendingTurn()
{
    source.release();
    PixelStore::Shared().Give(m_block);
}

const PendingTurn* Pending(const McvImage* image)
{
    return static_cast<const PendingTurn*>(image->pending);
}

bool IsValid(const McvImage* image)
{
    return image && (image->pixels || image->pending) && image->width > 0 && image->height > 0 &&
           (image->channels == 1 || image->channels == 3 || image->channels == 4);
}

bool Ready(McvImage* image)
{
    if (!IsValid(image))
        return false;
    if (image->pixels)
        return true;
    // A valid image without pixels has pending work; the output size was fixed when the image was
    // made.
    PendingTurn* turn = static_cast<PendingTurn*>(image->pending);
    size_t bytes = size_t(image->width) * size_t(image->height) * size_t(image->channels);
    unsigned char* pixels = PixelStore::Shared().Take(bytes);
    if (!pixels)
        return false;
    cv::Mat dst(image->height, image->width, CV_8UC(image->channels), pixels);
    cv::warpAffine(turn->source, dst, turn->m, dst.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, turn->fill);
    if (dst.data != pixels) { // never expected: OpenCV reallocated
        PixelStore::Shared().Give(pixels);
        return false;
    }
    image->pixels = pixels;
    // Deleting the turn hands its source copy back to the store, so after Ready only the made
    // pixels remain.
    delete turn;
    image->pending = nullptr;
    return true;
}

// For a pending image pixels is still null, so call Ready first.
cv::Mat AsMat(const McvImage* image)
{
    return cv::Mat(image->height, image->width, CV_8UC(image->channels), image->pixels);
}

// Only 8-bit matrices are taken; the width, height and channel count are checked by NewImage. A
// null like gives 96 dpi.
McvImage* FromMat(const cv::Mat& mat, const McvImage* like)
{
    if (mat.depth() != CV_8U || mat.empty())
        return nullptr;
    McvImage* image =
        NewImage(mat.cols, mat.rows, mat.channels(), like ? like->xdpi : 96, like ? like->ydpi : 96);
    if (!image)
        return nullptr;
    cv::Mat dst = AsMat(image);
    // dst has the same size and type as mat, so copyTo writes into the store pixels instead of
    // reallocating.
    mat.copyTo(dst);
    return image;
}

// Handles both forms of image: delete on a null pending does nothing, and an unmade image has no
// pixels to give back.
void FreeImage(McvImage* image)
{
    if (!image)
        return;
    delete static_cast<PendingTurn*>(image->pending);
    PixelStore::Shared().Give(image->pixels);
    free(image);
}

} // namespace morvimage
