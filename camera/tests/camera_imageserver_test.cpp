// The photograph server's settings, multi-file queue, argument checks and the
// YUYV conversion.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cimageprocessserver.h"

namespace {

// Creates an empty file with a unique name through mkstemp, which fills in the XXXXXX of the
// template. The descriptor is closed at once because the tests need only the path, and the
// destructor unlinks the file.
class ScratchFile
{
public:
    ScratchFile()
    {
        char tmpl[] = "/tmp/camera-server-XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd >= 0) {
            close(fd);
        }
        path_ = tmpl;
    }
    ~ScratchFile() { unlink(path_.c_str()); }
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

TEST(ImageProcessServer, DefaultsAndRangesOfThePhotographSettings)
{
    CImageProcessServer server;
    // Defaults are read from a fresh server before any setter runs, so they are the constructor's
    // values.
    EXPECT_EQ(-1, server.AutoCropMode());
    EXPECT_EQ(0, server.ColorStyle());
    EXPECT_EQ(95, server.JPGQuality());
    EXPECT_EQ(0, server.RotateMode());

    using Setter = int (CImageProcessServer::*)(int);
    using Getter = int (CImageProcessServer::*)() const;
    // Table of member-function pointers, so the same range checks run over each setting; low and
    // high are the inclusive bounds the setter accepts, and setters answer 0 on success and -1 on
    // refusal.
    const struct
    {
        const char* name;
        Setter set;
        Getter get;
        int low, high;
    } settings[] = {
        {"colour style", &CImageProcessServer::SetImageColorStyle, &CImageProcessServer::ColorStyle, 0, 2},
        {"JPG quality", &CImageProcessServer::SetImageJPGQuality, &CImageProcessServer::JPGQuality, 10, 100},
        {"auto-crop", &CImageProcessServer::SetAutoCrop, &CImageProcessServer::AutoCropMode, -1, 1},
        {"rotation", &CImageProcessServer::SetImageRotateMode, &CImageProcessServer::RotateMode, 0, 3},
    };
    for (const auto& s : settings) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(0, (server.*s.set)(s.low));
        EXPECT_EQ(s.low, (server.*s.get)());
        EXPECT_EQ(0, (server.*s.set)(s.high));
        EXPECT_EQ(s.high, (server.*s.get)());
        // Refused values keep the stored one.
        EXPECT_EQ(-1, (server.*s.set)(s.low - 1));
        EXPECT_EQ(-1, (server.*s.set)(s.high + 1));
        // 500 lies outside every range in the table, so it covers a far value as well as the ones
        // just past each bound.
        EXPECT_EQ(-1, (server.*s.set)(500));
        EXPECT_EQ(s.high, (server.*s.get)());
    }
}

TEST(ImageProcessServer, QueueKeepsItsOwnCopiesOfReadablePaths)
{
    CImageProcessServer server;
    ScratchFile file;
    std::string path = file.path();
    EXPECT_EQ(-1, server.AddImageFiletoMultiFile(nullptr));
    EXPECT_EQ(-1, server.AddImageFiletoMultiFile("/nonexistent/page.jpg"));
    EXPECT_EQ(0, server.AddImageFiletoMultiFile(path.c_str()));
    // The same path added twice gives two queue entries; the queue does not remove duplicates.
    EXPECT_EQ(0, server.AddImageFiletoMultiFile(path.c_str())) << "duplicates stay";
    std::string expected = path;
    // If the server had kept only the caller's pointer, this overwrite would show up in both
    // stored entries.
    path.assign(path.size(), 'x'); // the caller's buffer changes after the call
    ASSERT_EQ(2u, server.MultiFileList().size());
    EXPECT_EQ(expected, server.MultiFileList()[0]);
    EXPECT_EQ(expected, server.MultiFileList()[1]);
}

TEST(ImageProcessServer, ArgumentChecksOfTheFileOperations)
{
    CImageProcessServer server;
    ScratchFile src;
    unsigned char pixels[12] = {};
    EXPECT_EQ(-1, server.SaveVideoData(pixels, 2, 2, 0, nullptr));
    EXPECT_EQ(-1, server.SaveRGB888Image(pixels, 2, 2, 0x31, nullptr));
    EXPECT_EQ(-1, server.ConvertImagetoImage(nullptr, "/tmp/out.jpg"));
    EXPECT_EQ(-1, server.ConvertImagetoImage(src.path(), nullptr));
    EXPECT_EQ(-1, server.ConvertImagetoImage("/nonexistent/in.jpg", "/tmp/out.jpg"));
    // With nothing queued, CombineMultiFile fails even when given a usable output path.
    EXPECT_EQ(-1, server.CombineMultiFile("/tmp/out.pdf")) << "nothing queued";
    ASSERT_EQ(0, server.AddImageFiletoMultiFile(src.path()));
    EXPECT_EQ(-1, server.CombineMultiFile(nullptr));
    // The null output path is refused without emptying the queue filled just before.
    EXPECT_EQ(1u, server.MultiFileList().size()) << "a refused combination keeps the queue";
}

// Each case is one YUYV pair: the four bytes Y0 U Y1 V give two RGB pixels that share U and V, so
// a 2 x 1 image fills exactly six output bytes.
TEST(ImageProcessServer, YuyvPairsGiveScaledRgbPixels)
{
    CImageProcessServer server;
    const struct
    {
        const char* name;
        std::vector<unsigned char> yuyv;
        std::vector<unsigned char> rgb;
    } cases[] = {
        {"white", {255, 128, 255, 128}, {219, 219, 219, 219, 219, 219}},
        {"video black", {16, 128, 16, 128}, {13, 13, 13, 13, 13, 13}},
        {"two lumas share U and V", {0, 128, 100, 128}, {0, 0, 0, 85, 85, 85}},
        // R = 82 + 1.370705 * 112 = 235.5 -> 235; G = 82 - 78.18 + 30.39 = 34.2 -> 34;
        // B = 82 - 155.9 < 0 -> 0; then x 220 >> 8.
        {"red", {82, 38, 82, 240}, {201, 29, 0, 201, 29, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> src = c.yuyv;
        // The 0xAA fill makes any output byte the conversion leaves unwritten show up as a
        // mismatch.
        std::vector<unsigned char> dst(6, 0xAA);
        // The arguments are source, destination, a destination length of 6 (2 x 1 pixels x 3
        // bytes), a width of 2 and a height of 1.
        ASSERT_EQ(0, server.YUYV422ToRGB888(src.data(), dst.data(), 6, 2, 1));
        EXPECT_EQ(c.rgb, dst);
    }
}

TEST(ImageProcessServer, YuyvRefusesBadArgumentsBeforeWritingAnything)
{
    CImageProcessServer server;
    // A 4 x 4 image takes 32 source bytes at two per pixel and 48 destination bytes at three per
    // pixel.
    std::vector<unsigned char> src(4 * 4 * 2, 128);
    std::vector<unsigned char> dst(4 * 4 * 3, 0xAA);
    const struct
    {
        const char* name;
        unsigned char* src;
        unsigned char* dst;
        unsigned dstLen, w, h;
    } cases[] = {
        {"null source", nullptr, dst.data(), 48, 4, 4},
        {"null destination", src.data(), nullptr, 48, 4, 4},
        {"zero width", src.data(), dst.data(), 48, 0, 4},
        {"zero height", src.data(), dst.data(), 48, 4, 0},
        {"destination one byte short", src.data(), dst.data(), 47, 4, 4},
        {"odd pixel count", src.data(), dst.data(), 48, 3, 3},
        // 65536 x 65536 x 3 wraps to 0 in 32 bits.
        {"size that wraps in 32 bits", src.data(), dst.data(), 48, 65536, 65536},
        {"size that wraps in 64 bits", src.data(), dst.data(), 48, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    // An odd pixel count (3 x 3 = 9) cannot be split into pairs. In the last case, (2^32 - 1)^2 is
    // just under 2^64, and multiplying by 3 overflows 64 bits.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(-1, server.YUYV422ToRGB888(c.src, c.dst, c.dstLen, c.w, c.h));
        // Checked after every case, so a refused call that wrote even one byte leaves dst changed
        // for all later comparisons.
        EXPECT_EQ(std::vector<unsigned char>(48, 0xAA), dst);
    }
    // The same buffers with valid arguments succeed, showing the earlier refusals came from the
    // bad arguments.
    EXPECT_EQ(0, server.YUYV422ToRGB888(src.data(), dst.data(), 48, 4, 4));
}

} // namespace
