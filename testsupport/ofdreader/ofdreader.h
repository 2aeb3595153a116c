// Test code: reads an OFD document made of one image per page and checks its
// structure, ids and references.
#pragma once

#include <string>
#include <vector>

namespace ofdtest {

struct OfdPage
{
    double widthMm = 0; // the page's PhysicalBox
    double heightMm = 0;
    std::string imagePath; // inside the package
    std::string image;     // the bytes of the page's image
};

struct OfdDocument
{
    int maxUnitId = 0;
    std::vector<OfdPage> pages;
};

// Reads the document at path into doc. Answers an empty text when the
// document is sound, else what is wrong with it.
std::string ReadOfd(const std::string& path, OfdDocument& doc);

} // namespace ofdtest
