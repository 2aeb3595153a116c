/*
 * Holds the photograph settings and the queue for a multi-page document, and applies them to each
 * image operation. Every save or conversion builds a fresh CMorvImageLibrary or MorvFileManager on
 * the stack. It loads or decodes the input, applies crop, colour style and rotation, then has the
 * file manager write at 200 x 200 dpi with the stored quality. The setters only check the range
 * and store, so a value takes effect on the next save. CombineMultiFile consumes the queue filled
 * by AddImageFiletoMultiFile, and both it and ConvertImagetoImage record the refused page that
 * RefusedPage reports.
 */
#include "cimageprocessserver.h"

#include "morvfilemanager.h"
#include "morvimagelibrary.h"

#include <unistd.h>

#include <cstdio>

namespace {

// SetUpFileManager writes this as both the horizontal and the vertical resolution of every output
// file.
constexpr int kOutputDpi = 200;

bool ReadableFile(const char* path)
{
    // A null path fails first; after it, a missing file and an unreadable one are both refused
    // before the file manager sees them.
    return path != nullptr && access(path, F_OK) == 0 && access(path, R_OK) == 0;
}

// Every file operation writes at 200 x 200 dpi with the stored quality; the
// setters' results are only printed.
void SetUpFileManager(MorvFileManager& files, int quality, const char* operation)
{
    int ret = files.MorvFile_SetResolution(kOutputDpi, kOutputDpi);
    printf("[%s][%d]MorvFileManager::MorvFile_SetResolution ret:%d\n", operation, __LINE__, ret);
    ret = files.MorvFile_SetCompression(quality);
    printf("[%s][%d]morvFileLib::MorvFile_SetCompression ret:%d\n", operation, __LINE__, ret);
}

} // namespace

// Defaults: auto crop off (-1), colour, quality 95, no rotation; m_refusedPageNumber starts at 0
// from its member initialiser.
CImageProcessServer::CImageProcessServer()
    : m_autoCropMode(-1), m_colorStyle(0), m_jpgQuality(95), m_rotateMode(0)
{
}

int CImageProcessServer::SetImageColorStyle(int style)
{
    // The range is checked before storing, so after SetImageColorStyle(5) an earlier style 1 stays
    // in place.
    if (style < 0 || style > 2) {
        return MORV_CAM_BAD_ARGUMENT;
    }
    m_colorStyle = style;
    return 0;
}

int CImageProcessServer::SetImageJPGQuality(int quality)
{
    // The image file manager writes JPG and BMP files only with 10 to 100, so
    // a lower quality would make every later photograph fail.
    if (quality < kMinJPGQuality || quality > 100) {
        return MORV_CAM_BAD_ARGUMENT;
    }
    m_jpgQuality = quality;
    return 0;
}

int CImageProcessServer::SetAutoCrop(int mode)
{
    // -1 is accepted as "off", which makes SaveVideoData skip the crop call; mode 2 gives -1 and
    // keeps the old mode.
    if (mode < -1 || mode > 1) {
        return MORV_CAM_BAD_ARGUMENT;
    }
    m_autoCropMode = mode;
    return 0;
}

int CImageProcessServer::SetImageRotateMode(int mode)
{
    if (mode < 0 || mode > 3) {
        return MORV_CAM_BAD_ARGUMENT;
    }
    m_rotateMode = mode;
    return 0;
}

int CImageProcessServer::SaveVideoData(void* data, int width, int height, int fmt, const char* path)
{
    if (path == nullptr) {
        return MORV_CAM_BAD_ARGUMENT;
    }
    CMorvImageLibrary image;
    int ret = image.LoadVideoData(data, width, height, fmt);
    printf("[%s][%d]LoadVideoData ret:%d\n", __func__, __LINE__, ret);
    if (ret != 0) {
        // A frame that does not decode is no photograph: the caller's bytes
        // never reach the writer as if they were pixels.
        printf("[%s][%d]frame not decoded, nothing written\n", __func__, __LINE__);
        return MORV_CAM_BAD_ARGUMENT;
    }
    // No crop call is made while the mode is -1.
    if (m_autoCropMode != -1) {
        ret = image.SetAutoCrop(m_autoCropMode);
        printf("[%s][%d]SetAutoCrop ret:%d\n", __func__, __LINE__, ret);
    }
    // Both results are only printed; a refused rotation or style still lets the file be written.
    int rotateRet = image.SetImageRotateMode(m_rotateMode);
    int colorRet = image.SetImageColorStyle(m_colorStyle);
    printf("[%s][%d]SetImageColorStyle ret:%d\n", __func__, __LINE__, colorRet);
    printf("[%s][%d]SetImageRotateMode ret:%d\n", __func__, __LINE__, rotateRet);

    void* pixels = nullptr;
    int type = 0;
    // width and height are overwritten with the size the image library reports after processing,
    // and the writer uses these instead of the caller's.
    ret = image.GetImageInfo(&pixels, &width, &height, &type);
    printf("[%s][%d]GetImageInfo ret:%d\n", __func__, __LINE__, ret);
    if (ret != 0) {
        return MORV_CAM_BAD_ARGUMENT;
    }
    MorvFileManager files;
    SetUpFileManager(files, m_jpgQuality, __func__);
    // Quality and dpi were set on this manager just before, so each call writes with the current
    // m_jpgQuality.
    ret = files.SaveRGB888Image(static_cast<char*>(pixels), width, height, type, path);
    printf("[%s][%d]MorvFileManager::SaveRGB888Image ret:%d\n", __func__, __LINE__, ret);
    return ret;
}

int CImageProcessServer::SaveRGB888Image(void* data, int width, int height, int fmt, const char* path)
{
    if (path == nullptr) {
        return MORV_CAM_BAD_ARGUMENT;
    }
    CMorvImageLibrary image;
    if (image.LoadRGB888Image(data, width, height, fmt) != 0) {
        printf("[%s][%d]pixel buffer not loaded, nothing written\n", __func__, __LINE__);
        return MORV_CAM_BAD_ARGUMENT;
    }
    // The wrapper refuses the crop mode -1, so "off" cuts nothing.
    image.SetAutoCrop(m_autoCropMode);
    image.SetImageColorStyle(m_colorStyle);
    image.SetImageRotateMode(m_rotateMode);
    void* pixels = nullptr;
    int type = 0;
    if (image.GetImageInfo(&pixels, &width, &height, &type) != 0) {
        return MORV_CAM_BAD_ARGUMENT;
    }
    MorvFileManager files;
    SetUpFileManager(files, m_jpgQuality, __func__);
    return files.SaveRGB888Image(static_cast<char*>(pixels), width, height, type, path);
}

int CImageProcessServer::ConvertImagetoImage(const char* src, const char* dst)
{
    // Cleared first, so a call refused for its arguments reports no refused page left from an
    // earlier call.
    m_refusedPageNumber = 0;
    if (dst == nullptr || !ReadableFile(src)) {
        return MORV_CAM_BAD_ARGUMENT;
    }
    MorvFileManager files;
    SetUpFileManager(files, m_jpgQuality, __func__);
    int ret = files.ConvertImagetoImage(src, dst);
    // Read whatever ret is, so RefusedPage always describes this call.
    m_refusedPageNumber = files.MorvFile_GetRefusedPage(m_refusedPage);
    printf("[%s][%d]morvFileLib::ConvertImagetoImage src:%s\n", __func__, __LINE__, src);
    return ret;
}

int CImageProcessServer::AddImageFiletoMultiFile(const char* path)
{
    if (!ReadableFile(path)) {
        return MORV_CAM_BAD_ARGUMENT;
    }
    // Only the path text is copied; the file itself is not read until CombineMultiFile.
    m_multiFileList.emplace_back(path);
    return 0;
}

int CImageProcessServer::CombineMultiFile(const char* path)
{
    m_refusedPageNumber = 0;
    if (path == nullptr || m_multiFileList.empty()) {
        return MORV_CAM_BAD_ARGUMENT;
    }
    MorvFileManager files;
    // Files are handed over in queue order, so page 1 of the document is the first file queued.
    for (const std::string& file : m_multiFileList) {
        files.AddImageFiletoMultiFile(file.c_str());
    }
    SetUpFileManager(files, m_jpgQuality, __func__);
    int ret = files.CombineMultiFile(path);
    m_refusedPageNumber = files.MorvFile_GetRefusedPage(m_refusedPage);
    // Emptied whatever the result: a failed document is queued again.
    m_multiFileList.clear();
    return ret;
}

int CImageProcessServer::RefusedPage(std::string* path) const
{
    if (path != nullptr) {
        *path = m_refusedPageNumber > 0 ? m_refusedPage : std::string();
    }
    return m_refusedPageNumber;
}

int CImageProcessServer::YUYV422ToRGB888(unsigned char* src, unsigned char* dst, unsigned dstLen,
                                         unsigned width, unsigned height)
{
    // A stack CMorvImageLibrary does the conversion and its result is returned unchanged; no
    // stored setting is applied.
    CMorvImageLibrary converter;
    return converter.YUYV422ToRGB888(src, dst, dstLen, width, height);
}
