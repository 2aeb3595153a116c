#include "previewdecoder.h"

#include <string.h>
#include <turbojpeg.h>

#include "latestframe.h"
#include "previewgeometry.h"

void PreviewDecoder::HandleCloser::operator()(void* handle) const
{
    tjDestroy(handle);
}

PreviewDecoder::PreviewDecoder() : m_handle(tjInitDecompress()) {}

QImage PreviewDecoder::Decode(const void* data, int size, const PreviewView& view, QSize* full)
{
    if (!m_handle)
        m_handle.reset(tjInitDecompress()); // the last attempt had no memory
    tjhandle tj = m_handle.get();
    if (!tj || data == nullptr || size <= 0)
        return QImage();
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    const unsigned long length = static_cast<unsigned long>(size);
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj, bytes, length, &width, &height, &subsamp, &colorspace) != 0 || width <= 0 ||
        height <= 0)
        return QImage();
    *full = QSize(width, height);
    const QSize target = PreviewDecodeSize(width, height, view.rotation, view.areaWidth, view.areaHeight);
    QImage picture = m_buffers->Take(target);
    if (picture.isNull())
        return QImage();
    // A preview is redrawn many times a second and scaled on screen anyway:
    // the fast inverse DCT and chroma upsampling are invisible there, and
    // photographs decode the kept frame on their own at full quality.
    if (tjDecompress2(tj, bytes, length, picture.bits(), target.width(), picture.bytesPerLine(),
                      target.height(), TJPF_BGRX, TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE) != 0) {
        // Stray bytes before a marker, which some cameras write, still leave
        // a whole picture; anything else does not.
        const char* message = tjGetErrorStr2(tj);
        if (tjGetErrorCode(tj) != TJERR_WARNING || !message || !strstr(message, "extraneous bytes"))
            return QImage();
    }
    return picture;
}
