// JPEG pages go into the document byte for byte however their header is laid
// out, and a page file that is no longer the one loaded when the document is
// written fails the document instead of putting other bytes into it.
#include "morvhpdf.h"
#include "pdftestutil.h"
#include "pdftools.h"
#include "testfs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using testfs::ScratchDir;

namespace {

// The JPEG with n APP15 segments of 60000 bytes after its SOI: the frame
// header then lies beyond the first reads.
std::string WithBigSegments(const std::string& jpeg, int n)
{
    std::string segments;
    for (int i = 0; i < n; ++i)
        segments += std::string("\xFF\xEF\xEA\x62", 4) + std::string(60000, char('a' + i));
    return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

} // namespace

TEST(HpdfJpeg, PagesAreEmbeddedByteForByte)
{
    ScratchDir dir;
    ASSERT_TRUE(pdftest::Jpeg(dir / "plain.jpg", 320, 200, 200, 1));
    const std::string plain = testfs::readFile(dir / "plain.jpg");
    struct Case
    {
        const char* name;
        std::string jpeg;
        std::string embedded; // empty: the file as it is
    };
    const Case cases[] = {
        {"plain", plain, ""},
        {"frame header after 240 KB of segments", WithBigSegments(plain, 4), ""},
        {"frame header after 300 KB of segments", WithBigSegments(plain, 5), ""},
        // A stream ends at its end marker: what follows is no part of it.
        {"bytes after the end marker", plain + std::string(70000, '\x5A'), plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testfs::writeFile(dir / "page.jpg", c.jpeg));
        MorvHPdf pdf;
        ASSERT_EQ(0, pdf.Save((dir / "page.jpg").c_str(), 200, 200));
        ASSERT_EQ(0, pdf.SaveAdd((dir / "page.jpg").c_str(), 200, 200));
        ASSERT_EQ(0, pdf.EndSave((dir / "out.pdf").c_str()));
        ASSERT_TRUE(pdftools::QpdfCheck(dir / "out.pdf"));
        const std::vector<std::string> images = pdftools::ExtractImages(dir / "out.pdf", dir.path());
        ASSERT_EQ(2u, images.size());
        for (const std::string& image : images)
            EXPECT_TRUE(testfs::readFile(image) == (c.embedded.empty() ? c.jpeg : c.embedded)) << image;
    }
}

// The page file changes between the page and the writing of the document.
TEST(HpdfJpeg, PageFileChangedBeforeWritingFailsTheDocument)
{
    ScratchDir dir;
    ASSERT_TRUE(pdftest::Jpeg(dir / "a.jpg", 320, 200, 200, 1));
    ASSERT_TRUE(pdftest::Jpeg(dir / "b.jpg", 320, 200, 200, 2));
    const std::string original = testfs::readFile(dir / "a.jpg");
    struct Case
    {
        const char* name;
        std::function<void()> change;
    };
    const std::string page = dir / "page.jpg";
    const Case cases[] = {
        {"replaced by another file", [&] { ASSERT_EQ(0, rename((dir / "b.jpg").c_str(), page.c_str())); }},
        {"cut short", [&] { ASSERT_EQ(0, truncate(page.c_str(), 1000)); }},
        {"removed", [&] { ASSERT_EQ(0, unlink(page.c_str())); }},
        {"replaced by a FIFO",
         [&] {
             ASSERT_EQ(0, unlink(page.c_str()));
             ASSERT_EQ(0, mkfifo(page.c_str(), 0600));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(page.c_str());
        ASSERT_TRUE(testfs::writeFile(page, original));
        ASSERT_TRUE(pdftest::Jpeg(dir / "b.jpg", 320, 200, 200, 2));
        MorvHPdf pdf;
        ASSERT_EQ(0, pdf.Save(page.c_str(), 200, 200));
        c.change();
        EXPECT_EQ(-5, pdf.EndSave((dir / "out.pdf").c_str()));
        EXPECT_FALSE(testfs::exists(dir / "out.pdf"));
    }
}
