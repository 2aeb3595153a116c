// Decodes live frames for the preview: straight into the pixel format the
// painter draws without converting, and at the size the picture is drawn at,
// so that the painter only copies it. One decompressor and reused pixel
// memory serve every frame of the stream.
#pragma once

#include <QImage>
#include <QSize>
#include <memory>
#include <vector>

#include "previewbuffers.h"

struct PreviewView;

class PreviewDecoder
{
public:
    PreviewDecoder();
    ~PreviewDecoder();
    PreviewDecoder(const PreviewDecoder&) = delete;
    PreviewDecoder& operator=(const PreviewDecoder&) = delete;

    // The picture of a JPEG frame at draw size for the view, and the frame's
    // own size in *full. A frame that does not decode, or that the decoder
    // finds cut short or corrupt, gives a null image: a truncated frame would
    // otherwise show half grey. Not for two threads at once.
    QImage Decode(const void* data, int size, const PreviewView& view, QSize* full);

private:
    struct Session; // the decompressor, kept from frame to frame
    std::unique_ptr<Session> m_session;
    std::shared_ptr<PreviewBuffers> m_buffers = PreviewBuffers::Create();
    // Rows just decoded, sampled into the picture while they are in cache.
    std::vector<unsigned char> m_band;
    // The decoded column drawn in each column of the picture.
    std::vector<int> m_columns;
};
