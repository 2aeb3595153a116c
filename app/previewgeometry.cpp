#include "previewgeometry.h"

#include <algorithm>
#include <cmath>

QRect PreviewFitRect(int width, int height, int areaWidth, int areaHeight)
{
    if (width <= 0 || height <= 0 || areaWidth <= 0 || areaHeight <= 0)
        return QRect();
    const double s = std::max(static_cast<double>(width) / areaWidth,
                              static_cast<double>(height) / areaHeight);
    const int dw = std::min(static_cast<int>(width / s), areaWidth);
    const int dh = std::min(static_cast<int>(height / s), areaHeight);
    return QRect((areaWidth - dw) / 2, (areaHeight - dh) / 2, dw, dh);
}

QSize PreviewDecodeSize(int width, int height, int rotation, int areaWidth, int areaHeight)
{
    const QSize full(width, height);
    if (width <= 0 || height <= 0 || areaWidth <= 0 || areaHeight <= 0)
        return full;
    const bool quarterTurn = rotation == 1 || rotation == 2;
    const int shownW = quarterTurn ? height : width;
    const int shownH = quarterTurn ? width : height;
    const double s = std::max(static_cast<double>(shownW) / areaWidth,
                              static_cast<double>(shownH) / areaHeight);
    if (s <= 1.0)
        return full;
    // Round up so the decoded picture is never smaller than the drawn one.
    const int w = std::min(width, std::max(1, static_cast<int>(std::ceil(width / s))));
    const int h = std::min(height, std::max(1, static_cast<int>(std::ceil(height / s))));
    return QSize(w, h);
}
