// Loading, pixel access, release, and the colour styles.
#include "imagecore.h"
#include "jpegstream.h"

#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace morvimage;

namespace {

// Lets the unique_ptr in DecodeJpeg destroy the decompressor on every return path, including the
// early ones.
struct TjDeleter
{
    void operator()(void* handle) const { tjDestroy(handle); }
};

// Decodes at the size the JPEG header states, into a new 3-channel image in BGR order; returns
// null when the decompressor, header, allocation or decode fails, and frees the image itself when
// the decode fails.
McvImage* DecodeJpeg(const JpegStream& stream, int xdpi, int ydpi)
{
    std::unique_ptr<void, TjDeleter> tj(tjInitDecompress());
    if (!tj)
        return nullptr;
    unsigned char* bytes = const_cast<unsigned char*>(stream.bytes.data());
    unsigned long size = static_cast<unsigned long>(stream.bytes.size());
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.get(), bytes, size, &width, &height, &subsamp, &colorspace) != 0) {
        printf("[mcvLoadFromVideoData] header: %s\n", tjGetErrorStr2(tj.get()));
        return nullptr;
    }
    McvImage* image = NewImage(width, height, 3, xdpi, ydpi);
    if (!image) {
        printf("[mcvLoadFromVideoData] frame size %dx%d refused\n", width, height);
        return nullptr;
    }
    // Rows are written width * 3 bytes apart, matching the 3 channels asked of NewImage.
    if (tjDecompress2(tj.get(), bytes, size, image->pixels, width, width * 3, height, TJPF_BGR, 0) != 0) {
        // Stray bytes before a marker (some cameras write a few) still leave a
        // whole picture; data that runs out or does not decode does not.
        const char* message = tjGetErrorStr2(tj.get());
        // Only a warning whose text mentions extraneous bytes keeps the image; any error, or any
        // other warning, frees it and returns null.
        if (tjGetErrorCode(tj.get()) != TJERR_WARNING || !message || !strstr(message, "extraneous bytes")) {
            printf("[mcvLoadFromVideoData] decode: %s\n", tjGetErrorStr2(tj.get()));
            FreeImage(image);
            return nullptr;
        }
    }
    return image;
}

} // namespace

extern "C" {

// Nothing to set up; always reports success with 0.
int mcvInit(void)
{
    return 0;
}

// Only MJPG frames are taken, and `data` must hold one complete stream as ExtractJpegStream finds
// it; the caller's width and height serve only for the size check below.
McvImage* mcvLoadFromVideoData(void* data, int width, int height, int fmt, int xdpi, int ydpi)
{
    return McvGuard<McvImage*>(nullptr, __func__, [&]() -> McvImage* {
        if (fmt != MCV_VIDEO_MJPG) {
            printf("[mcvLoadFromVideoData] frame format %d not supported\n", fmt);
            return nullptr;
        }
        JpegStream stream;
        std::string why;
        if (!ExtractJpegStream(data, stream, why)) {
            printf("[mcvLoadFromVideoData] frame refused: %s\n", why.c_str());
            return nullptr;
        }
        // A size mismatch is only logged; the picture is still decoded at the stream's own size.
        if (stream.width != width || stream.height != height)
            printf("[mcvLoadFromVideoData] frame is %dx%d, expected %dx%d\n", stream.width, stream.height,
                   width, height);
        return DecodeJpeg(stream, xdpi, ydpi);
    });
}

McvImage* mcvLoadFromRGB888Data(void* data, int width, int height, int fmt, int xdpi, int ydpi)
{
    return McvGuard<McvImage*>(nullptr, __func__, [&]() -> McvImage* {
        // Channel count follows the format; only RGB888 is reordered to BGR, the other formats are
        // copied byte for byte, so stored colour images are BGR or BGRA.
        if (!data)
            return nullptr;
        int channels;
        switch (fmt) {
        case MCV_RGB888:
        case MCV_BGR888:
            channels = 3;
            break;
        case MCV_GRAY8:
            channels = 1;
            break;
        case MCV_BGRA8888:
            channels = 4;
            break;
        default:
            return nullptr;
        }
        McvImage* image = NewImage(width, height, channels, xdpi, ydpi);
        if (!image)
            return nullptr;
        // Wraps the caller's buffer without a copy, assuming rows packed width * channels bytes
        // apart.
        cv::Mat src(height, width, CV_8UC(channels), data);
        cv::Mat dst = AsMat(image);
        if (fmt == MCV_RGB888)
            cv::cvtColor(src, dst, cv::COLOR_RGB2BGR);
        else
            src.copyTo(dst);
        return image;
    });
}

unsigned char* mcvGetImageData(McvImage* image)
{
    // Null for any image that is not Ready.
    return Ready(image) ? image->pixels : nullptr;
}

void mcvReleaseImage(McvImage** image)
{
    // Takes the pointer's address so the caller's pointer is cleared; a null address does nothing.
    if (!image)
        return;
    FreeImage(*image);
    *image = nullptr;
}

McvImage* mcvGrayStyle(McvImage* image)
{
    return McvGuard<McvImage*>(nullptr, __func__, [&]() -> McvImage* {
        if (!Ready(image))
            return nullptr;
        McvImage* grey = NewImage(image->width, image->height, 1, image->xdpi, image->ydpi);
        if (!grey)
            return nullptr;
        cv::Mat src = AsMat(image), dst = AsMat(grey);
        // One channel is copied; three are read as BGR; any other count is read as BGRA.
        if (image->channels == 1)
            src.copyTo(dst);
        else
            cv::cvtColor(src, dst, image->channels == 3 ? cv::COLOR_BGR2GRAY : cv::COLOR_BGRA2GRAY);
        return grey;
    });
}

McvImage* mcvThreshold(McvImage* image, int threshold)
{
    return McvGuard<McvImage*>(nullptr, __func__, [&]() -> McvImage* {
        // Thresholds 0 through 256 are accepted: 0 passes -1 to cv::threshold, so every pixel
        // turns white, and 256 passes 255, so none does.
        if (!Ready(image) || threshold < 0 || threshold > 256)
            return nullptr;
        // Works on a new grey copy, which is returned; the input image is left as it was.
        McvImage* grey = mcvGrayStyle(image);
        if (!grey)
            return nullptr;
        cv::Mat g = AsMat(grey);
        // At least `threshold` becomes white.
        cv::threshold(g, g, threshold - 1, 255, cv::THRESH_BINARY);
        return grey;
    });
}

} // extern "C"
