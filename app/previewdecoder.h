// Decodes live frames for the preview: straight into the pixel format the
// painter draws without converting, at the reduced scale the picture is drawn
// at, with one decompressor and reused pixel memory for every frame of the
// stream.
#pragma once

#include <QImage>
#include <QSize>
#include <memory>

#include "previewbuffers.h"

struct PreviewView;

class PreviewDecoder
{
public:
    PreviewDecoder();
    PreviewDecoder(const PreviewDecoder&) = delete;
    PreviewDecoder& operator=(const PreviewDecoder&) = delete;

    // The picture of a JPEG frame at draw scale for the view, and the frame's
    // own size in *full. A frame that does not decode, or that the decoder
    // finds cut short or corrupt, gives a null image: a truncated frame would
    // otherwise show half grey. Not for two threads at once.
    QImage Decode(const void* data, int size, const PreviewView& view, QSize* full);

private:
    struct HandleCloser
    {
        void operator()(void* handle) const;
    };
    std::unique_ptr<void, HandleCloser> m_handle;
    std::shared_ptr<PreviewBuffers> m_buffers = PreviewBuffers::Create();
};
