/*
 * Wraps Qt image reading and writing for the file writers. Setters keep output settings and reject
 * zero, negative or empty values. Before Save or SaveImageData writes anything, CheckFileParameter
 * must find a format, a path, a compression from 10 to 100 and positive resolutions. Save
 * re-encodes an image file. SaveImageData takes a raw pixel buffer and sends it straight to the
 * BGR JPEG encoder when it can, else converts it to a QImage first. EncodeJpegData encodes a
 * buffer into memory, and MergeImage joins files into one JPEG canvas.
 */
#include "cqthelper.h"

#include "fileresultcode.h"
#include "filepath.h"
#include "imagefilewrite.h"
#include "pagesource.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QImageReader>
#include <QPainter>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <strings.h>

namespace {

int DotsPerMeter(int dpi)
{
    // Truncates: 300 dpi gives 11811.02, stored as 11811 dots per metre.
    return (int)(dpi / 0.0254);
}

int DpiFromDotsPerMeter(int dpm)
{
    // Rounded, so the round trip holds: 11811 × 0.0254 = 299.9994 gives 300.
    return (int)std::lround(dpm * 0.0254);
}

QString FromPath(const std::string& path)
{
    return QString::fromUtf8(path.c_str());
}

// An image file read as a page is: a regular file only, opened without
// blocking (a FIFO is no image); null when it is none or does not decode.
QImage LoadImageFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    QImage image;
    // The file is capped at kMaxPageFileBytes and must fit loadFromData's int length; Qt tells the
    // format from the bytes, not from the extension.
    if (ReadRegularFile(path, kMaxPageFileBytes, &bytes) == 0 && bytes.size() <= (size_t)INT32_MAX)
        image.loadFromData(bytes.data(), (int)bytes.size());
    return image;
}

// Builds an image that owns its pixels from a raw buffer; a null image when
// the layout is unknown or the stride is too short for one row.
QImage ImageFromBuffer(const void* data, int width, int height, int stride, int imageType)
{
    // imageType carries the layout in its low four bits, which must be 1, and the bytes per pixel
    // in bits 4 to 12: 0x31 means 3 bytes, 0x11 one grey byte.
    if ((imageType & 0xF) != 1)
        return QImage();
    int bytesPerPixel = (imageType >> 4) & 0x1FF;
    // The product is 64-bit so width times bytes per pixel cannot overflow: width 1000 at 3 bytes
    // needs a stride of at least 3000.
    if ((int64_t)stride < (int64_t)width * bytesPerPixel)
        return QImage();
    const uchar* bytes = static_cast<const uchar*>(data);
    switch (bytesPerPixel) {
    case 1: {
        QImage image(width, height, QImage::Format_Indexed8);
        if (image.isNull())
            return image;
        QVector<QRgb> greys(256);
        for (int i = 0; i < 256; ++i)
            greys[i] = 0xFF000000u | (QRgb)i * 0x010101u;
        image.setColorTable(greys);
        // Copied row by row, width bytes each, because the caller's stride and Qt's aligned line
        // length can differ and the padding must not be copied.
        for (int r = 0; r < height; ++r)
            memcpy(image.scanLine(r), bytes + (size_t)r * (size_t)stride, (size_t)width);
        return image;
    }
    case 3:
        // Blue, green, red in memory; one swap gives Qt's red-first layout and
        // a copy that no longer refers to the caller's buffer.
        return QImage(bytes, width, height, stride, QImage::Format_RGB888).rgbSwapped();
    case 4:
        // Qt reads each pixel as a 32-bit ARGB word in the platform's byte order; copy detaches
        // the image from the caller's buffer.
        return QImage(bytes, width, height, stride, QImage::Format_ARGB32).copy();
    default:
        return QImage();
    }
}

} // namespace

CQtHelper::CQtHelper() : m_nXResolution(0), m_nYResolution(0), m_nWidth(0), m_nHeight(0), m_nCompression(0) {}

int CQtHelper::SetXResolution(int value)
{
    if (value <= 0)
        return MORVFILE_ERR_ARGUMENT;
    m_nXResolution = value;
    return 0;
}

int CQtHelper::SetYResolution(int value)
{
    if (value <= 0)
        return MORVFILE_ERR_ARGUMENT;
    m_nYResolution = value;
    return 0;
}

int CQtHelper::SetWidth(int value)
{
    if (value <= 0)
        return MORVFILE_ERR_ARGUMENT;
    m_nWidth = value;
    return 0;
}

int CQtHelper::SetHeight(int value)
{
    if (value <= 0)
        return MORVFILE_ERR_ARGUMENT;
    m_nHeight = value;
    return 0;
}

int CQtHelper::SetCompression(int value)
{
    if (value <= 0)
        return MORVFILE_ERR_ARGUMENT;
    m_nCompression = value;
    return 0;
}

int CQtHelper::SetFormat(std::string& format)
{
    if (format.empty())
        return MORVFILE_ERR_ARGUMENT;
    m_format = format;
    return 0;
}

int CQtHelper::SetFilePath(std::string& path)
{
    if (path.empty())
        return MORVFILE_ERR_ARGUMENT;
    m_filePath = path;
    return 0;
}

int CQtHelper::SetDesription(std::string& description)
{
    if (description.empty())
        return MORVFILE_ERR_ARGUMENT;
    m_description = description;
    return 0;
}

int CQtHelper::GetXResolution(int* value)
{
    if (!value)
        return MORVFILE_ERR_ARGUMENT;
    *value = m_nXResolution;
    return 0;
}

int CQtHelper::GetYResolution(int* value)
{
    if (!value)
        return MORVFILE_ERR_ARGUMENT;
    *value = m_nYResolution;
    return 0;
}

int CQtHelper::GetWidth(int* value)
{
    if (!value)
        return MORVFILE_ERR_ARGUMENT;
    *value = m_nWidth;
    return 0;
}

int CQtHelper::GetHeight(int* value)
{
    if (!value)
        return MORVFILE_ERR_ARGUMENT;
    *value = m_nHeight;
    return 0;
}

int CQtHelper::GetCompression(int* value)
{
    if (!value)
        return MORVFILE_ERR_ARGUMENT;
    *value = m_nCompression;
    return 0;
}

int CQtHelper::GetFormat(std::string& format)
{
    format = m_format;
    return 0;
}

int CQtHelper::GetFilePath(std::string& path)
{
    path = m_filePath;
    return 0;
}

int CQtHelper::GetDesription(std::string& description)
{
    description = m_description;
    return 0;
}

int CQtHelper::CheckFileParameter()
{
    printf("m_format:%s\n", m_format.c_str());
    printf("m_filePath:%s\n", m_filePath.c_str());
    printf("m_nCompression:%d\n", m_nCompression);
    printf("m_nXResolution:%d\n", m_nXResolution);
    printf("m_nYResolution:%d\n", m_nYResolution);
    if (m_format.empty() || m_filePath.empty())
        return MORVFILE_ERR_ARGUMENT;
    // Unsigned wrap-around keeps 10 to 100: 5 - 10 wraps to a huge value, 100 - 10 = 90 passes,
    // 101 - 10 = 91 fails.
    if ((unsigned)(m_nCompression - 10) > 90u)
        return MORVFILE_ERR_ARGUMENT;
    if (m_nXResolution <= 0 || m_nYResolution <= 0)
        return MORVFILE_ERR_ARGUMENT;
    return 0;
}

int CQtHelper::GetImageInfo(std::string path, _tag_image_info* info)
{
    printf("\n************%s******\n", "GetImageInfo");
    QImage image = LoadImageFile(path);
    if (image.isNull())
        return MORVFILE_ERR_READ;
    if (info) {
        info->width = image.width();
        info->height = image.height();
        info->xDpi = DpiFromDotsPerMeter(image.dotsPerMeterX());
        info->yDpi = DpiFromDotsPerMeter(image.dotsPerMeterY());
    }
    return 0;
}

int CQtHelper::Save(std::string sourcePath)
{
    printf("\n************qthelper::save******");
    QImage image = LoadImageFile(sourcePath);
    // The source is read before the settings are checked, so an unreadable file answers READ even
    // when the settings are also wrong.
    if (image.isNull())
        return MORVFILE_ERR_READ;
    printf("\n************qthelper::read******");
    printf("\n************qthelper::checkfileparameter******");
    if (CheckFileParameter() != 0)
        return MORVFILE_ERR_SETTINGS;
    // The helper's resolution replaces whatever the source file carried.
    image.setDotsPerMeterX(DotsPerMeter(m_nXResolution));
    image.setDotsPerMeterY(DotsPerMeter(m_nYResolution));
    printf("create file path:%s\n", m_filePath.c_str());
    ImageFileWrite write{m_format, m_nCompression, false, m_description};
    return WriteImageFile(image, m_filePath, write);
}

int CQtHelper::SaveImageData(void* data, int width, int height, int stride, int imageType)
{
    if (!data || width < 1 || height < 1 || stride < 1)
        return MORVFILE_ERR_ARGUMENT;
    // A JPG without a description is encoded from the buffer as it is: the
    // same file Qt's writer makes, without first copying the pixels into a
    // picture of Qt's byte order.
    const int bytesPerPixel = (imageType >> 4) & 0x1FF;
    // The direct path needs layout 1, a pixel size the encoder supports, a stride long enough for
    // one row, no description, and format jpg or jpeg in any case. Anything else is converted
    // first, and a failed conversion answers IMAGE before the settings are checked.
    const bool direct =
        (imageType & 0xF) == 1 && CBgrJpegEncoder::Supports(bytesPerPixel) &&
        (int64_t)stride >= (int64_t)width * bytesPerPixel && m_description.empty() &&
        (strcasecmp(m_format.c_str(), "jpg") == 0 || strcasecmp(m_format.c_str(), "jpeg") == 0);
    QImage image;
    if (!direct) {
        image = ImageFromBuffer(data, width, height, stride, imageType);
        if (image.isNull())
            return MORVFILE_ERR_IMAGE;
    }
    if (CheckFileParameter() != 0)
        return MORVFILE_ERR_SETTINGS;
    const CFilePath path(m_filePath);
    // The path needs a folder and a dot in its name, and its extension must match the format
    // ignoring case: "/out/a.JPG" passes for "jpg", but "/out/a.jpeg" does not and answers WRITE.
    if (!path.HasFolder() || !path.NameHasDot())
        return MORVFILE_ERR_PATH_FORM;
    if (strcasecmp(path.Extension().c_str(), m_format.c_str()) != 0)
        return MORVFILE_ERR_WRITE;
    printf("create file path:%s\n", m_filePath.c_str());
    printf("create file compress:%d\n", m_nCompression);
    if (direct) {
        // Qt stores whole dots per metre and writes them back rounded to dots
        // per inch; the same here.
        const CBgrJpegEncoder::Settings settings{m_nCompression,
                                                 DpiFromDotsPerMeter(DotsPerMeter(m_nXResolution)),
                                                 DpiFromDotsPerMeter(DotsPerMeter(m_nYResolution))};
        // The encoder writes into the descriptor that WriteThroughSibling hands it, its success
        // maps to Written or Failed, and WriteThroughSibling's code is the answer.
        return WriteThroughSibling(m_filePath, m_format.c_str(), [&](int fd, std::string* error) {
            return m_encoder.Write(fd, data, width, height, stride, bytesPerPixel, settings, error)
                       ? SiblingWrite::Written
                       : SiblingWrite::Failed;
        });
    }
    image.setDotsPerMeterX(DotsPerMeter(m_nXResolution));
    image.setDotsPerMeterY(DotsPerMeter(m_nYResolution));
    ImageFileWrite write{m_format, m_nCompression, true, m_description};
    return WriteImageFile(image, m_filePath, write);
}

int CQtHelper::EncodeJpegData(const void* data, int width, int height, int stride, int imageType, int quality,
                              int xDpi, int yDpi, std::vector<uint8_t>* jpeg)
{
    if (!data || width < 1 || height < 1 || stride < 1 || !jpeg)
        return MORVFILE_ERR_ARGUMENT;
    // This path always converts through a QImage, whatever the pixel size, and *jpeg is left
    // unchanged on any failure.
    QImage image = ImageFromBuffer(data, width, height, stride, imageType);
    if (image.isNull())
        return MORVFILE_ERR_IMAGE;
    image.setDotsPerMeterX(DotsPerMeter(xDpi));
    image.setDotsPerMeterY(DotsPerMeter(yDpi));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    // quality goes to Qt unchecked; this method uses neither CheckFileParameter nor the helper's
    // stored settings.
    writer.setQuality(quality);
    if (!writer.write(image))
        return MORVFILE_ERR_WRITE;
    jpeg->assign(bytes.constData(), bytes.constData() + bytes.size());
    return 0;
}

int CQtHelper::MergeImage(std::vector<std::string> files, int rows, int cols, int type, std::string outPath)
{
    (void)rows;
    (void)cols;
    // A single file is moved to outPath as it is, without decoding or re-encoding.
    if (files.size() == 1) {
        rename(files[0].c_str(), outPath.c_str());
        return 0;
    }
    // The canvas is measured from the files' headers before anything is decoded:
    // a side beyond JPEG's largest (and so beyond int) can never be written, and
    // the caller keeps its sources.
    int64_t width = 0;
    int64_t height = 0;
    // type 0 sets images side by side and any other value stacks them: two 800×600 images give
    // 1600×600 or 800×1200.
    auto extend = [&](QSize size) {
        if (!size.isValid())
            return; // unreadable: adds nothing
        if (type != 0) {
            width = std::max<int64_t>(width, size.width());
            height += size.height();
        } else {
            width += size.width();
            height = std::max<int64_t>(height, size.height());
        }
    };
    for (const std::string& file : files)
        extend(QImageReader(FromPath(file)).size());
    const int64_t largestJpegSide = 65500;
    if (width > largestJpegSide || height > largestJpegSide)
        return MORVFILE_ERR_IMAGE;

    std::vector<QImage> images;
    images.reserve(files.size());
    // The canvas is measured again from the decoded images, which are what get drawn; a file that
    // does not decode has size zero and moves the offset by nothing.
    width = 0;
    height = 0;
    for (const std::string& file : files) {
        images.emplace_back(FromPath(file));
        extend(images.back().isNull() ? QSize() : images.back().size());
    }
    // Nothing readable: an empty canvas, nothing written.
    if (width == 0 || height == 0)
        return 0;
    QImage canvas((int)width, (int)height, QImage::Format_RGB888);
    if (canvas.isNull())
        return MORVFILE_ERR_IMAGE; // too large for memory or for Qt
    // White fills whatever the images leave bare: stacking an 800-wide and a 600-wide image leaves
    // a 200-pixel white strip beside the second.
    canvas.fill(Qt::white);
    {
        // The painter lives in this block so it has finished with the canvas before the canvas is
        // written.
        QPainter painter(&canvas);
        int offset = 0;
        for (const QImage& image : images) {
            if (type != 0) {
                painter.drawImage(0, offset, image);
                offset += image.height();
            } else {
                painter.drawImage(offset, 0, image);
                offset += image.width();
            }
        }
    }
    // The merged canvas is written as JPEG at quality 95 with no description.
    ImageFileWrite write{"jpg", 95, false, std::string()};
    return WriteImageFile(canvas, outPath, write);
}
