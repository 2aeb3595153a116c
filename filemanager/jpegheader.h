// Reads what a JPEG file says about itself from the segments before its
// image data, without decoding the picture.
#pragma once

#include <cstdint>
#include <string>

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

// True when path holds a JPEG stream whose frame header was found before the
// scan; header is filled from the segments up to the first scan.
bool ReadJpegHeader(const std::string& path, JpegHeader* header);

// True when the stream can go into a PDF unchanged as DCT data: a baseline,
// extended or progressive 8-bit frame of 1, 3 or 4 components whose segments
// follow each other without padding.
bool EmbeddableJpeg(const JpegHeader& header);
