#include "previewgeometry.h"

#include <algorithm>

QRect PreviewFitRect(int width, int height, int areaWidth, int areaHeight)
{
    if (width <= 0 || height <= 0 || areaWidth <= 0 || areaHeight <= 0)
        return QRect();
    const double s =
        std::max(static_cast<double>(width) / areaWidth, static_cast<double>(height) / areaHeight);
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
    const double s =
        std::max(static_cast<double>(shownW) / areaWidth, static_cast<double>(shownH) / areaHeight);
    if (s <= 1.0)
        return full;
    // The JPEG decoder reduces by 1/2, 1/4 or 1/8 while it decodes, at no
    // extra cost; any other size would need a second, smoothing pass over the
    // picture. (Its other factors, 3/8 to 7/8, have no vectorised inverse
    // transform: 3/8 decodes slower than 1/2.) Take the smallest of those
    // sizes that is still no smaller than the drawn picture; the painter
    // covers the rest of the way.
    const double needW = width / s;
    const double needH = height / s;
    QSize best = full;
    for (int denom = 2; denom <= 8; denom *= 2) {
        const int w = (width + denom - 1) / denom;
        const int h = (height + denom - 1) / denom;
        if (w < needW - 1e-9 || h < needH - 1e-9)
            break;
        best = QSize(w, h);
    }
    return best;
}
