// Pictures the simulated camera sends: a synthetic document page on a desk,
// rendered once per size and kept encoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace simcam {

struct EncodedFrame
{
    std::vector<uint8_t> jpeg;      // baseline JPEG with the standard Huffman tables
    std::vector<uint8_t> jpegNoDht; // the same picture without DHT segments, as UVC cameras send it
    std::vector<uint8_t> yuyv;      // packed 4:2:2, for the uncompressed format
};

// RGB24 picture of the page at width x height.
std::vector<uint8_t> renderDocumentPage(int width, int height);

// Removes every DHT (FFC4) segment before the first scan; the decoder then
// falls back to the standard tables, which is what the encoder used.
std::vector<uint8_t> stripHuffmanTables(const std::vector<uint8_t>& jpeg);

// Cached frames of one size; rendered on first use. Thread-safe; the reference
// stays valid for the life of the process.
const EncodedFrame& frameForSize(int width, int height);

} // namespace simcam
