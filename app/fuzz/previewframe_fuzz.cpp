// The program's intake of a live frame: whatever the camera hands over is
// decoded for the preview or refused, never read past or written past. One
// decoder serves every input, as it serves a stream of frames.
#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "latestframe.h"
#include "previewdecoder.h"
#include "previewgeometry.h"

namespace {

void DecodeInto(PreviewDecoder& decoder, const uint8_t* data, size_t size, const PreviewView& view)
{
    QSize full;
    const QImage picture = decoder.Decode(data, static_cast<int>(size), view, &full);
    if (picture.isNull())
        return;
    // A picture that decoded is drawn without scaling: it must have the size
    // the painter expects for the frame's own size.
    const QSize expected =
        PreviewDecodeSize(full.width(), full.height(), view.rotation, view.areaWidth, view.areaHeight);
    if (picture.size() != expected || picture.format() != QImage::Format_RGB32)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PreviewDecoder decoder;
    if (size > (1u << 24))
        return 0;
    // The window's preview area, turned as the rotation box may ask; then an
    // area larger than most frames, which decodes them at their own size.
    PreviewView view;
    view.areaWidth = 677;
    view.areaHeight = 495;
    view.rotation = static_cast<int>(size % 4);
    DecodeInto(decoder, data, size, view);
    view.areaWidth = 4000;
    view.areaHeight = 3000;
    view.rotation = 0;
    DecodeInto(decoder, data, size, view);
    return 0;
}
