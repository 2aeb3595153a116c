// JPEG pages go into the document byte for byte however their header is laid
// out, and a page file that is no longer the one loaded when the document is
// written fails the document instead of putting other bytes into it.
#include "morvhpdf.h"
#include "pdftestutil.h"
#include "pdftools.h"
#include "testfs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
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

// A document written into a file the caller holds open (the OFD writer's
// temporary PDF): the same document as one written at a path, nothing beside
// it; a descriptor that is not an empty regular file is refused and the
// document discarded.
TEST(HpdfJpeg, DocumentWrittenIntoAnOpenFile)
{
    ScratchDir dir;
    ASSERT_TRUE(pdftest::Jpeg(dir / "page.jpg", 320, 200, 200, 1));
    const std::string page = dir / "page.jpg";
    const std::string jpeg = testfs::readFile(page);
    ASSERT_TRUE(testfs::writeFile(dir / "taken.pdf", "not empty"));
    struct Case
    {
        const char* name;
        std::function<int()> open; // the descriptor to write into
        int result;
    };
    const Case cases[] = {
        {"new empty file",
         [&] { return ::open((dir / "out.pdf").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); }, 0},
        {"file that is not empty", [&] { return ::open((dir / "taken.pdf").c_str(), O_WRONLY | O_CLOEXEC); },
         -5},
        {"folder", [&] { return ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }, -5},
        {"no descriptor", [] { return -1; }, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> before = testfs::listDir(dir.path());
        const int fd = c.open();
        MorvHPdf pdf;
        ASSERT_EQ(0, pdf.Save(page.c_str(), 200, 200));
        ASSERT_EQ(0, pdf.SaveAdd(page.c_str(), 200, 200));
        EXPECT_EQ(c.result, pdf.EndSaveInto(fd));
        EXPECT_EQ(1, pdf.Clean()) << "the document was kept";
        if (fd >= 0)
            close(fd);
        if (c.result != 0) {
            EXPECT_EQ(testfs::listDir(dir.path()), before);
            EXPECT_EQ(testfs::readFile(dir / "taken.pdf"), "not empty");
            continue;
        }
        EXPECT_EQ(testfs::listDir(dir.path()).size(), before.size() + 1) << "a file beside the document";
        ASSERT_TRUE(pdftools::QpdfCheck(dir / "out.pdf"));
        const std::vector<std::string> images = pdftools::ExtractImages(dir / "out.pdf", dir.path());
        ASSERT_EQ(2u, images.size());
        for (const std::string& image : images)
            EXPECT_TRUE(testfs::readFile(image) == jpeg) << image;
    }
}
