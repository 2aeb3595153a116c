// The photograph server with the real image library and image file manager:
// frames become processed JPEG files at 200 dpi, and the file operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cimageprocessserver.h"
#include "guardedbuffer.h"
#include "morvfilemanager.h"
#include "pagescene.h"
#include "photographfile.h"

using namespace phototest;

namespace {

// Renders the same 600 by 780 page scene tilted by the given angle. The tests use its jpeg member
// as a 1280 by 960 camera frame, which is the size the "as taken" cases expect back.
RenderedScene Page(double angle)
{
    PageScene s;
    s.name = "server";
    s.page = {600, 780};
    s.angle = angle;
    return RenderScene(s);
}

// True when every pixel has equal red, green and blue samples. The bound i + 2 < size keeps each
// read inside the buffer and skips any trailing partial pixel: for 9 bytes the loop checks the
// pixels starting at 0, 3 and 6.
bool Grey(const Photo& p)
{
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) {
        if (p.rgb[i] != p.rgb[i + 1] || p.rgb[i] != p.rgb[i + 2]) {
            return false;
        }
    }
    return true;
}

TEST(PhotographServer, FrameBecomesACroppedTurnedStyledJpegAt200Dpi)
{
    ScratchDir dir;
    RenderedScene scene = Page(5);
    // The expected sizes follow the page. Cropping keeps the 600 by 780 sheet, a quarter turn
    // (rotate 1 or 2) swaps it to 780 by 600, and the half turn (3) on an uncropped frame keeps
    // 1280 by 960.
    const struct
    {
        const char* name;
        int crop, rotate, style;
        int width, height; // expected, within 2 %
    } cases[] = {
        {"as taken", -1, 0, 0, 1280, 960},         {"cropped", 0, 0, 0, 600, 780},
        {"cropped, +90, grey", 0, 2, 1, 780, 600}, {"cropped, -90, black and white", 0, 1, 2, 780, 600},
        {"180, grey", -1, 3, 1, 1280, 960},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new server, so no setting from an earlier case carries over.
        CImageProcessServer server;
        ASSERT_EQ(0, server.SetImageJPGQuality(90));
        ASSERT_EQ(0, server.SetAutoCrop(c.crop));
        ASSERT_EQ(0, server.SetImageRotateMode(c.rotate));
        ASSERT_EQ(0, server.SetImageColorStyle(c.style));
        // The name gets the digits rotate, style and crop + 1, so each case writes its own file:
        // "as taken" ends in 000 and "180, grey" ends in 310.
        std::string path = dir.File(std::string(".zideraverudo-preview-") + std::to_string(c.rotate) +
                                    std::to_string(c.style) + std::to_string(c.crop + 1) + ".jpg");
        std::vector<uint8_t> frame = scene.jpeg;
        ASSERT_EQ(0, server.SaveVideoData(frame.data(), 1280, 960, 0, path.c_str()));
        Photo p = ReadPhoto(path);
        ASSERT_TRUE(p.ok);
        EXPECT_NEAR(p.width, c.width, 0.02 * c.width);
        EXPECT_NEAR(p.height, c.height, 0.02 * c.height);
        // In a JFIF header, density unit 1 means dots per inch, so 200 by 200 is the 200 dpi named
        // in the test.
        EXPECT_EQ(1, p.density.units);
        EXPECT_EQ(200, p.density.x);
        EXPECT_EQ(200, p.density.y);
        if (c.style != 0) {
            EXPECT_TRUE(Grey(p));
        }
        if (c.crop == 0) {
            // Cut to the page: its border is paper, not desk.
            long sum = 0;
            int n = 0;
            // Samples the green channel every 7 columns along row 3 and row height - 4, three
            // pixels in from each side. Each column adds two samples, so n counts both rows. An
            // average above 150 means light paper.
            for (int x = 3; x < p.width - 3; x += 7) {
                sum += p.rgb[(size_t(3) * p.width + x) * 3 + 1];
                sum += p.rgb[(size_t(p.height - 4) * p.width + x) * 3 + 1];
                n += 2;
            }
            EXPECT_GT(sum / n, 150);
        }
    }
}

TEST(PhotographServer, FrameThatDoesNotDecodeWritesNothing)
{
    ScratchDir dir;
    // Two frames that must not decode: 4096 copies of one byte, and a real JPEG cut to half its
    // length so its stream stops early. For both, SaveVideoData must return -1 and leave no file
    // at the path.
    std::vector<uint8_t> garbage(4096, 0x41);
    std::vector<uint8_t> cut = Page(0).jpeg;
    cut.resize(cut.size() / 2);
    for (const std::vector<uint8_t>* frame : {&garbage, &cut}) {
        GuardedBuffer bytes(*frame); // the frame ends where memory does
        CImageProcessServer server;
        std::string path = dir.File("frame.jpg");
        EXPECT_EQ(-1, server.SaveVideoData(bytes.data(), 1280, 960, 0, path.c_str()));
        EXPECT_FALSE(Exists(path));
    }
}

TEST(PhotographServer, WrongExtensionIsTheFileManagersRefusal)
{
    ScratchDir dir;
    std::vector<uint8_t> frame = Page(0).jpeg;
    CImageProcessServer server;
    std::string path = dir.File("frame.png");
    // Only the extension differs from a successful save. The answer is -201, and no file is
    // written.
    EXPECT_EQ(-201, server.SaveVideoData(frame.data(), 1280, 960, 0, path.c_str()));
    EXPECT_FALSE(Exists(path));
}

TEST(PhotographServer, QualityRangeIsTheWrittenRange)
{
    ScratchDir dir;
    std::vector<uint8_t> frame = Page(0).jpeg;
    CImageProcessServer server;
    // Qualities below 10 are refused with -1 and leave the setting where it was, which is the 95
    // that a new server reports.
    EXPECT_EQ(-1, server.SetImageJPGQuality(9));
    EXPECT_EQ(-1, server.SetImageJPGQuality(5));
    EXPECT_EQ(95, server.JPGQuality());
    // 10 is the lowest accepted quality, and a save at that quality must still give a readable
    // JPEG.
    EXPECT_EQ(0, server.SetImageJPGQuality(10));
    std::string path = dir.File("low.jpg");
    EXPECT_EQ(0, server.SaveVideoData(frame.data(), 1280, 960, 0, path.c_str()))
        << "the lowest accepted quality is written";
    EXPECT_TRUE(ReadPhoto(path).ok);
}

TEST(PhotographServer, RawBufferIsStyledThenTurned)
{
    ScratchDir dir;
    // 4 x 2 B,G,R pixels: a bright left half and a dark right half.
    std::vector<unsigned char> px(4 * 2 * 3, 240);
    // Sets columns 2 and 3 of both rows to 20. Pixel (x, y) starts at byte (y * 4 + x) * 3; for
    // example, x = 2, y = 1 starts at byte 18.
    for (int y = 0; y < 2; ++y) {
        for (int x = 2; x < 4; ++x) {
            memset(&px[(size_t(y) * 4 + x) * 3], 20, 3);
        }
    }
    CImageProcessServer server;
    ASSERT_EQ(0, server.SetImageRotateMode(2));
    ASSERT_EQ(0, server.SetImageColorStyle(2));
    std::string path = dir.File("raw.bmp");
    // With rotation 2 and colour style 2, the buffer saves under format 0x31 to a .bmp path. The
    // same buffer under 0x27 to a .jpg path is refused with -1 and writes nothing.
    ASSERT_EQ(0, server.SaveRGB888Image(px.data(), 4, 2, 0x31, path.c_str()));
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(-1, server.SaveRGB888Image(px.data(), 4, 2, 0x27, dir.File("bad.jpg").c_str()));
    EXPECT_FALSE(Exists(dir.File("bad.jpg")));
}

TEST(PhotographServer, ConversionAndCombination)
{
    ScratchDir dir;
    std::vector<uint8_t> frame = Page(3).jpeg;
    CImageProcessServer server;
    std::string a = dir.File("a.jpg"), b = dir.File("b.jpg");
    // Two identical JPEG files to queue as pages.
    ASSERT_EQ(0, server.SaveVideoData(frame.data(), 1280, 960, 0, a.c_str()));
    ASSERT_EQ(0, server.SaveVideoData(frame.data(), 1280, 960, 0, b.c_str()));

    EXPECT_EQ(0, server.ConvertImagetoImage(a.c_str(), dir.File("a.bmp").c_str()));
    EXPECT_TRUE(Exists(dir.File("a.bmp")));
    // A bare file name with no folder gets -201, the same answer the .png save got above.
    EXPECT_EQ(-201, server.ConvertImagetoImage(a.c_str(), "a.bmp")) << "no folder";
    EXPECT_EQ(-1, server.ConvertImagetoImage(dir.File("missing.jpg").c_str(), dir.File("x.bmp").c_str()));

    // The document's result is the image file manager's, passed on as it is.
    MorvFileManager direct;
    // Queued with 200 by 200 resolution and compression 95, which the server's own combine must
    // match for the two answers to be equal.
    direct.AddImageFiletoMultiFile(a.c_str());
    direct.AddImageFiletoMultiFile(b.c_str());
    direct.MorvFile_SetResolution(200, 200);
    direct.MorvFile_SetCompression(95);
    const int expected = direct.CombineMultiFile(dir.File("direct.pdf").c_str());

    EXPECT_EQ(0, server.AddImageFiletoMultiFile(a.c_str()));
    EXPECT_EQ(0, server.AddImageFiletoMultiFile(b.c_str()));
    EXPECT_EQ(-1, server.AddImageFiletoMultiFile(dir.File("missing.jpg").c_str()));
    EXPECT_EQ(expected, server.CombineMultiFile(dir.File("doc.pdf").c_str()));
    // The PDF signature in the first five bytes is checked only when the combine succeeded.
    if (expected == 0) {
        EXPECT_EQ(0, ReadAll(dir.File("doc.pdf")).compare(0, 5, "%PDF-"));
    }
    // Combining empties the queue, so a second combine has nothing to use and returns -1.
    EXPECT_TRUE(server.MultiFileList().empty());
    EXPECT_EQ(-1, server.CombineMultiFile(dir.File("doc2.pdf").c_str())) << "nothing queued any more";

    // A refused document empties the queue as well.
    EXPECT_EQ(0, server.AddImageFiletoMultiFile(a.c_str()));
    // EXPECT_GT(0, x) means x < 0: the .txt name gets some negative answer, and the queue is
    // emptied anyway.
    EXPECT_GT(0, server.CombineMultiFile(dir.File("doc.txt").c_str()));
    EXPECT_TRUE(server.MultiFileList().empty());
}

// A queued file that cannot go into the document fails it, and the server
// keeps which one it was until its next document.
TEST(PhotographServer, RefusedPageOfADocument)
{
    ScratchDir dir;
    const std::vector<uint8_t> jpeg = Page(3).jpeg;
    const std::string a = dir.File("a.jpg"), cut = dir.File("cut.jpg");
    // Writes a.jpg in full and cut.jpg with only the first half of the same bytes. fwrite must
    // report every byte as written.
    for (const auto& file : {std::make_pair(a, jpeg.size()), std::make_pair(cut, jpeg.size() / 2)}) {
        FILE* f = fopen(file.first.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(file.second, fwrite(jpeg.data(), 1, file.second, f));
        fclose(f);
    }
    CImageProcessServer server;
    // Seeded with text so the test can see RefusedPage clear it when nothing has been refused.
    std::string path = "earlier";
    EXPECT_EQ(0, server.RefusedPage(&path));
    EXPECT_EQ("", path);

    EXPECT_EQ(0, server.AddImageFiletoMultiFile(a.c_str()));
    EXPECT_EQ(0, server.AddImageFiletoMultiFile(cut.c_str()));
    // The half-length file fails the whole document with -217, and no PDF is left behind.
    EXPECT_EQ(-217, server.CombineMultiFile(dir.File("doc.pdf").c_str()));
    EXPECT_FALSE(Exists(dir.File("doc.pdf")));
    // The answer 2 is the position of cut.jpg in the queue, counting from 1, and path receives
    // that file's name.
    EXPECT_EQ(2, server.RefusedPage(&path));
    EXPECT_EQ(cut, path);

    EXPECT_EQ(0, server.AddImageFiletoMultiFile(a.c_str()));
    EXPECT_EQ(0, server.CombineMultiFile(dir.File("doc.pdf").c_str()));
    // A successful document resets the refused position to 0.
    EXPECT_EQ(0, server.RefusedPage(&path));
}

} // namespace
