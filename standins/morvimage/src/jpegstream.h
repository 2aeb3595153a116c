#ifndef MORVIMAGE_JPEGSTREAM_H
#define MORVIMAGE_JPEGSTREAM_H

#include <cstdint>
#include <string>
#include <vector>

namespace morvimage {

struct JpegStream
{
    std::vector<uint8_t> bytes; // SOI .. EOI, with Huffman tables
    int width = 0;
    int height = 0;
    bool tablesInserted = false;
};

// Reads one JPEG stream that starts at `data` and whose length is not known:
// walks its marker structure up to the end marker, never further than a bound
// derived from the frame header, and never into unreadable memory. Frames
// without Huffman tables (as many USB cameras send them) get the standard
// tables. Returns false with a reason for anything that is not one complete
// stream.
bool ExtractJpegStream(const void* data, JpegStream& out, std::string& why);

} // namespace morvimage

#endif
