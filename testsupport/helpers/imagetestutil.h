// Pixel buffers and image files for the file manager's tests.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace imagetest {

// A buffer of the given bytes per pixel with every byte different from its
// neighbours, and padding after each row when stride is larger.
inline std::vector<uint8_t> Pattern(int width, int height, int bytesPerPixel, int stride, uint32_t seed = 1)
{
    std::vector<uint8_t> data((size_t)stride * height, 0xEE);
    uint32_t state = seed;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width * bytesPerPixel; ++x) {
            state = state * 1664525u + 1013904223u;
            data[(size_t)y * stride + x] = (uint8_t)(state >> 24);
        }
    }
    return data;
}

inline QImage Load(const std::string& path)
{
    return QImage(QString::fromStdString(path));
}

inline bool SavePng(const std::string& path, int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image.save(QString::fromStdString(path), "PNG");
}

} // namespace imagetest
