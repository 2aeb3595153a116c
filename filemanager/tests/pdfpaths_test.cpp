// Every way the file manager reaches the PDF writer: conversion, the
// multi-page queue, the list saves, the stepwise save and the named raw save.
#include "cfileserver.h"
#include "fileresultcode.h"
#include "imagetestutil.h"
#include "morvfilemanager.h"
#include "morvhpdf.h"
#include "pdftestutil.h"
#include "pdftools.h"
#include "testfs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using testfs::ScratchDir;

namespace {

// Pages of distinct widths at 200 dpi; the JPEG files in the order given.
std::vector<std::string> MakePages(const ScratchDir& dir, int count)
{
    std::vector<std::string> pages;
    for (int i = 0; i < count; ++i) {
        pages.push_back(dir / ("page" + std::to_string(i) + ".jpg"));
        EXPECT_TRUE(pdftest::Jpeg(pages.back(), 100 + 20 * i, 80, 200, i));
    }
    return pages;
}

// The document holds exactly these JPEG files, one per page, in this order.
void ExpectPages(const std::string& pdf, const std::vector<std::string>& pages, const ScratchDir& dir)
{
    EXPECT_TRUE(pdftools::QpdfCheck(pdf));
    std::vector<pdftools::PageSize> sizes = pdftools::PageSizes(pdf);
    ASSERT_EQ(pages.size(), sizes.size());
    std::vector<std::string> images = pdftools::ExtractImages(pdf, dir.path());
    ASSERT_EQ(pages.size(), images.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        EXPECT_EQ(testfs::readFile(pages[i]), testfs::readFile(images[i]));
        QImage page = imagetest::Load(pages[i]);
        EXPECT_NEAR(PdfPageWidth(page.width(), 200), sizes[i].width, 0.002);
    }
}

} // namespace

TEST(PdfPaths, ConversionAndMultiPageQueue)
{
    ScratchDir dir;
    std::vector<std::string> pages = MakePages(dir, 3);
    MorvFileManager files;
    files.MorvFile_SetResolution(200, 200);
    files.MorvFile_SetCompression(90);
    EXPECT_EQ(0, files.ConvertImagetoImage(pages[1].c_str(), (dir / "one.pdf").c_str()));
    ExpectPages(dir / "one.pdf", {pages[1]}, dir);

    for (const std::string& page : pages)
        ASSERT_EQ(0, files.AddImageFiletoMultiFile(page.c_str()));
    ASSERT_EQ(0, files.CombineMultiFile((dir / "doc.pdf").c_str()));
    ExpectPages(dir / "doc.pdf", pages, dir); // the first queued on page 1
    EXPECT_EQ(MORVFILE_ERR_LIST, files.CombineMultiFile((dir / "again.pdf").c_str()));
    EXPECT_FALSE(testfs::exists(dir / "again.pdf"));

    // A document that cannot be written is reported, not answered with 0.
    std::string locked = dir / "locked";
    ASSERT_EQ(0, mkdir(locked.c_str(), 0500));
    ASSERT_EQ(0, files.AddImageFiletoMultiFile(pages[0].c_str()));
    EXPECT_EQ(MORVFILE_ERR_SETTINGS, files.CombineMultiFile((locked + "/doc.pdf").c_str()));
    EXPECT_EQ(MORVFILE_ERR_SETTINGS,
              files.ConvertImagetoImage(pages[0].c_str(), (locked + "/one.pdf").c_str()));
    chmod(locked.c_str(), 0700);
    EXPECT_TRUE(testfs::listDir(locked).empty());
}

TEST(PdfPaths, ListSavesStepwiseSaveAndNamedRawSave)
{
    ScratchDir dir;
    std::vector<std::string> pages = MakePages(dir, 3);
    CFileServer server;
    server.InitTempPath(dir / "tmp");
    server.SetResolution(200, 200);
    server.SetFormat("pdf");
    server.SetFilePath(dir / "out");
    server.SetNamePrefix("doc");
    server.SetNameSeparator("_");
    server.SetNameStrategy(3 << 1);
    server.SetNameDataHead("1", 2, 0);
    ASSERT_EQ(0, mkdir((dir / "out").c_str(), 0700));
    for (int i = 0; i < 3; ++i)
        server.AddFile(pages[i], i + 1, 0, 0);

    // One document from the whole list, the oldest unit on page 1.
    std::vector<_tagFile_Unit> out;
    ASSERT_EQ(0, server.Save(out));
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(dir / "out/doc_01.pdf", out[0].fileName);
    EXPECT_EQ(1, out[0].fileNo);
    ExpectPages(out[0].fileName, pages, dir);
    EXPECT_EQ(3, server.Count());
    ASSERT_EQ(0, server.SaveForce(out));
    ASSERT_EQ(2u, out.size());
    ExpectPages(out[1].fileName, pages, dir);

    // The stepwise save makes one one-page document per unit, oldest first.
    out.clear();
    ASSERT_EQ(0, server.Save(1, out, true));
    ASSERT_EQ(3u, out.size());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(out[i].fileName);
        ExpectPages(out[i].fileName, {pages[i]}, dir);
    }
    EXPECT_EQ(0, server.Count());

    // The named raw save: a pixel buffer as a one-page document.
    std::vector<uint8_t> grey = imagetest::Pattern(320, 240, 1, 320);
    std::string raw = server.Save(grey.data(), 320, 240, 320, 0x11);
    EXPECT_EQ(dir / "out/doc_06.pdf", raw);
    EXPECT_TRUE(pdftools::QpdfCheck(raw));
    std::vector<pdftools::PageSize> sizes = pdftools::PageSizes(raw);
    ASSERT_EQ(1u, sizes.size());
    EXPECT_NEAR(PdfPageWidth(320, 200), sizes[0].width, 0.002);
    EXPECT_TRUE(testfs::listDir(server.TempPath()).empty());
}
