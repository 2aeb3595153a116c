// Test PDFs made with libharu, and JPEG streams to put in them.
#pragma once

#include <string>
#include <vector>

namespace kittest {

// A JPEG stream of a pattern that differs with seed; 1 or 3 channels.
std::string MakeJpeg(int width, int height, int channels, unsigned seed);

enum class PageKind
{
    FullJpeg,     // one JPEG drawn over the whole page: lifted unchanged
    FullJpegGrey, // the same with a grey JPEG
    Vector,       // a red rectangle and text
    SmallJpeg,    // a JPEG drawn over part of the page
    JpegAndText,  // a full-page JPEG with text over it
    RawImage,     // a full-page image that is not a JPEG
    RotatedJpeg,  // a full-page JPEG on a page turned by 90 degrees
};

struct TestPage
{
    PageKind kind;
    float widthPt;
    float heightPt;
    std::string jpeg; // the JPEG drawn on the page, empty when none
};

// Writes the pages as a PDF file; false when libharu failed.
bool WritePdf(const std::string& path, const std::vector<TestPage>& pages);

} // namespace kittest
