/*
 * Exercises the JPEG and BMP writers and the base CWriter through their return codes and the files
 * they write. Setters store values, then SaveImage or SetFile writes a real file into a
 * ScratchDir, and jpegprobe reads that file back to check quality and density. SetFilePath must
 * succeed before a write can happen. A refused setter leaves the earlier value in place. The
 * format table is checked against CreateWriter by exact, case-sensitive text. The root-only cases
 * switch to the nobody user to check how folder permission classes decide a path.
 */
#include "cbmpwriter.h"
#include "cjpgwriter.h"
#include "fileresultcode.h"
#include "imagetestutil.h"
#include "jpegprobe.h"
#include "testfs.h"
#include "writerformats.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using testfs::ScratchDir;

namespace {

// The base writer's own behaviour, reachable through a plain subclass.
class PlainWriter : public CWriter
{
};

} // namespace

// A JPEG writer takes single files only. Its list starts empty, so GetFile with a real unit
// answers ERR_LIST, and a null unit answers ERR_ARGUMENT. A refused SetFiles leaves the count at
// 0. The writer's own SetFormat accepts "JPG", while the format table further down only matches
// exact lower-case text.
TEST(Writer, FreshJpgWriterTakesNoList)
{
    CJPGWriter writer;
    _tagFile_Unit unit;
    EXPECT_EQ(0, writer.Count());
    EXPECT_EQ(MORVFILE_ERR_LIST, writer.GetFile(&unit));
    EXPECT_EQ(MORVFILE_ERR_ARGUMENT, writer.GetFile(nullptr));
    EXPECT_EQ(MORVFILE_ERR_SINGLE_FILES, writer.SetFiles({_tagFile_Unit{"/x.jpg", 1, 0, 0}}));
    EXPECT_EQ(0, writer.Count());
    EXPECT_EQ(0, writer.SetFormat("JPG"));
    EXPECT_EQ(MORVFILE_ERR_NO_WRITER, writer.SetFormat("bmp"));
    CBMPWriter bmp;
    EXPECT_EQ(0, bmp.SetFormat("bmp"));
    EXPECT_EQ(MORVFILE_ERR_NO_WRITER, bmp.SetFormat("jpg"));
}

// SetFiles answers with the size of the list it was given (2, then 1), not with the running total.
// Entries pile up across calls, because ClearFiles reports all 3 removed. GetFile hands back "c",
// the entry from the latest call.
TEST(Writer, BaseListKeepsOrderAndCounts)
{
    PlainWriter writer;
    EXPECT_EQ(2, writer.SetFiles({_tagFile_Unit{"a", 1, 0, 0}, _tagFile_Unit{"b", 2, 0, 0}}));
    EXPECT_EQ(1, writer.SetFiles({_tagFile_Unit{"c", 3, 0, 0}}));
    _tagFile_Unit first;
    ASSERT_EQ(0, writer.GetFile(&first));
    EXPECT_EQ("c", first.fileName);
    EXPECT_EQ(3, writer.ClearFiles());
    EXPECT_EQ(0, writer.Count());
}

TEST(Writer, SettersRefuseAndKeepEarlierValues)
{
    ScratchDir dir;
    // 8 pixels of 3 bytes each give a row stride of 8 * 3 = 24.
    std::vector<uint8_t> pixels = imagetest::Pattern(8, 8, 3, 24);
    CJPGWriter writer;
    // Compression 0, a negative resolution or paper size, and an empty temp path are all refused
    // with ERR_ARGUMENT. A fractional paper size is taken.
    EXPECT_EQ(MORVFILE_ERR_ARGUMENT, writer.SetCompression(0));
    EXPECT_EQ(MORVFILE_ERR_ARGUMENT, writer.SetResolution(-1, 200));
    EXPECT_EQ(MORVFILE_ERR_ARGUMENT, writer.SetPaperSize(-1, 5));
    EXPECT_EQ(0, writer.SetPaperSize(210.9f, 297.5f));
    EXPECT_EQ(MORVFILE_ERR_ARGUMENT, writer.SetTempPath(""));
    ASSERT_EQ(0, writer.SetFilePath(dir / "kept.jpg"));
    // Quality 100 and 200 x 200 dpi survive the refused values.
    ASSERT_EQ(0, writer.SaveImage(pixels.data(), 8, 8, 24, 0x31));
    std::string jpeg = testfs::readFile(dir / "kept.jpg");
    EXPECT_EQ(100, jpegprobe::QualityOf(jpeg));
    EXPECT_EQ(200, jpegprobe::DensityOf(jpeg).x);
    EXPECT_EQ(200, jpegprobe::DensityOf(jpeg).y);
    // In the JFIF density field, unit 1 means dots per inch, so the 200 x 200 value is dpi.
    EXPECT_EQ(1, jpegprobe::DensityOf(jpeg).units);
    // Resolution 0 is taken, then refused by the write.
    EXPECT_EQ(0, writer.SetResolution(0, 0));
    EXPECT_EQ(MORVFILE_ERR_SETTINGS, writer.SaveImage(pixels.data(), 8, 8, 24, 0x31));
}

TEST(Writer, OutputPathRules)
{
    ScratchDir dir;
    // With umask 022, a folder created with mode 0777 ends up as 0777 & ~022 = 0755. The old mask
    // is put back at the end of the test.
    mode_t old = umask(022);
    struct Case
    {
        const char* name;
        std::string path;
        int expected;
    };
    // A relative name and a dotted folder with no extension are unusable paths. A file directly
    // under root fails on its folder. A .bmp name has no writer in a JPEG writer. Upper-case
    // ".JPG" passes here, unlike in the facade.
    const Case cases[] = {
        {"no folder", "out.jpg", MORVFILE_ERR_PATH_UNUSABLE},
        {"hidden, no folder", ".out.jpg", MORVFILE_ERR_PATH_UNUSABLE},
        {"empty", "", MORVFILE_ERR_ARGUMENT},
        {"directly under root", "/x.jpg", MORVFILE_ERR_FOLDER},
        {"dot in folder", dir / "dir.d/photo", MORVFILE_ERR_PATH_UNUSABLE},
        {"other format", dir / "a.bmp", MORVFILE_ERR_NO_WRITER},
        {"upper case", dir / "a.JPG", 0},
        {"nested new folders", dir / "new/sub/a.jpg", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CJPGWriter writer;
        EXPECT_EQ(c.expected, writer.SetFilePath(c.path));
    }
    // The relative "out.jpg" case created nothing in the working directory.
    EXPECT_FALSE(testfs::exists("out.jpg"));
    // Folders made on the way follow the umask: not world-writable.
    EXPECT_EQ(0755, testfs::modeOf(dir / "new"));
    EXPECT_EQ(0755, testfs::modeOf(dir / "new/sub"));
    umask(old);
}

TEST(Writer, FolderPermissionClassesAsUnprivilegedUser)
{
    // Root is needed to chown the folders and to run the check as nobody. Without root, the test
    // is skipped rather than failed.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to switch to an unprivileged user";
    ScratchDir dir;
    struct Case
    {
        const char* name;
        uid_t owner;
        gid_t group;
        mode_t mode;
        int expected;
    };
    // Owner read-only 0500 gives an unusable path, and owner write-only 0200 gives a folder error.
    // Write access through the group class is enough. Others without write permission are
    // unusable.
    const Case cases[] = {
        {"own, read-only", testfs::kNobody, testfs::kNobody, 0500, MORVFILE_ERR_PATH_UNUSABLE},
        {"own, write-only", testfs::kNobody, testfs::kNobody, 0200, MORVFILE_ERR_FOLDER},
        {"group class", 0, testfs::kNobody, 0070, 0},
        {"others, no write", 0, 0, 0755, MORVFILE_ERR_PATH_UNUSABLE},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder (f0, f1, ...), so one case's owner and mode cannot affect
        // the next.
        std::string folder = dir / ("f" + std::to_string(i++));
        ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
        ASSERT_EQ(0, chown(folder.c_str(), c.owner, c.group));
        ASSERT_EQ(0, chmod(folder.c_str(), c.mode));
        int rc = testfs::asNobody([&] {
            CJPGWriter writer;
            return writer.SetFilePath(folder + "/a.jpg");
        });
        EXPECT_EQ(c.expected, rc);
    }
}

TEST(Writer, ConvertsPngWithQualityAndDensity)
{
    ScratchDir dir;
    ASSERT_TRUE(imagetest::SavePng(dir / "in.png", 12, 9, Qt::blue));
    CJPGWriter writer;
    ASSERT_EQ(0, writer.SetFilePath(dir / "out.jpg"));
    // SetFile converts the PNG straight into out.jpg. The count stays 0 afterwards, so nothing was
    // queued.
    ASSERT_EQ(0, writer.SetFile(_tagFile_Unit{dir / "in.png", 7, 0, 7}));
    std::string jpeg = testfs::readFile(dir / "out.jpg");
    EXPECT_EQ(100, jpegprobe::QualityOf(jpeg));
    EXPECT_EQ(200, jpegprobe::DensityOf(jpeg).x);
    EXPECT_EQ(0, writer.Count());
    // Without a path the helper refuses its settings; an unreadable source first.
    CBMPWriter noPath;
    EXPECT_EQ(MORVFILE_ERR_SETTINGS, noPath.SetFile(_tagFile_Unit{dir / "in.png", 0, 0, 0}));
    EXPECT_EQ(MORVFILE_ERR_READ, noPath.SetFile(_tagFile_Unit{dir / "none.png", 0, 0, 0}));
}

TEST(WriterFormats, RowsSelectWritersByExactText)
{
    // Each row's writer owns its format text and takes a list only when the row says so.
    struct Case
    {
        const char* format;
        bool found;
    };
    const Case cases[] = {{"jpg", true},  {"bmp", true},   {"JPG", false},
                          {"Bmp", false}, {"tiff", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // The table lookup and CreateWriter must agree row by row. "JPG", "Bmp", "tiff" and the
        // empty text find neither.
        const WriterFormat* row = FindWriterFormat(c.format);
        std::unique_ptr<CWriter> writer = CreateWriter(c.format);
        ASSERT_EQ(c.found, row != nullptr);
        ASSERT_EQ(c.found, writer != nullptr);
        if (!row)
            continue;
        EXPECT_EQ(0, writer->SetFormat(row->format));
        EXPECT_EQ(MORVFILE_ERR_NO_WRITER,
                  writer->SetFormat(std::string(row->format) == "jpg" ? "bmp" : "jpg"));
        ScratchDir dir;
        EXPECT_EQ(0, writer->SetFilePath(dir / (std::string("out.") + row->extension)));
        int listResult = writer->SetFiles({_tagFile_Unit{"/x.jpg", 1, 0, 0}});
        // A row whose takesFileList is true gets the list size 1 back. Every other row answers
        // ERR_SINGLE_FILES.
        EXPECT_EQ(row->takesFileList ? 1 : MORVFILE_ERR_SINGLE_FILES, listResult);
    }
}
