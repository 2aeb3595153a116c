/*
 * Works out where a frame is drawn in the preview area and the size to decode it at, so that the
 * painter copies it without scaling.
 */
#include "previewgeometry.h"

#include <algorithm>

#include "imageoptions.h"

QRect PreviewFitRect(int width, int height, int areaWidth, int areaHeight)
{
    if (width <= 0 || height <= 0 || areaWidth <= 0 || areaHeight <= 0)
        return QRect();
    // s is the larger of the two shrink ratios; 1280x720 in 800x600 gives s = 1.6, drawn 800x450
    // at (0, 75).
    const double s =
        std::max(static_cast<double>(width) / areaWidth, static_cast<double>(height) / areaHeight);
    const int dw = std::min(static_cast<int>(width / s), areaWidth);
    const int dh = std::min(static_cast<int>(height / s), areaHeight);
    return QRect((areaWidth - dw) / 2, (areaHeight - dh) / 2, dw, dh);
}

QSize PreviewDecodeSize(int width, int height, int rotation, int areaWidth, int areaHeight)
{
    const QSize full(width, height);
    const bool quarterTurn = IsQuarterTurn(rotation);
    const QRect drawn = quarterTurn ? PreviewFitRect(height, width, areaWidth, areaHeight)
                                    : PreviewFitRect(width, height, areaWidth, areaHeight);
    // An enlarged frame is decoded whole and the painter enlarges it.
    if (drawn.isEmpty() || drawn.width() >= (quarterTurn ? height : width))
        return full;
    // A quarter turn draws the frame height by width, so the drawn size is turned back to the
    // frame's own orientation.
    return quarterTurn ? drawn.size().transposed() : drawn.size();
}
