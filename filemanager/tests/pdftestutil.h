// Page files for the PDF tests: JPEGs of a given size and resolution, and the
// same picture in other formats.
#pragma once

#include <QImage>
#include <QPainter>
#include <QString>

#include <string>

namespace pdftest {

// A picture that differs from page to page (seed), so pages can be told apart.
inline QImage Picture(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 47) % 360, 200, 230));
    QPainter painter(&image);
    painter.fillRect(width / 4, height / 4, width / 2, height / 2,
                     QColor::fromHsv((seed * 91) % 360, 255, 90));
    painter.end();
    return image;
}

inline bool SaveAs(const QImage& picture, const std::string& path, const char* format, int dpi)
{
    QImage image = picture;
    if (dpi > 0) {
        image.setDotsPerMeterX((int)(dpi / 0.0254));
        image.setDotsPerMeterY((int)(dpi / 0.0254));
    }
    return image.save(QString::fromStdString(path), format, 90);
}

inline bool Jpeg(const std::string& path, int width, int height, int dpi, int seed = 1)
{
    return SaveAs(Picture(width, height, seed), path, "JPG", dpi);
}

// Rewrites the JFIF density of a JPEG written by Qt (APP0 right after SOI).
inline std::string WithDensity(std::string jpeg, int unit, int x, int y)
{
    const size_t at = 2 + 4 + 5 + 2; // SOI, marker and length, "JFIF\0", version
    jpeg[at] = (char)unit;
    jpeg[at + 1] = (char)(x >> 8);
    jpeg[at + 2] = (char)(x & 0xFF);
    jpeg[at + 3] = (char)(y >> 8);
    jpeg[at + 4] = (char)(y & 0xFF);
    return jpeg;
}

} // namespace pdftest
