// Pages the kit has to draw: every size renders within its budget, and a page
// poppler does not draw whole fails the conversion instead of becoming a dot.
#include "ofdpackage.h"
#include "ofdreader.h"
#include "pagerender.h"
#include "pdfpages.h"
#include "suwellconvert.h"
#include "testfs.h"
#include "testpdf.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cmath>
#include <sys/stat.h>

using kittest::PageKind;
using suwell::PageRenderer;
using suwell::RenderBudget;

namespace {

bool JpegSize(const std::string& jpeg, int* width, int* height)
{
    tjhandle tj = tjInitDecompress();
    int subsamp = 0, colorspace = 0;
    const bool ok = tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(),
                                        width, height, &subsamp, &colorspace) == 0;
    tjDestroy(tj);
    return ok;
}

} // namespace

// Drawn pages of every size through the whole conversion: the resolution is
// lowered only where the page would pass the budget, and the picture covers
// the page at that resolution.
TEST(PageRender, EverySizeWithinTheBudget)
{
    const RenderBudget budget;
    struct Case
    {
        const char* name;
        float widthPt, heightPt;
        bool fullResolution;
    };
    const Case cases[] = {
        {"A4", 595, 842, true},
        {"tiny", 3, 3, true},
        {"long and thin", 7000, 20, true},
        {"longer than a side may be", 14400, 20, false},
        {"big", 10000, 10000, false},
        {"largest a page may be", 14400, 14400, false},
        {"wide and big", 12000, 3000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testfs::ScratchDir dir;
        ASSERT_TRUE(kittest::WritePdf(dir / "in.pdf", {{PageKind::Vector, c.widthPt, c.heightPt, ""}}));
        ASSERT_EQ(PdftoOfd((dir / "in.pdf").c_str(), (dir / "out.ofd").c_str()), 1);
        ofdtest::OfdDocument doc;
        ASSERT_EQ(ofdtest::ReadOfd(dir / "out.ofd", doc), "");
        ASSERT_EQ(doc.pages.size(), 1u);

        const double dpi = PageRenderer::Dpi(c.widthPt, c.heightPt, budget);
        EXPECT_EQ(dpi == PageRenderer::kDpi, c.fullResolution) << dpi;
        int width = 0, height = 0;
        ASSERT_TRUE(JpegSize(doc.pages[0].image, &width, &height));
        EXPECT_NEAR(width, std::max(1.0, c.widthPt * dpi / 72), 1.5);
        EXPECT_NEAR(height, std::max(1.0, c.heightPt * dpi / 72), 1.5);
        EXPECT_LE(double(width) * height, budget.pixels * 1.001);
        EXPECT_LE(std::max(width, height), budget.side + 1);
    }
}

// Without the budget poppler refuses the bitmap of a 12000-point page and
// answers a 1x1 picture: that is a failed render, and the package is not
// written with a dot for a page.
TEST(PageRender, RefusedRenderFailsTheConversion)
{
    testfs::ScratchDir dir;
    ASSERT_TRUE(kittest::WritePdf(dir / "in.pdf",
                                  {{PageKind::Vector, 12000, 12000, ""}, {PageKind::Vector, 100, 100, ""}}));
    const RenderBudget unbounded{1e12, 1e7};

    PageRenderer renderer(dir / "in.pdf", unbounded);
    EXPECT_NO_THROW(renderer.RenderJpeg(1));
    EXPECT_THROW(renderer.RenderJpeg(0), std::runtime_error);
    EXPECT_THROW(renderer.RenderJpeg(2), std::runtime_error) << "a page that is not there";

    suwell::PdfPages pages((dir / "in.pdf").c_str(), unbounded);
    ASSERT_TRUE(testfs::writeFile(dir / "out.ofd", ""));
    EXPECT_THROW(suwell::WriteOfdPackage(dir / "out.ofd", pages), std::runtime_error);
}

// The same document read from memory (the form a fuzzer feeds) gives the
// same pages as from its file.
TEST(PageRender, DocumentInMemoryReadsLikeItsFile)
{
    testfs::ScratchDir dir;
    const std::string jpeg = kittest::MakeJpeg(40, 30, 3, 9);
    ASSERT_TRUE(kittest::WritePdf(dir / "in.pdf",
                                  {{PageKind::FullJpeg, 40, 30, jpeg}, {PageKind::Vector, 50, 80, ""}}));
    const std::string bytes = testfs::readFile(dir / "in.pdf");
    suwell::PdfPages fromFile((dir / "in.pdf").c_str());
    suwell::PdfPages fromMemory(bytes.data(), bytes.size());
    ASSERT_EQ(fromMemory.Sizes().size(), 2u);
    EXPECT_TRUE(fromMemory.Lifted(0));
    EXPECT_FALSE(fromMemory.Lifted(1));
    EXPECT_TRUE(fromMemory.Jpeg(0) == jpeg);
    EXPECT_TRUE(fromMemory.Jpeg(1) == fromFile.Jpeg(1));
    EXPECT_NEAR(fromMemory.Sizes()[1].heightPt, 80, 0.01);
}

// The source must be a regular file: a FIFO would block the reader for ever.
TEST(PageRender, SourceThatIsNoRegularFileIsRefused)
{
    testfs::ScratchDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo.pdf").c_str(), 0600), 0);
    EXPECT_EQ(PdftoOfd((dir / "fifo.pdf").c_str(), (dir / "out.ofd").c_str()), 0);
    EXPECT_EQ(PdftoOfd("/dev/zero", (dir / "out.ofd").c_str()), 0);
    EXPECT_FALSE(testfs::exists(dir / "out.ofd"));
}
