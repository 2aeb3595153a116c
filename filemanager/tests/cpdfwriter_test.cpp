/*
 * Checks CPDFWriter end to end. Each test builds input images in a scratch folder, hands them to
 * the writer as _tagFile_Unit lists and saves. It then inspects the result with the pdftools
 * checks rather than with the writer's own code. Pages come out in the reverse of the list order,
 * and each page's size is compared with PdfPageWidth and PdfPageHeight at its input's resolution.
 * Failure cases check the result code, the text printed on stdout and the unit RefusedPage
 * reports, and that a failed save leaves no new file and keeps an earlier one at the same path.
 */
#include "cpdfwriter.h"
#include "cqthelper.h"
#include "fileresultcode.h"
#include "hostilepages.h"
#include "morvhpdf.h"
#include "pagesource.h"
#include "pdftestutil.h"
#include "pdftools.h"
#include "testfs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using testfs::ScratchDir;

namespace {

// One input of a document: what is at the path.
enum class Kind
{
    Jpeg,     // a JPEG of the given size and resolution
    Png,      // a PNG, embedded from its pixels
    BmpAsJpg, // a BMP under a .jpg name
    Missing,  // nothing
    Garbage,  // a file that is no image
    PngDpm,   // a PNG whose pHYs gives dpi dots per metre
    Hostile,  // a page from outside (hostile::Page)
    Frame,    // a camera frame without Huffman tables (hostile::Page)
};

// dpi 0 means the page is expected at DefaultImageDpi(); page matters only for the Hostile and
// Frame kinds.
struct Input
{
    Kind kind;
    int width = 0;
    int height = 0;
    int dpi = 0;
    hostile::Page page = hostile::Page::Fifo;
};

struct Made
{
    std::string path;
    Input input;
};

Made MakeInput(const ScratchDir& dir, const Input& in, int index)
{
    std::string base = dir / ("in" + std::to_string(index));
    // Only the two PNG kinds get a .png name, so Missing, Garbage, BMP and hostile inputs all sit
    // under a .jpg name.
    Made made{base + (in.kind == Kind::Png || in.kind == Kind::PngDpm ? ".png" : ".jpg"), in};
    // Inputs without a width get a null QImage, which no branch below saves.
    QImage picture = in.width > 0 ? pdftest::Picture(in.width, in.height, index + 1) : QImage();
    switch (in.kind) {
    case Kind::Jpeg:
        EXPECT_TRUE(pdftest::SaveAs(picture, made.path, "JPG", in.dpi));
        break;
    case Kind::Png:
        EXPECT_TRUE(pdftest::SaveAs(picture, made.path, "PNG", in.dpi));
        break;
    case Kind::BmpAsJpg:
        EXPECT_TRUE(pdftest::SaveAs(picture, made.path, "BMP", in.dpi));
        break;
    case Kind::Missing:
        break;
    case Kind::Garbage:
        EXPECT_TRUE(testfs::writeFile(made.path, "this is not an image\n"));
        break;
    case Kind::PngDpm:
        picture.setDotsPerMeterX(in.dpi);
        picture.setDotsPerMeterY(in.dpi);
        EXPECT_TRUE(picture.save(QString::fromStdString(made.path), "PNG"));
        // Too few dots per metre for one dot per inch: the page takes the default.
        made.input.dpi = 0;
        break;
    case Kind::Hostile:
    case Kind::Frame:
        EXPECT_TRUE(hostile::Make(in.page, made.path));
        break;
    }
    return made;
}

// Checks a produced document with tools that are not ours: it passes qpdf's
// check, has one page per expected input in that order, each page sized from
// its input, JPEG pages carry the input file byte for byte and other pages
// its exact pixels.
void ExpectDocument(const std::string& pdf, const std::vector<Made>& pages, const ScratchDir& dir)
{
    EXPECT_TRUE(pdftools::QpdfCheck(pdf));
    std::vector<pdftools::PageSize> sizes = pdftools::PageSizes(pdf);
    // Pages and extracted images are matched by position, so both counts must equal the expected
    // pages before the loop indexes them.
    ASSERT_EQ(pages.size(), sizes.size());
    std::vector<std::string> images = pdftools::ExtractImages(pdf, dir.path());
    ASSERT_EQ(pages.size(), images.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1) + " from " + pages[i].path);
        const Input& in = pages[i].input;
        int dpi = in.dpi > 0 ? in.dpi : DefaultImageDpi();
        EXPECT_NEAR(PdfPageWidth(in.width, dpi), sizes[i].width, 0.002);
        EXPECT_NEAR(PdfPageHeight(in.height, dpi), sizes[i].height, 0.002);
        if (in.kind == Kind::Jpeg) {
            // The JPEG file must equal the extracted stream byte for byte, so the writer has to
            // embed the JPEG unchanged.
            EXPECT_EQ(testfs::readFile(pages[i].path), testfs::readFile(images[i]));
        } else if (in.kind == Kind::Frame) {
            // A frame is not compared byte for byte; hostile::ExpectFrameWithTables judges the
            // extracted stream against the source frame.
            hostile::ExpectFrameWithTables(testfs::readFile(pages[i].path), testfs::readFile(images[i]));
        } else {
            QImage source(QString::fromStdString(pages[i].path));
            QImage extracted(QString::fromStdString(images[i]));
            ASSERT_EQ(source.size(), extracted.size());
            // Both sides go to RGB888, so the comparison is by colour only.
            EXPECT_EQ(source.convertToFormat(QImage::Format_RGB888),
                      extracted.convertToFormat(QImage::Format_RGB888));
        }
    }
}

} // namespace

// Exact float equality, so any change that moves a single-precision rounding in either computation
// shows here.
TEST(PdfPageSize, SinglePrecisionSteps)
{
    // 1600 x 1200 pixels at 200 dpi.
    EXPECT_EQ(581.53888f, PdfPageWidth(1600, 200));
    EXPECT_EQ(434.92892f, PdfPageHeight(1200, 200));
}

TEST(PdfWriter, Documents)
{
    struct Case
    {
        const char* name;
        std::vector<Input> list; // the writer's list, head first
        std::vector<int> pages;  // indexes into list, in page order
        int expected;
        std::vector<std::string> lines; // printed, with {i} for the path of list[i]
        int refused = -1;               // index into list of the page reported as refused
    };
    using hostile::Page;
    // pages lists list indexes in page order: two units give {1, 0}, because the list's last unit
    // becomes page 1.
    const Case cases[] = {
        {"two resolutions", {{Kind::Jpeg, 1600, 1200, 300}, {Kind::Jpeg, 1600, 1200, 200}}, {1, 0}, 0, {}},
        {"SetFiles A, B, C gives pages C, B, A",
         {{Kind::Jpeg, 100, 80, 200}, {Kind::Jpeg, 120, 80, 200}, {Kind::Jpeg, 140, 80, 200}},
         {2, 1, 0},
         0,
         {}},
        {"missing pages are skipped",
         {{Kind::Jpeg, 100, 80, 200}, {Kind::Missing}, {Kind::Jpeg, 90, 70, 150}},
         {2, 0},
         0,
         {"file had been deleted : path:{1}"}},
        // A page that is there but cannot go in fails the document, and the
        // writer says which it was (page 2 here: the list's middle unit).
        {"an unreadable page among others",
         {{Kind::Jpeg, 100, 80, 200}, {Kind::Garbage}, {Kind::Jpeg, 90, 70, 150}},
         {},
         MORVFILE_ERR_READ,
         {"file cannot be read : path:{1}"},
         1},
        {"a FIFO page",
         {{Kind::Jpeg, 100, 80, 200}, {Kind::Hostile, 0, 0, 0, Page::Fifo}},
         {},
         MORVFILE_ERR_READ,
         {},
         1},
        {"a cut JPEG among others",
         {{Kind::Jpeg, 100, 80, 200}, {Kind::Hostile, 0, 0, 0, Page::CutJpeg}, {Kind::Jpeg, 90, 70, 150}},
         {},
         MORVFILE_ERR_READ,
         {},
         1},
        {"a camera frame without its end marker",
         {{Kind::Hostile, 0, 0, 0, Page::NoEndMarker}},
         {},
         MORVFILE_ERR_READ,
         {},
         0},
        {"a 12-bit JPEG", {{Kind::Hostile, 0, 0, 0, Page::TwelveBit}}, {}, MORVFILE_ERR_READ, {}, 0},
        {"camera frames without Huffman tables",
         {{Kind::Frame, 1280, 720, 0, Page::FrameWithoutTables},
          {Kind::Frame, 160, 120, 0, Page::FrameWithRestarts}},
         {1, 0},
         0,
         {}},
        {"a PNG of 10 dots per metre", {{Kind::PngDpm, 64, 48, 10}}, {0}, 0, {}},
        {"a PNG among JPEGs",
         {{Kind::Jpeg, 100, 80, 200}, {Kind::Png, 64, 48, 72}, {Kind::Jpeg, 90, 70, 300}},
         {2, 1, 0},
         0,
         {}},
        {"a BMP under a JPEG name",
         {{Kind::BmpAsJpg, 50, 40, 96}, {Kind::Jpeg, 100, 80, 200}},
         {1, 0},
         0,
         {}},
        {"no page readable", {{Kind::Missing}, {Kind::Garbage}}, {}, MORVFILE_ERR_READ, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::vector<Made> made;
        std::list<_tagFile_Unit> units;
        for (size_t i = 0; i < c.list.size(); ++i) {
            made.push_back(MakeInput(dir, c.list[i], (int)i));
            units.push_back(_tagFile_Unit{made.back().path, (int)i, 0, 0});
        }
        std::string pdf = dir / "doc.pdf";
        CPDFWriter writer;
        ASSERT_EQ(0, writer.SetFilePath(pdf));
        // SetFiles answers the count it took, including units whose files are missing or
        // unreadable.
        EXPECT_EQ((int)units.size(), writer.SetFiles(units));
        // The writer prints its messages to stdout; fflush runs before the capture is read, so
        // buffered text is not lost.
        testing::internal::CaptureStdout();
        int result = writer.Save();
        fflush(stdout);
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.expected, result);
        for (std::string line : c.lines) {
            size_t brace = line.find('{');
            // Only one digit after the brace is read, so {i} serves list indexes 0 to 9.
            line = line.substr(0, brace) + made[line[brace + 1] - '0'].path;
            EXPECT_NE(std::string::npos, printed.find(line + "\n")) << line;
        }
        EXPECT_EQ(result == 0, testfs::exists(pdf));
        _tagFile_Unit refused;
        int pageNumber = 0;
        EXPECT_EQ(c.refused >= 0, writer.RefusedPage(&refused, &pageNumber));
        if (c.refused >= 0) {
            EXPECT_EQ(made[c.refused].path, refused.fileName);
            // Pages count from the end of the list: with three units, index 1 is page 3 - 1 = 2,
            // and a lone unit at index 0 is page 1.
            EXPECT_EQ((int)c.list.size() - c.refused, pageNumber);
        }
        if (result != 0)
            continue;
        std::vector<Made> pages;
        for (int i : c.pages)
            pages.push_back(made[i]);
        ExpectDocument(pdf, pages, dir);
    }
}

TEST(PdfWriter, ResolutionNotRecordedOrZero)
{
    // A JPEG without JFIF density, and one whose density is 0, are sized at the
    // resolution the image helper reads from a JPEG that records none.
    ScratchDir dir;
    ASSERT_TRUE(pdftest::Jpeg(dir / "base.jpg", 160, 120, 200));
    std::string base = testfs::readFile(dir / "base.jpg");
    // WithDensity rewrites the JFIF density of the same JPEG: unit 1 with 0 by 0, and unit 0 with
    // 1 by 1, an aspect ratio without a resolution.
    ASSERT_TRUE(testfs::writeFile(dir / "zero.jpg", pdftest::WithDensity(base, 1, 0, 0)));
    ASSERT_TRUE(testfs::writeFile(dir / "none.jpg", pdftest::WithDensity(base, 0, 1, 1)));
    _tag_image_info info;
    CQtHelper helper;
    // The helper reports DefaultImageDpi() for the file without density, and the writer must size
    // both pages at that resolution.
    ASSERT_EQ(0, helper.GetImageInfo(dir / "none.jpg", &info));
    EXPECT_EQ(DefaultImageDpi(), info.xDpi);
    CPDFWriter writer;
    ASSERT_EQ(0, writer.SetFilePath(dir / "doc.pdf"));
    // Listed zero then none, so none.jpg becomes page 1.
    writer.SetFiles({_tagFile_Unit{dir / "zero.jpg", 2, 0, 0}, _tagFile_Unit{dir / "none.jpg", 1, 0, 0}});
    ASSERT_EQ(0, writer.Save());
    Input in{Kind::Jpeg, 160, 120, DefaultImageDpi()};
    ExpectDocument(dir / "doc.pdf", {{dir / "none.jpg", in}, {dir / "zero.jpg", in}}, dir);
}

TEST(PdfWriter, PageSizeAndResolutionFromTheHeaderAsTheImageHelperReadsThem)
{
    ScratchDir dir;
    ASSERT_TRUE(pdftest::Jpeg(dir / "base.jpg", 321, 123, 200));
    std::string base = testfs::readFile(dir / "base.jpg");
    struct Case
    {
        const char* name;
        int unit, x, y;
    };
    // For each density form, ReadPageFile must report the same size and resolution as
    // GetImageInfo, whatever value that is.
    const Case cases[] = {
        {"dots per inch", 1, 300, 150}, {"dots per cm", 2, 80, 47}, {"aspect only", 0, 1, 2},
        {"one dpi", 1, 1, 1},           {"zero", 1, 0, 0},          {"largest", 1, 65535, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir / "probe.jpg";
        ASSERT_TRUE(testfs::writeFile(path, pdftest::WithDensity(base, c.unit, c.x, c.y)));
        _tag_image_info info;
        CQtHelper helper;
        ASSERT_EQ(0, helper.GetImageInfo(path, &info));
        PageSource page;
        ASSERT_EQ(0, ReadPageFile(path, &page));
        EXPECT_TRUE(page.jpeg);
        EXPECT_EQ(info.width, page.width);
        EXPECT_EQ(info.height, page.height);
        EXPECT_EQ(info.xDpi, page.xDpi);
        EXPECT_EQ(info.yDpi, page.yDpi);
    }
    // A JPEG cut right after its header is no page, though its header gives a size.
    size_t scan = base.find("\xFF\xDA");
    ASSERT_NE(std::string::npos, scan);
    ASSERT_TRUE(testfs::writeFile(dir / "cut.jpg", base.substr(0, scan + 20)));
    PageSource cut;
    EXPECT_EQ(MORVFILE_ERR_READ, ReadPageFile(dir / "cut.jpg", &cut));
}

TEST(PdfWriter, EmptyListAndSingleFiles)
{
    ScratchDir dir;
    CPDFWriter writer;
    ASSERT_EQ(0, writer.SetFilePath(dir / "doc.pdf"));
    // An empty list is refused before anything is written.
    EXPECT_EQ(MORVFILE_ERR_LIST, writer.Save());
    EXPECT_FALSE(testfs::exists(dir / "doc.pdf"));
    // With OCR on, a second argument of 0 is refused and 9 is accepted.
    EXPECT_EQ(MORVFILE_ERR_ARGUMENT, writer.SetOCR(true, 0));
    EXPECT_EQ(0, writer.SetOCR(true, 9));
    // A .jpg output path is refused with MORVFILE_ERR_NO_WRITER, and the earlier .pdf path stays
    // set for SetFile below.
    EXPECT_EQ(MORVFILE_ERR_NO_WRITER, writer.SetFilePath(dir / "doc.jpg"));
    EXPECT_EQ(0, writer.SetFormat("PDF"));
    // SetFile makes a one-page document of the unit and keeps it as its list.
    ASSERT_TRUE(pdftest::Jpeg(dir / "a.jpg", 200, 100, 200));
    EXPECT_EQ(0, writer.SetFile(_tagFile_Unit{dir / "a.jpg", 7, 0, 7}));
    _tagFile_Unit unit;
    ASSERT_EQ(0, writer.GetFile(&unit));
    EXPECT_EQ(dir / "a.jpg", unit.fileName);
    EXPECT_EQ(7, unit.fileNo);
    EXPECT_EQ(7, unit.originFileNo);
    EXPECT_EQ(1, writer.Count());
    ExpectDocument(dir / "doc.pdf", {{dir / "a.jpg", {Kind::Jpeg, 200, 100, 200}}}, dir);
}

TEST(PdfWriter, PixelBufferBecomesAOnePageDocument)
{
    ScratchDir dir;
    std::string temp = dir / "temp/";
    CPDFWriter writer;
    writer.SetTempPath(temp);
    writer.SetResolution(300, 300);
    ASSERT_EQ(0, writer.SetFilePath(dir / "raw.pdf"));
    std::vector<uint8_t> grey(640 * 480, 0x80);
    // 0x21 is refused before any output: no PDF, and nothing left in the temp folder.
    EXPECT_EQ(MORVFILE_ERR_IMAGE, writer.SaveImage(grey.data(), 640, 480, 640, 0x21));
    EXPECT_FALSE(testfs::exists(dir / "raw.pdf"));
    EXPECT_TRUE(testfs::listDir(temp).empty());
    // A grey buffer with stride equal to width is accepted; the page is sized at the 300 dpi set
    // by SetResolution and carries a JPEG image.
    ASSERT_EQ(0, writer.SaveImage(grey.data(), 640, 480, 640, 0x11));
    EXPECT_TRUE(testfs::listDir(temp).empty()) << "the temporary JPEG is removed";
    EXPECT_TRUE(pdftools::QpdfCheck(dir / "raw.pdf"));
    std::vector<pdftools::PageSize> sizes = pdftools::PageSizes(dir / "raw.pdf");
    ASSERT_EQ(1u, sizes.size());
    EXPECT_NEAR(PdfPageWidth(640, 300), sizes[0].width, 0.002);
    EXPECT_NEAR(PdfPageHeight(480, 300), sizes[0].height, 0.002);
    std::vector<pdftools::ImageRow> images = pdftools::Images(dir / "raw.pdf");
    ASSERT_EQ(1u, images.size());
    EXPECT_EQ("jpeg", images[0].encoding);
}

TEST(PdfWriter, FailedWritesLeaveNothingAndKeepAnEarlierFile)
{
    ScratchDir dir;
    ASSERT_TRUE(pdftest::Jpeg(dir / "a.jpg", 400, 300, 200));
    struct Case
    {
        const char* name;
        std::string folder;
        mode_t mode;
        int pathResult;
        int expected;
    };
    const Case cases[] = {
        // The folder refuses writing: no output path is taken.
        {"read-only folder", dir / "ro", 0500, MORVFILE_ERR_PATH_UNUSABLE, MORVFILE_ERR_SETTINGS},
        // The document is written, but cannot take the place of a folder.
        {"a folder at the path", dir / "dirpath", 0700, 0, MORVFILE_ERR_WRITE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // When pathResult is 0, a folder is made at the document's path; otherwise an earlier
        // document is written there. The folder's mode is then set.
        ASSERT_EQ(0, mkdir(c.folder.c_str(), 0700));
        std::string pdf = c.folder + "/doc.pdf";
        if (c.pathResult == 0)
            ASSERT_EQ(0, mkdir(pdf.c_str(), 0700));
        else
            ASSERT_TRUE(testfs::writeFile(pdf, "earlier"));
        ASSERT_EQ(0, chmod(c.folder.c_str(), c.mode));
        CPDFWriter writer;
        // The read-only folder is refused here already, and Save then finds no output path and
        // answers MORVFILE_ERR_SETTINGS.
        EXPECT_EQ(c.pathResult, writer.SetFilePath(pdf));
        writer.SetFiles({_tagFile_Unit{dir / "a.jpg", 1, 0, 0}});
        EXPECT_EQ(c.expected, writer.Save());
        // Write access is given back so the folder can be listed and changed again.
        chmod(c.folder.c_str(), 0700);
        EXPECT_EQ(1u, testfs::listDir(c.folder).size()) << "nothing beside what was there";
        if (c.pathResult != 0) {
            EXPECT_EQ("earlier", testfs::readFile(pdf));
        }
    }
    // No output path at all.
    CPDFWriter none;
    none.SetFiles({_tagFile_Unit{dir / "a.jpg", 1, 0, 0}});
    EXPECT_EQ(MORVFILE_ERR_SETTINGS, none.Save());
}

TEST(PdfWriter, WriteCutShortByTheFileSizeLimit)
{
    ScratchDir dir;
    std::list<_tagFile_Unit> units;
    for (int i = 0; i < 4; ++i) {
        std::string page = dir / ("p" + std::to_string(i) + ".jpg");
        ASSERT_TRUE(pdftest::Jpeg(page, 800, 600, 200, i));
        units.push_back(_tagFile_Unit{page, i, 0, 0});
    }
    std::string folder = dir / "out";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    std::string pdf = folder + "/doc.pdf";
    ASSERT_TRUE(testfs::writeFile(pdf, "an earlier document"));
    // The 20000-byte limit is set inside the lambda run by testfs::inChild; the unlimited write at
    // the end must still succeed. If setrlimit fails, the lambda returns 99 without writing.
    int result = testfs::inChild([&] {
        // The write meets EFBIG instead of the signal.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {20000, 20000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 99;
        CPDFWriter writer;
        writer.SetFilePath(pdf);
        writer.SetFiles(units);
        return writer.Save();
    });
    EXPECT_EQ(MORVFILE_ERR_WRITE, result);
    // The cut write leaves the earlier document whole and no other entry in the folder.
    EXPECT_EQ("an earlier document", testfs::readFile(pdf));
    EXPECT_EQ(std::vector<std::string>{"doc.pdf"}, testfs::listDir(folder));
    // Without the limit the same list is written.
    CPDFWriter writer;
    ASSERT_EQ(0, writer.SetFilePath(pdf));
    writer.SetFiles(units);
    EXPECT_EQ(0, writer.Save());
    EXPECT_TRUE(pdftools::QpdfCheck(pdf));
    EXPECT_EQ(4u, pdftools::PageSizes(pdf).size());
}
