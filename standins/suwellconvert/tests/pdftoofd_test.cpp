// The kit's PDF to OFD conversion, checked with our own OFD reader.
#include "ofdreader.h"
#include "suwellconvert.h"
#include "testfs.h"
#include "testpdf.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cmath>
#include <sys/stat.h>

using kittest::PageKind;
using kittest::TestPage;

namespace {

// A page's picture as packed RGB, left with width 0 when the JPEG cannot be decoded.
struct Decoded
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    // The pixel at fractions of the width and height (0,0 top left).
    const unsigned char* At(double fx, double fy) const
    {
        // Fractions reach the last pixel, never past it. With width 200, fx 1.0 gives x 199 and fx
        // 0.2 gives x 39.
        const int x = static_cast<int>(fx * (width - 1)), y = static_cast<int>(fy * (height - 1));
        return &rgb[(static_cast<size_t>(y) * width + x) * 3];
    }
};

Decoded Decode(const std::string& jpeg)
{
    Decoded out;
    tjhandle tj = tjInitDecompress();
    int subsamp = 0, colorspace = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
    // The header is read for the size, then the pixels. If either step fails, an empty Decoded is
    // answered.
    if (tjDecompressHeader3(tj, data, jpeg.size(), &out.width, &out.height, &subsamp, &colorspace) == 0) {
        out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
        if (tjDecompress2(tj, data, jpeg.size(), out.rgb.data(), out.width, 0, out.height, TJPF_RGB, 0) != 0)
            out = Decoded();
    }
    tjDestroy(tj);
    return out;
}

double Mm(double points)
{
    // There are 25.4 mm to 72 points, so 612.5 pt is about 216.08 mm.
    return points * 25.4 / 72.0;
}

int RenderedPixels(double points)
{
    // The pixels along a side at 150 dpi: 300 pt gives 625, and 200 pt gives 416.67, rounded to
    // 417.
    return static_cast<int>(std::lround(points / 72.0 * 150.0));
}

} // namespace

// Every kind of page in one document: the page sizes, and which pages keep
// their JPEG unchanged and which are rendered.
TEST(PdftoOfd, EveryPageKind)
{
    testfs::ScratchDir dir;
    struct Case
    {
        TestPage page;
        bool lifted;
    };
    // Only the FullJpeg and FullJpegGrey pages are expected to keep their JPEG. A small image, an
    // image under text, a raw image and a vector drawing are all expected to be rendered.
    const std::vector<Case> cases = {
        {{PageKind::FullJpeg, 612.5f, 792.25f, kittest::MakeJpeg(120, 160, 3, 1)}, true},
        {{PageKind::Vector, 300, 200, ""}, false},
        {{PageKind::FullJpegGrey, 144, 72, kittest::MakeJpeg(80, 40, 1, 2)}, true},
        {{PageKind::SmallJpeg, 200, 200, kittest::MakeJpeg(64, 64, 3, 3)}, false},
        {{PageKind::JpegAndText, 200, 300, kittest::MakeJpeg(64, 96, 3, 4)}, false},
        {{PageKind::RawImage, 100, 100, ""}, false},
        {{PageKind::FullJpeg, 841.89f, 595.276f, kittest::MakeJpeg(160, 113, 3, 5)}, true},
    };
    std::vector<TestPage> pages;
    for (const Case& c : cases)
        pages.push_back(c.page);
    ASSERT_TRUE(kittest::WritePdf(dir / "in.pdf", pages));

    ASSERT_EQ(PdftoOfd((dir / "in.pdf").c_str(), (dir / "out.ofd").c_str()), 1);

    ofdtest::OfdDocument doc;
    ASSERT_EQ(ofdtest::ReadOfd(dir / "out.ofd", doc), "");
    ASSERT_EQ(doc.pages.size(), cases.size());
    // Four unit ids per page are expected, so seven pages give a highest id of 28.
    EXPECT_EQ(doc.maxUnitId, static_cast<int>(4 * cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i));
        const TestPage& in = cases[i].page;
        const ofdtest::OfdPage& out = doc.pages[i];
        EXPECT_NEAR(out.widthMm, Mm(in.widthPt), 0.001);
        EXPECT_NEAR(out.heightMm, Mm(in.heightPt), 0.001);
        if (cases[i].lifted) {
            EXPECT_TRUE(out.image == in.jpeg) << "the page's JPEG was not kept byte for byte";
        } else {
            // A rendered page must differ from the source JPEG and be sized by 150 dpi rather than
            // by the embedded image. A 64x64 JPEG on a 200 pt page comes out at about 417x417.
            EXPECT_NE(out.image, in.jpeg);
            const Decoded img = Decode(out.image);
            EXPECT_NEAR(img.width, RenderedPixels(in.widthPt), 1);
            EXPECT_NEAR(img.height, RenderedPixels(in.heightPt), 1);
        }
    }

    // The vector page: red in its lower left quarter, white in the upper left.
    const Decoded vector = Decode(doc.pages[1].image);
    ASSERT_GT(vector.width, 0);
    // Rows count from the top, so y 0.8 lies in the lower half.
    const unsigned char* red = vector.At(0.2, 0.8);
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[1], 60);
    EXPECT_LT(red[2], 60);
    const unsigned char* white = vector.At(0.2, 0.2);
    // Requiring a sum above 705 leaves room for slight JPEG noise in each channel.
    EXPECT_GT(white[0] + white[1] + white[2], 3 * 235);
}

// A page turned by the PDF shows turned: its size swaps and it is rendered.
TEST(PdftoOfd, RotatedPageIsRenderedWithSwappedSize)
{
    testfs::ScratchDir dir;
    // The 300x150 pt page, turned by the PDF, is expected as 150x300, rendered at about 313x625
    // pixels.
    const TestPage page{PageKind::RotatedJpeg, 300, 150, kittest::MakeJpeg(100, 50, 3, 6)};
    ASSERT_TRUE(kittest::WritePdf(dir / "in.pdf", {page}));
    ASSERT_EQ(PdftoOfd((dir / "in.pdf").c_str(), (dir / "out.ofd").c_str()), 1);
    ofdtest::OfdDocument doc;
    ASSERT_EQ(ofdtest::ReadOfd(dir / "out.ofd", doc), "");
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_NEAR(doc.pages[0].widthMm, Mm(150), 0.001);
    EXPECT_NEAR(doc.pages[0].heightMm, Mm(300), 0.001);
    const Decoded img = Decode(doc.pages[0].image);
    EXPECT_NEAR(img.width, RenderedPixels(150), 1);
    EXPECT_NEAR(img.height, RenderedPixels(300), 1);
}

// A finished document replaces the file at the destination, and nothing else
// is left in the folder; the new file gets the usual permissions.
TEST(PdftoOfd, ReplacesDestinationAndLeavesNothingElse)
{
    testfs::ScratchDir dir;
    const std::string jpeg = kittest::MakeJpeg(50, 70, 3, 7);
    ASSERT_TRUE(kittest::WritePdf(dir / "in.pdf", {{PageKind::FullJpeg, 50, 70, jpeg}}));
    ASSERT_TRUE(testfs::writeFile(dir / "out.ofd", "an older file"));

    // A umask of 022 turns the 0666 the new file is made with into the expected 0644. The caller's
    // mask is restored right after.
    const mode_t mask = umask(022);
    ASSERT_EQ(PdftoOfd((dir / "in.pdf").c_str(), (dir / "out.ofd").c_str()), 1);
    umask(mask);

    // Only these two names may remain. The hidden sibling has been renamed over the older out.ofd,
    // not left beside it.
    EXPECT_EQ(testfs::listDir(dir.path()), (std::vector<std::string>{"in.pdf", "out.ofd"}));
    struct stat st;
    ASSERT_EQ(stat((dir / "out.ofd").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ofdtest::OfdDocument doc;
    ASSERT_EQ(ofdtest::ReadOfd(dir / "out.ofd", doc), "");
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_TRUE(doc.pages[0].image == jpeg);
}

// A document name as long as a folder entry may be is written, and nothing
// else is left beside it.
TEST(PdftoOfd, LongestNameIsWritten)
{
    testfs::ScratchDir dir;
    ASSERT_TRUE(kittest::WritePdf(dir / "in.pdf", {{PageKind::Vector, 100, 100, ""}}));
    // 251 n's plus ".ofd" make 255 characters, the Linux NAME_MAX. This passes only because the
    // sibling gets a short name of its own.
    const std::string name = std::string(251, 'n') + ".ofd";
    ASSERT_EQ(PdftoOfd((dir / "in.pdf").c_str(), (dir / name).c_str()), 1);
    EXPECT_EQ(testfs::listDir(dir.path()), (std::vector<std::string>{"in.pdf", name}));
    ofdtest::OfdDocument doc;
    EXPECT_EQ(ofdtest::ReadOfd(dir / name, doc), "");
    EXPECT_EQ(doc.pages.size(), 1u);
}

// A failed conversion answers 0, leaves an existing destination as it was and
// leaves no other file behind.
TEST(PdftoOfd, FailuresLeaveNothing)
{
    testfs::ScratchDir dir;
    ASSERT_TRUE(kittest::WritePdf(dir / "good.pdf", {{PageKind::Vector, 100, 100, ""}}));
    ASSERT_TRUE(testfs::writeFile(dir / "garbage.pdf", "%PDF-1.4 nothing more"));
    ASSERT_TRUE(testfs::writeFile(dir / "empty.pdf", ""));
    ASSERT_TRUE(testfs::writeFile(dir / "kept.ofd", "keep me"));
    ASSERT_TRUE(testfs::writeFile(dir / "plainfile", "x"));
    const std::vector<std::string> before = testfs::listDir(dir.path());

    struct Case
    {
        const char* name;
        std::string src;
        std::string dest;
    };
    // Each case fails at a different point: at entry, while reading the source, while making the
    // sibling, or while renaming the sibling over a folder. Every one must leave the listing
    // exactly as it was before.
    const std::vector<Case> cases = {
        {"missing source", dir / "absent.pdf", dir / "kept.ofd"},
        {"not a PDF", dir / "garbage.pdf", dir / "kept.ofd"},
        {"empty file", dir / "empty.pdf", dir / "kept.ofd"},
        {"destination folder missing", dir / "good.pdf", dir / "nofolder/out.ofd"},
        {"destination folder is a file", dir / "good.pdf", dir / "plainfile/out.ofd"},
        {"destination is a folder", dir / "good.pdf", dir.path()},
        {"empty destination", dir / "good.pdf", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PdftoOfd(c.src.c_str(), c.dest.c_str()), 0);
        EXPECT_EQ(testfs::listDir(dir.path()), before);
        EXPECT_EQ(testfs::readFile(dir / "kept.ofd"), "keep me");
    }
    // Null paths are refused before anything is opened.
    EXPECT_EQ(PdftoOfd(nullptr, (dir / "kept.ofd").c_str()), 0);
    EXPECT_EQ(PdftoOfd((dir / "good.pdf").c_str(), nullptr), 0);
}

// The two calls this kit does not provide write nothing.
TEST(PdftoOfd, OtherConversionsAreNotProvided)
{
    testfs::ScratchDir dir;
    const std::string jpeg = kittest::MakeJpeg(20, 20, 3, 8);
    ASSERT_TRUE(testfs::writeFile(dir / "a.jpg", jpeg));
    EXPECT_EQ(ImagetoOfd((dir / "a.jpg").c_str(), (dir / "a.ofd").c_str()), 0);
    EXPECT_EQ(OfdtoImage((dir / "a.ofd").c_str(), (dir / "b.jpg").c_str()), 0);
    // Neither stub writes a file, so a.ofd and b.jpg never appear.
    EXPECT_EQ(testfs::listDir(dir.path()), (std::vector<std::string>{"a.jpg"}));
}
