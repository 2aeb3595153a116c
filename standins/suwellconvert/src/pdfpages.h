// The pages of a PDF file as the images that make up the OFD pages.
#pragma once

#include <string>
#include <vector>

namespace suwell {

struct PageImage
{
    double widthPt = 0; // the page as shown, in PDF points
    double heightPt = 0;
    std::string jpeg;    // one complete JPEG stream
    bool lifted = false; // true: taken unchanged from the PDF; false: rendered
};

// Reads every page of the PDF at path. Throws std::exception when the file
// cannot be read or a page cannot be turned into an image.
std::vector<PageImage> ReadPdfPages(const char* path);

} // namespace suwell
