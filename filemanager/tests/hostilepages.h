// Pages that come from outside and must not hang, blank or break a document:
// made in a scratch folder for the PDF and OFD writer tables.
#pragma once

#include "pdftestutil.h"
#include "testfs.h"

#include <turbojpeg.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace hostile {

enum class Page
{
    Fifo,               // a FIFO with no writer
    CutJpeg,            // a JPEG cut at 60 %
    NoEndMarker,        // a camera frame without its last two bytes
    TwelveBit,          // a JPEG whose frame says 12 bits a sample
    FrameWithoutTables, // a camera frame without Huffman tables, stale data after its end
    FrameWithRestarts,  // a 4:2:2 camera frame without tables, with restart markers
};

inline std::string CameraFrame(const char* name)
{
    return testfs::readFile(std::string(CAMERA_FRAMES_DIR) + "/" + name);
}

// Writes the page at path; false when it could not be made.
inline bool Make(Page page, const std::string& path)
{
    switch (page) {
    case Page::Fifo:
        return mkfifo(path.c_str(), 0600) == 0;
    case Page::CutJpeg: {
        if (!pdftest::Jpeg(path, 320, 240, 200, 7))
            return false;
        std::string whole = testfs::readFile(path);
        return testfs::writeFile(path, whole.substr(0, whole.size() * 6 / 10));
    }
    case Page::NoEndMarker:
        return testfs::writeFile(path, CameraFrame("uvc-640x480-no-end-marker.jpg"));
    case Page::TwelveBit: {
        if (!pdftest::Jpeg(path, 64, 48, 200, 8))
            return false;
        std::string jpeg = testfs::readFile(path);
        size_t sof = jpeg.find("\xFF\xC0");
        if (sof == std::string::npos)
            return false;
        jpeg[sof + 4] = 12;
        return testfs::writeFile(path, jpeg);
    }
    case Page::FrameWithoutTables:
        return testfs::writeFile(path,
                                 CameraFrame("uvc-1280x720-no-huffman-tables-stale-data-after-end.jpg"));
    case Page::FrameWithRestarts:
        return testfs::writeFile(path, CameraFrame("uvc-160x120-no-huffman-tables.jpg"));
    }
    return false;
}

// Pixels of a JPEG decoded without a single warning; empty when it does not.
inline std::vector<uint8_t> DecodeStrictly(const std::string& jpeg)
{
    tjhandle tj = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    std::vector<uint8_t> pixels;
    const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
    if (tj && tjDecompressHeader3(tj, bytes, jpeg.size(), &width, &height, &subsampling, &colorspace) == 0) {
        pixels.resize((size_t)width * height * 3);
        if (tjDecompress2(tj, bytes, jpeg.size(), pixels.data(), width, width * 3, height, TJPF_RGB,
                          TJFLAG_STOPONWARNING) != 0)
            pixels.clear();
    }
    if (tj)
        tjDestroy(tj);
    return pixels;
}

// What a document must embed for a camera frame without tables: the frame's
// own bytes up to its end marker with one table segment added before the
// scan, decoding (strictly) to the frame's pixels.
inline void ExpectFrameWithTables(const std::string& frame, const std::string& embedded)
{
    const size_t dht = embedded.find("\xFF\xC4");
    const size_t sos = embedded.find("\xFF\xDA");
    ASSERT_NE(std::string::npos, dht);
    ASSERT_NE(std::string::npos, sos);
    EXPECT_LT(dht, sos) << "the tables come before the scan";
    const size_t length = ((uint8_t)embedded[dht + 2] << 8) | (uint8_t)embedded[dht + 3];
    std::string without = embedded;
    without.erase(dht, 2 + length);
    EXPECT_EQ(frame.substr(0, without.size()), without) << "the frame's own bytes, unchanged";
    // Entropy data never holds FF D9: the first after the scan is its end.
    const size_t end = frame.find("\xFF\xD9", frame.find("\xFF\xDA"));
    ASSERT_NE(std::string::npos, end);
    EXPECT_EQ(end + 2, without.size()) << "ends at its end marker";
    const std::vector<uint8_t> pixels = DecodeStrictly(embedded);
    EXPECT_FALSE(pixels.empty()) << "decodes whole";
    EXPECT_EQ(DecodeStrictly(frame.substr(0, without.size())), pixels);
}

} // namespace hostile
