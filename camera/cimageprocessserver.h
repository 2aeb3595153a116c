// The photograph server: the photograph settings, the queue of files for the
// next multi-page document, and the image operations of the C interface.
#pragma once

#include <string>
#include <vector>

#include "cameratypes.h"

class CImageProcessServer
{
public:
    static constexpr int kMinJPGQuality = 10;

    CImageProcessServer();
    ~CImageProcessServer() = default;
    CImageProcessServer(const CImageProcessServer&) = delete;
    CImageProcessServer& operator=(const CImageProcessServer&) = delete;

    // Each gives 0, or -1 outside its range and keeps the stored value.
    int SetImageColorStyle(int style); // 0 colour, 1 grey, 2 black-and-white
    // 10..100: the range the image file manager writes JPG and BMP files in.
    int SetImageJPGQuality(int quality);
    int SetAutoCrop(int mode);        // -1 off, 0 or 1 deskew and crop
    int SetImageRotateMode(int mode); // 0 none, 1 -90, 2 +90, 3 180 degrees

    // A JPEG frame (fmt 0) decoded, cropped with deskew, turned and styled as
    // set, then written as a JPG or BMP file at 200 x 200 dpi: the image file
    // manager's result; -1 for a null path or a frame that does not decode.
    int SaveVideoData(void* data, int width, int height, int fmt, const char* path);
    int SaveRGB888Image(void* data, int width, int height, int fmt, const char* path);
    int ConvertImagetoImage(const char* src, const char* dst);
    // Queues a copy of path; -1 for a null, missing or unreadable path.
    int AddImageFiletoMultiFile(const char* path);
    int CombineMultiFile(const char* path);
    // The page the last CombineMultiFile or ConvertImagetoImage refused: its
    // number (1 for the first queued) and path; 0 when none.
    int RefusedPage(std::string* path) const;

    // YUYV 4:2:2 to packed R, G, B bytes. -1 for a null buffer, a zero size,
    // an odd pixel count or a destination shorter than width x height x 3
    // bytes; nothing is written then.
    int YUYV422ToRGB888(unsigned char* src, unsigned char* dst, unsigned dstLen, unsigned width,
                        unsigned height);

    int AutoCropMode() const { return m_autoCropMode; }
    int ColorStyle() const { return m_colorStyle; }
    int JPGQuality() const { return m_jpgQuality; }
    int RotateMode() const { return m_rotateMode; }
    const std::vector<std::string>& MultiFileList() const { return m_multiFileList; }

private:
    int m_autoCropMode;
    int m_colorStyle;
    int m_jpgQuality;
    int m_rotateMode;
    std::vector<std::string> m_multiFileList;
    std::string m_refusedPage;
    int m_refusedPageNumber = 0;
};
