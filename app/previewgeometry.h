// Where and how large a frame is drawn in the preview area.
#pragma once

#include <QRect>
#include <QSize>

// Fits a picture of width x height (already turned) into the preview area:
// aspect ratio kept, centred, enlarged when smaller than the area.
QRect PreviewFitRect(int width, int height, int areaWidth, int areaHeight);

// The size to decode a width x height frame at: what PreviewFitRect draws of
// it after the given rotation (ImageRotateMode), turned back, so the painter
// copies the picture without scaling. An empty area, or a frame that will be
// enlarged, decodes at full size.
QSize PreviewDecodeSize(int width, int height, int rotation, int areaWidth, int areaHeight);
