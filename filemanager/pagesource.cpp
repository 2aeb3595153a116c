#include "pagesource.h"

#include "fileresultcode.h"
#include "jpegheader.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <cmath>
#include <cstring>

namespace {

int DpiFromDotsPerMeter(int dpm)
{
    return (int)std::lround(dpm * 0.0254);
}

// Qt's JPEG reader turns a JFIF density into dots per metre this way and
// ignores a result of 0 (the image then keeps its default).
int DotsPerMeterOfDensity(int unit, int density, int fallback)
{
    int dpm = 0;
    if (unit == 1)
        dpm = int(100. * density / 2.54);
    else if (unit == 2)
        dpm = int(100. * density);
    return dpm != 0 ? dpm : fallback;
}

int DefaultDotsPerMeter()
{
    return QImage(1, 1, QImage::Format_RGB32).dotsPerMeterX();
}

int UsableDpi(int dpi)
{
    return dpi > 0 ? dpi : DefaultImageDpi();
}

QImage Load(const std::string& path)
{
    QImageReader reader(QString::fromUtf8(path.c_str()));
    return reader.read();
}

} // namespace

int DefaultImageDpi()
{
    int dpi = DpiFromDotsPerMeter(DefaultDotsPerMeter());
    return dpi > 0 ? dpi : 72;
}

int ReadPageSource(const std::string& path, PageSource* page)
{
    JpegHeader header;
    if (ReadJpegHeader(path, &header) && EmbeddableJpeg(header)) {
        int fallback = DefaultDotsPerMeter();
        page->jpeg = true;
        page->width = header.width;
        page->height = header.height;
        page->xDpi = UsableDpi(
            DpiFromDotsPerMeter(DotsPerMeterOfDensity(header.densityUnit, header.xDensity, fallback)));
        page->yDpi = UsableDpi(
            DpiFromDotsPerMeter(DotsPerMeterOfDensity(header.densityUnit, header.yDensity, fallback)));
        return 0;
    }
    QImage image = Load(path);
    if (image.isNull())
        return MORVFILE_ERR_READ;
    page->jpeg = false;
    page->width = image.width();
    page->height = image.height();
    page->xDpi = UsableDpi(DpiFromDotsPerMeter(image.dotsPerMeterX()));
    page->yDpi = UsableDpi(DpiFromDotsPerMeter(image.dotsPerMeterY()));
    return 0;
}

bool DecodePagePixels(const std::string& path, std::vector<uint8_t>* pixels, int* width, int* height,
                      bool* grey)
{
    QImage image = Load(path);
    if (image.isNull())
        return false;
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    *grey = image.isGrayscale();
    image = image.convertToFormat(*grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image.isNull())
        return false;
    *width = image.width();
    *height = image.height();
    size_t row = (size_t)image.width() * (*grey ? 1 : 3);
    pixels->resize(row * (size_t)image.height());
    for (int y = 0; y < image.height(); ++y)
        memcpy(pixels->data() + row * (size_t)y, image.constScanLine(y), row);
    return true;
}
