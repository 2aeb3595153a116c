// The image library's intake of a camera frame for a photograph: a buffer of
// unknown length, read up to its JPEG end marker and decoded, or refused. The
// input ends at an unreadable page, as a short frame ends at its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzzinput.h"
#include "morvimage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::GuardedBuffer frame(data, size);
    if (!frame.Data())
        return 0;
    McvImage* image = mcvLoadFromVideoData(frame.Data(), 160, 120, MCV_VIDEO_MJPG, 96, 96);
    if (!image)
        return 0;
    // A decoded frame is a whole picture of the stream's own size.
    if (image->width <= 0 || image->height <= 0 || image->channels != 3 || !mcvGetImageData(image))
        abort();
    mcvReleaseImage(&image);
    return 0;
}
