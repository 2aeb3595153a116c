// Walks a JPEG stream in memory from its start marker to its end marker:
// what the stream says about itself, whether it is whole, and what it needs
// to stand on its own inside a document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct JpegHeader
{
    int width = 0;
    int height = 0;
    int components = 0;
    int precision = 0;
    uint8_t frameMarker = 0; // 0xC0 baseline, 0xC2 progressive, ...
    bool fillBytes = false;  // 0xFF padding between segments before the frame
    int densityUnit = 0;     // JFIF: 0 none, 1 dots per inch, 2 dots per cm
    int xDensity = 0;
    int yDensity = 0;
};

struct JpegStream
{
    JpegHeader header;
    // Every scan carries entropy data and the end marker was reached.
    bool whole = false;
    size_t firstScan = 0; // offset of the first scan's marker
    size_t end = 0;       // length up to and including the end marker
    // Huffman tables a scan uses before any segment defines them, one bit per
    // slot (bit class * 2 + id: DC0, DC1, AC0, AC1); the standard tables are
    // implied for these, as camera frames rely on.
    unsigned missingTables = 0;
    // A scan uses an undefined table no standard table stands in for.
    bool unknownTables = false;
};

// True when data starts a JPEG stream whose frame header comes before its
// first scan; stream is then filled (whole or not).
bool WalkJpeg(const uint8_t* data, size_t size, JpegStream* stream);

// True when the stream can go into a PDF unchanged as DCT data: a baseline,
// extended or progressive 8-bit frame of 1, 3 or 4 components whose segments
// follow each other without padding.
bool EmbeddableJpeg(const JpegHeader& header);

// True when the walked stream is whole, embeddable and needs no table beyond
// the standard ones.
bool StandsAlone(const JpegStream& stream);

// The stream as a document embeds it: the standard Huffman tables it uses but
// lacks in one table segment before its first scan (the entropy data is not
// touched), and nothing after its end marker. stream is data's walk.
std::vector<uint8_t> EmbeddedJpeg(const uint8_t* data, const JpegStream& stream);
