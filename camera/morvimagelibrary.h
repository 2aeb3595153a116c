// One image of libMorvImage: a decoded frame or a pixel buffer, turned into a
// photograph by the crop, rotation and colour-style settings, then handed out
// with its imageType code. Made for one photograph on the caller's stack.
#pragma once

#include "morvimage.h"
#include "cameratypes.h"

class CMorvImageLibrary
{
public:
    CMorvImageLibrary();
    ~CMorvImageLibrary();
    CMorvImageLibrary(const CMorvImageLibrary&) = delete;
    CMorvImageLibrary& operator=(const CMorvImageLibrary&) = delete;

    // 0; -76 while an image is held; -75 when the library makes no image.
    int LoadVideoData(void* data, int width, int height, int fmt);
    int LoadRGB888Image(void* data, int width, int height, int fmt);

    // Deskew, then cut to the first document found. 0; -1 unless mode is 0 or
    // 1; -75 without an image.
    int SetAutoCrop(int mode);
    // 1: -90 degrees, 2: +90, 3: 180; any other mode does nothing. 0; -75.
    int SetImageRotateMode(int mode);
    // 0 colour, 1 grey, 2 black-and-white. 0; -1 outside 0..2; -75.
    int SetImageColorStyle(int style);
    // 0 with the pixels, their size and imageType; -75 with nothing written.
    int GetImageInfo(void** data, int* width, int* height, int* imageType);
    int SetImageDPI(int x, int y);       // 0; -1 unless both 72..1200; -75
    int SetImageJPGQuality(int quality); // 0; -1 unless 1..100; -75
    void ReleaseImageResource();

    // YUYV 4:2:2 to packed R, G, B bytes. -1 for a null buffer, a zero size,
    // an odd pixel count or a destination shorter than width x height x 3
    // bytes; nothing is written then.
    int YUYV422ToRGB888(unsigned char* src, unsigned char* dst, unsigned dstLen, unsigned width,
                        unsigned height);
    // One pixel packed as red in bits 0-7, green in 8-15, blue in 16-23.
    static int convert_yuv_to_rgb_pixel(int y, int u, int v);

private:
    // Keeps a new image made from the held one; a failed step (null) keeps
    // the held image.
    bool Replace(McvImage* next);

    McvImage* m_image;
    int m_autoCropMode;
    int m_colorStyle;
    int m_jpgQuality;
    int m_xDpi;
    int m_yDpi;
    int m_rotateAngle;
};
