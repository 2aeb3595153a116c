/*
 * Wraps one libMorvImage image. A frame or an RGB buffer is loaded into m_image, each setting call
 * builds a new image from the held one and swaps it in through Replace, and GetImageInfo hands out
 * the pixels of the result. The constructor starts the library with mcvInit, and the destructor
 * releases whatever is held. A new load is refused until ReleaseImageResource empties the slot, so
 * calls run in the order load, settings, GetImageInfo, release. The YUYV conversion works only on
 * caller buffers and never touches the held image.
 */
#include "morvimagelibrary.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>

namespace {

// Every load passes this resolution; the values stored by SetImageDPI are not read by the loads.
constexpr int kLibraryDpi = 96;

// Truncated toward zero, clamped to 0..255, then scaled into 0..219.
int ScaleChannel(double value)
{
    int v = static_cast<int>(value);
    if (v < 0) {
        v = 0;
    } else if (v > 255) {
        v = 255;
    }
    // Example: 255 gives 255 x 220 = 56100, shifted right by 8 to 219; 128 gives 28160 >> 8 = 110.
    return (v * 220) >> 8;
}

} // namespace

CMorvImageLibrary::CMorvImageLibrary()
    : m_image(nullptr), m_autoCropMode(0), m_colorStyle(0), m_jpgQuality(95), m_xDpi(kLibraryDpi),
      m_yDpi(kLibraryDpi), m_rotateAngle(0)
{
    mcvInit();
}

CMorvImageLibrary::~CMorvImageLibrary()
{
    ReleaseImageResource();
}

bool CMorvImageLibrary::Replace(McvImage* next)
{
    if (next == nullptr) {
        return false;
    }
    // The held image is released before the pointer moves, so each successful step leaves one
    // image held; a null next has already returned and leaves m_image untouched.
    mcvReleaseImage(&m_image);
    m_image = next;
    return true;
}

int CMorvImageLibrary::LoadVideoData(void* data, int width, int height, int fmt)
{
    // Refuses rather than overwriting, so a held image is never dropped; the caller must release
    // it first.
    if (m_image != nullptr) {
        return MORV_CAM_IMAGE_HELD;
    }
    m_image = mcvLoadFromVideoData(data, width, height, fmt, kLibraryDpi, kLibraryDpi);
    return m_image != nullptr ? 0 : MORV_CAM_NO_IMAGE;
}

int CMorvImageLibrary::LoadRGB888Image(void* data, int width, int height, int fmt)
{
    if (m_image != nullptr) {
        return MORV_CAM_IMAGE_HELD;
    }
    m_image = mcvLoadFromRGB888Data(data, width, height, fmt, kLibraryDpi, kLibraryDpi);
    return m_image != nullptr ? 0 : MORV_CAM_NO_IMAGE;
}

int CMorvImageLibrary::SetAutoCrop(int mode)
{
    if (mode != 0 && mode != 1) {
        return MORV_CAM_BAD_ARGUMENT;
    }
    if (m_image == nullptr) {
        return MORV_CAM_NO_IMAGE;
    }
    // The mode is recorded even when a step below fails.
    m_autoCropMode = mode;
    // A failed step still returns 0. A failed deskew keeps the loaded image, and the cut only runs
    // on a deskewed image.
    if (!Replace(mcvAdjustSkew(m_image, mode))) {
        printf("[%s][%d]deskew failed, image kept as it was\n", __func__, __LINE__);
        return 0;
    }
    McvRectList found = mcvDetectRect1(m_image, 0, 0);
    if (found.count <= 0) {
        printf("[%s][%d]no document found, deskewed image not cut\n", __func__, __LINE__);
        return 0;
    }
    // Only the first detected rectangle is cut, using the cut mode the detector gave it.
    McvRect first = found.rect[0];
    if (!Replace(mcvCutR(m_image, &first, first.cutMode))) {
        printf("[%s][%d]cut failed, deskewed image kept\n", __func__, __LINE__);
    }
    return 0;
}

int CMorvImageLibrary::SetImageRotateMode(int mode)
{
    // An out-of-range mode returns 0 before the image check, so it succeeds even with no image
    // held.
    if (mode < 1 || mode > 3) {
        return 0;
    }
    if (m_image == nullptr) {
        return MORV_CAM_NO_IMAGE;
    }
    static const int kAngles[] = {-90, 90, 180};
    // Example: mode 2 reads kAngles[1] = 90; mode 1 gives -90 and mode 3 gives 180.
    m_rotateAngle = kAngles[mode - 1];
    if (!Replace(mcvRotateImage(m_image, static_cast<float>(m_rotateAngle)))) {
        printf("[%s][%d]rotation by %d failed, image kept as it was\n", __func__, __LINE__, m_rotateAngle);
    }
    return 0;
}

int CMorvImageLibrary::SetImageColorStyle(int style)
{
    if (style < 0 || style > 2) {
        return MORV_CAM_BAD_ARGUMENT;
    }
    if (m_image == nullptr) {
        return MORV_CAM_NO_IMAGE;
    }
    // Style 0 is recorded and returns below without building a new image.
    m_colorStyle = style;
    McvImage* next = nullptr;
    if (style == 1) {
        next = mcvGrayStyle(m_image);
    } else if (style == 2) {
        next = mcvThreshold(m_image, 128);
    } else {
        return 0;
    }
    if (!Replace(next)) {
        printf("[%s][%d]colour style %d failed, image kept as it was\n", __func__, __LINE__, style);
    }
    return 0;
}

int CMorvImageLibrary::GetImageInfo(void** data, int* width, int* height, int* imageType)
{
    if (m_image == nullptr) {
        return MORV_CAM_NO_IMAGE;
    }
    *data = mcvGetImageData(m_image);
    *width = m_image->width;
    *height = m_image->height;
    *imageType = m_image->channels * 16 + 1;
    // imageType is channels x 16 + 1, so 3 channels give 49 (printed 0031) and 1 channel gives 17
    // (0011).
    printf("[%s][%d] src:%p\n", __func__, __LINE__, *data);
    printf("[%s][%d] width:%d\n", __func__, __LINE__, *width);
    printf("[%s][%d] height:%d\n", __func__, __LINE__, *height);
    printf("[%s][%d] type:%04X\n", __func__, __LINE__, *imageType);
    return 0;
}

int CMorvImageLibrary::SetImageDPI(int x, int y)
{
    // The ranges are checked before the image, so a bad value gets -1 even when nothing is held.
    if (x < 72 || x > 1200 || y < 72 || y > 1200) {
        return MORV_CAM_BAD_ARGUMENT;
    }
    if (m_image == nullptr) {
        return MORV_CAM_NO_IMAGE;
    }
    m_xDpi = x;
    m_yDpi = y;
    return 0;
}

int CMorvImageLibrary::SetImageJPGQuality(int quality)
{
    if (quality < 1 || quality > 100) {
        return MORV_CAM_BAD_ARGUMENT;
    }
    if (m_image == nullptr) {
        return MORV_CAM_NO_IMAGE;
    }
    m_jpgQuality = quality;
    return 0;
}

void CMorvImageLibrary::ReleaseImageResource()
{
    mcvReleaseImage(&m_image);
}

int CMorvImageLibrary::convert_yuv_to_rgb_pixel(int y, int u, int v)
{
    // Example: y = u = v = 128 zeroes every chroma term, so each channel is ScaleChannel(128) =
    // 110 and the packed result is 0x6E6E6E.
    const int r = ScaleChannel(y + 1.370705 * (v - 128));
    const int g = ScaleChannel(y - 0.698001 * (v - 128) - 0.337633 * (u - 128));
    const int b = ScaleChannel(y + 1.732446 * (u - 128));
    return r | (g << 8) | (b << 16);
}

int CMorvImageLibrary::YUYV422ToRGB888(unsigned char* src, unsigned char* dst, unsigned dstLen,
                                       unsigned width, unsigned height)
{
    if (src == nullptr || dst == nullptr || width == 0 || height == 0) {
        return MORV_CAM_BAD_ARGUMENT;
    }
    // 64-bit sizes, so that width x height x 3 cannot wrap. Pixels come in
    // pairs; an odd count would leave half a group to read.
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    // Example: 640x480 is 307,200 pixels and needs at least 921,600 destination bytes; 3x3 (9
    // pixels) is refused as odd. src must hold width x height x 2 bytes, and its length is not
    // checked here.
    if (pixels * 3u > dstLen || pixels % 2u != 0) {
        return MORV_CAM_BAD_ARGUMENT;
    }
    const unsigned char* in = src;
    unsigned char* out = dst;
    // Each four source bytes are Y0 U Y1 V. Both pixels of a pair share U and V, and six output
    // bytes are written per pair in R, G, B order.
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
