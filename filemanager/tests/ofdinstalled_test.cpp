// OFD documents through the file manager's operations, with the installed
// bridge and kit.
#include "fileresultcode.h"
#include "imagetestutil.h"
#include "morvfilemanager.h"
#include "ofdreader.h"
#include "testfs.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// Saves a pattern of the given size as a JPEG at quality 90 and 7874 dots per metre (200 dpi), and
// answers the file's bytes or an empty string when saving fails, so later byte comparisons fail
// too.
std::string MakeJpegFile(const std::string& path, int width, int height, uint32_t seed)
{
    std::vector<uint8_t> rgb = imagetest::Pattern(width, height, 3, width * 3, seed);
    // copy() gives the image its own pixels, detached from rgb.
    QImage image = QImage(rgb.data(), width, height, width * 3, QImage::Format_RGB888).copy();
    image.setDotsPerMeterX(7874);
    image.setDotsPerMeterY(7874);
    if (!image.save(QString::fromStdString(path), "JPG", 90))
        return std::string();
    return testfs::readFile(path);
}

} // namespace

TEST(OfdThroughFileManager, ConvertImageToOfd)
{
    testfs::ScratchDir dir;
    const std::string jpeg = MakeJpegFile(dir / "photo.jpg", 200, 150, 1);
    MorvFileManager files;
    files.MorvFile_SetResolution(200, 200);
    // One JPEG in, a one-page OFD out; 0 means success.
    ASSERT_EQ(files.ConvertImagetoImage((dir / "photo.jpg").c_str(), (dir / "0001.ofd").c_str()), 0);
    EXPECT_EQ(testfs::listDir(dir.path()), (std::vector<std::string>{"0001.ofd", "photo.jpg"}));
    ofdtest::OfdDocument doc;
    ASSERT_EQ(ofdtest::ReadOfd(dir / "0001.ofd", doc), "");
    ASSERT_EQ(doc.pages.size(), 1u);
    // The page must hold the source JPEG byte for byte.
    EXPECT_TRUE(doc.pages[0].image == jpeg);

    // A source that is missing gives no document and says no page was read,
    // as the PDF writer does.
    EXPECT_EQ(files.ConvertImagetoImage((dir / "gone.jpg").c_str(), (dir / "0002.ofd").c_str()),
              MORVFILE_ERR_READ);
    // A failed read must leave no partial document behind.
    EXPECT_FALSE(testfs::exists(dir / "0002.ofd"));
}

TEST(OfdThroughFileManager, CombineInQueueOrder)
{
    testfs::ScratchDir dir;
    std::vector<std::string> jpegs;
    MorvFileManager files;
    for (int i = 0; i < 3; ++i) {
        const std::string path = dir / ("p" + std::to_string(i) + ".jpg");
        // Widths of 120, 130 and 140 and distinct seeds make every page different.
        jpegs.push_back(MakeJpegFile(path, 120 + 10 * i, 90, 10 + i));
        ASSERT_EQ(files.AddImageFiletoMultiFile(path.c_str()), 0);
    }
    ASSERT_EQ(files.CombineMultiFile((dir / "doc.ofd").c_str()), 0);
    ofdtest::OfdDocument doc;
    ASSERT_EQ(ofdtest::ReadOfd(dir / "doc.ofd", doc), "");
    ASSERT_EQ(doc.pages.size(), 3u);
    // Page i must be the ith queued file.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(doc.pages[i].image == jpegs[i]) << "page " << i;
    // Only the document joins the queued sources; nothing temporary stays beside them.
    EXPECT_EQ(testfs::listDir(dir.path()),
              (std::vector<std::string>{"doc.ofd", "p0.jpg", "p1.jpg", "p2.jpg"}));
}

// A list save with the format "ofd": one document of the whole list, its
// temporary PDF in the server's temporary folder and gone afterwards.
TEST(OfdThroughFileManager, ListSaveWritesOneDocument)
{
    // Output and temporary folders are kept apart, so leftovers in either one show.
    testfs::ScratchDir dir;
    testfs::ScratchDir temp;
    MorvFileManager files;
    files.MorvFile_InitTempPath(temp.path());
    files.MorvFile_SetFormat("ofd");
    files.MorvFile_SetFilePath(dir.path());
    std::vector<std::string> jpegs;
    for (int i = 0; i < 2; ++i) {
        const std::string path = temp / ("src" + std::to_string(i) + ".jpg");
        jpegs.push_back(MakeJpegFile(path, 100, 80 + i * 10, 20 + i));
        // Adds the sources as fileNo 1 and 2, both with subFileNo 0.
        ASSERT_EQ(files.MorvFile_AddFile(path, i + 1, 0, 0), 0);
    }
    std::vector<_tagFile_Unit> out;
    // SaveForce fills out with the units it wrote; the whole two-entry list must become one unit.
    ASSERT_EQ(files.MorvFile_SaveForce(out), 0);
    ASSERT_EQ(out.size(), 1u);
    ofdtest::OfdDocument doc;
    // out[0].fileName is the written document's path.
    ASSERT_EQ(ofdtest::ReadOfd(out[0].fileName, doc), "");
    ASSERT_EQ(doc.pages.size(), 2u);
    EXPECT_TRUE(doc.pages[0].image == jpegs[0]);
    EXPECT_TRUE(doc.pages[1].image == jpegs[1]);
    // No temporary PDF may remain in the MorvFile folder under the temporary path.
    for (const std::string& name : testfs::listDir(temp / "MorvFile"))
        EXPECT_EQ(name.find(".pdf"), std::string::npos) << name;
}
