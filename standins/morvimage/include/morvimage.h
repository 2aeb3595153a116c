/*
 * libMorvImage: decoding of camera frames and the photograph transformations
 * (deskew, page detection and cut, rotation, grey and black-and-white).
 *
 * Every transformation returns a new image and leaves its input untouched;
 * release each image with mcvReleaseImage. Pixels are stored in contiguous
 * rows of width * channels bytes: 1 channel grey, 3 channels B,G,R,
 * 4 channels B,G,R,A.
 */
#ifndef MORVIMAGE_H
#define MORVIMAGE_H

#if defined(MORVIMAGE_BUILD)
#define MCV_API __attribute__((visibility("default")))
#else
#define MCV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Callers may read the first three members; the rest belongs to the library. */
typedef struct McvImage
{
    int width;
    int height;
    int channels;
    int xdpi;
    int ydpi;
    unsigned char* pixels;
    /* The document found while this image was deskewed, in its pixels. */
    int pageKnown;
    float pageCorner[8];
    /* Work not done yet: pixels are made when first needed. */
    void* pending;
} McvImage;

typedef struct McvPoint
{
    int x;
    int y;
} McvPoint;

/* How mcvCutR reads a rectangle's corners. */
enum
{
    MCV_CUT_BOUNDING_BOX = 0, /* axis-aligned box around the four corners */
    MCV_CUT_QUAD = 1          /* the quadrilateral, straightened to a rectangle */
};

/* A detected document: corners top-left, top-right, bottom-right, bottom-left
 * in pixel coordinates of the image it was found in. */
typedef struct McvRect
{
    McvPoint corner[4];
    int score;   /* confidence 0..100 */
    int cutMode; /* MCV_CUT_*, the mode to hand to mcvCutR */
} McvRect;

#define MCV_MAX_RECTS 100

typedef struct McvRectList
{
    McvRect rect[MCV_MAX_RECTS];
    int count;
} McvRectList;

enum
{
    MCV_DETECT_SEARCH = 1
};

/* Frame formats of mcvLoadFromVideoData. */
enum
{
    MCV_VIDEO_MJPG = 0
};

/* Layouts of mcvLoadFromRGB888Data: 0 is packed R,G,B bytes; the pixel-layout
 * codes 0x11 (grey), 0x31 (B,G,R) and 0x41 (B,G,R,A) are taken as they are. */
enum
{
    MCV_RGB888 = 0,
    MCV_GRAY8 = 0x11,
    MCV_BGR888 = 0x31,
    MCV_BGRA8888 = 0x41
};

/* Deskew modes: the page outline first (text lines when no page is found),
 * or the text lines first (the page outline when there is no text). */
enum
{
    MCV_SKEW_PAGE = 0,
    MCV_SKEW_TEXT = 1
};

MCV_API int mcvInit(void);

/* One JPEG stream starting at data[0]. No length is passed: the stream is
 * read up to its end marker and refused when it has none. The size comes
 * from the stream; width and height are the caller's expectation only. */
MCV_API McvImage* mcvLoadFromVideoData(void* data, int width, int height, int fmt, int xdpi, int ydpi);
MCV_API McvImage* mcvLoadFromRGB888Data(void* data, int width, int height, int fmt, int xdpi, int ydpi);

MCV_API McvImage* mcvAdjustSkew(McvImage* image, int mode);
/* minAreaPercent: smallest page as a percentage of the image (0: 10 %).
 * flags 0 takes the document that mcvAdjustSkew found, where it made this
 * image; MCV_DETECT_SEARCH always searches the picture. */
MCV_API McvRectList mcvDetectRect1(McvImage* image, int minAreaPercent, int flags);
MCV_API McvImage* mcvCutR(McvImage* image, McvRect* rect, int cutMode);
/* Degrees; negative turns counter-clockwise, positive clockwise. */
MCV_API McvImage* mcvRotateImage(McvImage* image, float angle);
MCV_API McvImage* mcvGrayStyle(McvImage* image);
/* One channel: 255 where the grey value is at least threshold, else 0. */
MCV_API McvImage* mcvThreshold(McvImage* image, int threshold);
MCV_API unsigned char* mcvGetImageData(McvImage* image);
MCV_API void mcvReleaseImage(McvImage** image);

/* The skew that mcvAdjustSkew would remove, in degrees counter-clockwise;
 * 0 on success, -1 when nothing to measure was found. */
MCV_API int mcvEstimateSkew(McvImage* image, int mode, float* angle);

#ifdef __cplusplus
}
#endif

#endif
