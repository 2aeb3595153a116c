#include "cimageprocessserver.h"

#include <unistd.h>

#include <cstdint>

namespace {

// Result of the save, conversion and combination paths until the image
// library and the image file manager are linked in; callers see a failure,
// never a file that was not written.
constexpr int kNotYetAvailable = -1;

bool ReadableFile(const char* path)
{
    return path != nullptr && access(path, F_OK) == 0 && access(path, R_OK) == 0;
}

// One channel: truncated toward zero, clamped to 0..255, then scaled into
// 0..219 as the display pipeline expects.
int ScaleChannel(double value)
{
    int v = static_cast<int>(value);
    if (v < 0) {
        v = 0;
    } else if (v > 255) {
        v = 255;
    }
    return (v * 220) >> 8;
}

} // namespace

// One pixel packed as red in bits 0-7, green in 8-15, blue in 16-23.
static int convert_yuv_to_rgb_pixel(int y, int u, int v)
{
    const int r = ScaleChannel(y + 1.370705 * (v - 128));
    const int g = ScaleChannel(y - 0.698001 * (v - 128) - 0.337633 * (u - 128));
    const int b = ScaleChannel(y + 1.732446 * (u - 128));
    return r | (g << 8) | (b << 16);
}

CImageProcessServer::CImageProcessServer()
    : m_autoCropMode(-1), m_colorStyle(0), m_jpgQuality(95), m_rotateMode(0)
{
}

int CImageProcessServer::SetImageColorStyle(int style)
{
    if (style < 0 || style > 2) {
        return -1;
    }
    m_colorStyle = style;
    return 0;
}

int CImageProcessServer::SetImageJPGQuality(int quality)
{
    if (quality < 1 || quality > 100) {
        return -1;
    }
    m_jpgQuality = quality;
    return 0;
}

int CImageProcessServer::SetAutoCrop(int mode)
{
    if (mode < -1 || mode > 1) {
        return -1;
    }
    m_autoCropMode = mode;
    return 0;
}

int CImageProcessServer::SetImageRotateMode(int mode)
{
    if (mode < 0 || mode > 3) {
        return -1;
    }
    m_rotateMode = mode;
    return 0;
}

int CImageProcessServer::SaveVideoData(void* /*data*/, int /*width*/, int /*height*/, int /*fmt*/,
                                       const char* path)
{
    if (path == nullptr) {
        return -1;
    }
    // TEMPORARY: decoding and processing through the image library and the
    // write through MorvFileManager come with those libraries.
    return kNotYetAvailable;
}

int CImageProcessServer::SaveRGB888Image(void* /*data*/, int /*width*/, int /*height*/, int /*fmt*/,
                                         const char* path)
{
    if (path == nullptr) {
        return -1;
    }
    // TEMPORARY: see SaveVideoData.
    return kNotYetAvailable;
}

int CImageProcessServer::ConvertImagetoImage(const char* src, const char* dst)
{
    if (dst == nullptr || !ReadableFile(src)) {
        return -1;
    }
    // TEMPORARY: the conversion through MorvFileManager comes with that library.
    return kNotYetAvailable;
}

int CImageProcessServer::AddImageFiletoMultiFile(const char* path)
{
    if (!ReadableFile(path)) {
        return -1;
    }
    m_multiFileList.emplace_back(path);
    return 0;
}

int CImageProcessServer::CombineMultiFile(const char* path)
{
    if (path == nullptr || m_multiFileList.empty()) {
        return -1;
    }
    // TEMPORARY: the document is written through MorvFileManager, which then
    // empties the queue whatever its result; until that library is linked the
    // queue is kept.
    return kNotYetAvailable;
}

int CImageProcessServer::YUYV422ToRGB888(unsigned char* src, unsigned char* dst, unsigned dstLen,
                                         unsigned width, unsigned height)
{
    if (src == nullptr || dst == nullptr || width == 0 || height == 0) {
        return -1;
    }
    // 64-bit sizes: width x height cannot wrap, and x 3 is compared by division.
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    if (pixels > dstLen / 3u || pixels % 2u != 0) {
        return -1;
    }
    const unsigned char* in = src;
    unsigned char* out = dst;
    for (uint64_t pair = 0; pair < pixels / 2u; ++pair, in += 4) {
        const int u = in[1];
        const int v = in[3];
        for (int y : {static_cast<int>(in[0]), static_cast<int>(in[2])}) {
            const int rgb = convert_yuv_to_rgb_pixel(y, u, v);
            *out++ = static_cast<unsigned char>(rgb & 0xff);
            *out++ = static_cast<unsigned char>((rgb >> 8) & 0xff);
            *out++ = static_cast<unsigned char>((rgb >> 16) & 0xff);
        }
    }
    return 0;
}
