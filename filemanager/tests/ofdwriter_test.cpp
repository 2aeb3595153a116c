// The OFD writer with the test bridges: the real one (the real kit of the
// build tree) and those over stand-in kits.
#include "cofdwriter.h"
#include "cwriter.h"
#include "fileresultcode.h"
#include "hostilepages.h"
#include "imagetestutil.h"
#include "ofdreader.h"
#include "testbridgepath.h"
#include "testfs.h"
#include "writerformats.h"

#include <gtest/gtest.h>

#include <QImage>

#include <climits>
#include <csignal>
#include <sys/resource.h>

namespace {

// Gives the tests the writer's temporary PDF name.
class ProbeWriter : public COfdWriter
{
public:
    const std::string& TempPdf() const { return m_tempFilePath; }
};

// A JPEG file of a pattern at the given resolution; answers its bytes.
std::string MakeJpegFile(const std::string& path, int width, int height, int dpi, uint32_t seed)
{
    std::vector<uint8_t> rgb = imagetest::Pattern(width, height, 3, width * 3, seed);
    QImage image(rgb.data(), width, height, width * 3, QImage::Format_RGB888);
    QImage copy = image.copy();
    copy.setDotsPerMeterX(qRound(dpi / 0.0254));
    copy.setDotsPerMeterY(qRound(dpi / 0.0254));
    if (!copy.save(QString::fromStdString(path), "JPG", 90))
        return std::string();
    return testfs::readFile(path);
}

_tagFile_Unit Unit(const std::string& path)
{
    return _tagFile_Unit{path, 0, 0, 0};
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A writer set up as the file server sets it for a document in folder.
void Configure(COfdWriter& writer, const testfs::ScratchDir& dir, const std::string& output)
{
    writer.SetCompression(100);
    writer.SetTempPath(dir.path() + "/");
    writer.SetFormat("ofd");
    writer.SetResolution(200, 200);
    writer.SetDescription("");
    ASSERT_EQ(writer.SetFilePath(dir / output), 0);
}

} // namespace

TEST(OfdWriter, TemporaryPdfNames)
{
    testfs::ScratchDir dir;
    const struct
    {
        const char* output;
        const char* temp;
    } cases[] = {
        {"0001.ofd", ".0001.pdf"}, {"..x.ofd", ".x.pdf"}, {".ofd", ".default.pdf"},
        {"a.b.ofd", ".a.b.pdf"},   {"A.OFD", ".A.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        ProbeWriter writer;
        ASSERT_EQ(writer.SetTempPath(dir.path() + "/"), 0);
        EXPECT_EQ(writer.SetFilePath(dir / c.output), 0);
        EXPECT_EQ(writer.TempPdf(), dir / c.temp);
    }
}

TEST(OfdWriter, OutputPathRefusals)
{
    testfs::ScratchDir dir;
    ASSERT_TRUE(testfs::writeFile(dir / "plain", "x"));
    const struct
    {
        const char* name;
        std::string temp;
        std::string output;
        int result;
    } cases[] = {
        {"PDF output", dir.path() + "/", dir / "0001.pdf", MORVFILE_ERR_NO_WRITER},
        {"no extension", dir.path() + "/", dir / "0001", MORVFILE_ERR_PATH_UNUSABLE},
        {"temp folder cannot be made", dir / "plain/sub/", dir / "0001.ofd", MORVFILE_ERR_FOLDER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeWriter writer;
        ASSERT_EQ(writer.SetTempPath(c.temp), 0);
        EXPECT_EQ(writer.SetFilePath(c.output), c.result);
        EXPECT_EQ(writer.TempPdf(), "");
    }
    ProbeWriter made;
    ASSERT_EQ(made.SetTempPath(dir / "new/deeper/"), 0);
    EXPECT_EQ(made.SetFilePath(dir / "0002.ofd"), 0);
    EXPECT_EQ(made.TempPdf(), dir / "new/deeper/.0002.pdf");
}

TEST(OfdWriter, SettersRefuseBadValues)
{
    COfdWriter writer;
    EXPECT_EQ(writer.SetTempPath(""), MORVFILE_ERR_ARGUMENT);
    EXPECT_EQ(writer.SetCompression(0), MORVFILE_ERR_ARGUMENT);
    EXPECT_EQ(writer.SetFormat("OFD"), 0);
    EXPECT_EQ(writer.SetFormat("pdf"), MORVFILE_ERR_NO_WRITER);
    EXPECT_EQ(writer.SetResolution(-1, 200), MORVFILE_ERR_ARGUMENT);
    EXPECT_EQ(writer.SetPaperSize(-1, 0), MORVFILE_ERR_ARGUMENT);
    EXPECT_EQ(writer.SetOCR(true, 0), MORVFILE_ERR_ARGUMENT);
    EXPECT_EQ(writer.SetOCR(true, 9), 0);
}

// The document through every bridge: only a conversion that wrote the
// document answers 0; nothing but the document is ever left beside the pages.
TEST(OfdWriter, SavePerBridge)
{
    const struct
    {
        const char* bridge;
        int result;
    } cases[] = {
        {"real", 0},
        {"missing-folder", MORVFILE_ERR_WRITE},
        {"absent", MORVFILE_ERR_WRITE},
        {"no-imagetoofd", MORVFILE_ERR_WRITE},
        {"no-pdftoofd", MORVFILE_ERR_WRITE},
        {"no-ofdtoimage", MORVFILE_ERR_WRITE},
        {"failing", MORVFILE_ERR_WRITE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bridge);
        g_testBridgePath = TestBridge(c.bridge);
        testfs::ScratchDir dir;
        const std::string first = MakeJpegFile(dir / "p1.jpg", 160, 120, 200, 1);
        const std::string second = MakeJpegFile(dir / "p2.jpg", 90, 150, 300, 2);
        ASSERT_FALSE(first.empty());
        const std::vector<std::string> pages = testfs::listDir(dir.path());

        testing::internal::CaptureStdout();
        {
            COfdWriter writer;
            Configure(writer, dir, "0001.ofd");
            // Newest first, as the file server lists them: p1 is page 1.
            writer.SetFiles({Unit(dir / "p2.jpg"), Unit(dir / "p1.jpg")});
            EXPECT_EQ(writer.Save(), c.result);
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("load suwell :"), std::string::npos) << out;

        std::vector<std::string> expected = pages;
        if (c.result == 0)
            expected.push_back("0001.ofd");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(testfs::listDir(dir.path()), expected);
        if (c.result != 0)
            continue;
        ofdtest::OfdDocument doc;
        ASSERT_EQ(ofdtest::ReadOfd(dir / "0001.ofd", doc), "");
        ASSERT_EQ(doc.pages.size(), 2u);
        EXPECT_TRUE(doc.pages[0].image == first);
        EXPECT_TRUE(doc.pages[1].image == second);
        // 160 pixels at 200 dpi, on the PDF writer's page of 72.692 points per inch.
        EXPECT_NEAR(doc.pages[0].widthMm, 160 / 200.0 * 25.4 * 72.692 / 72, 0.05);
        EXPECT_NEAR(doc.pages[1].heightMm, 150 / 300.0 * 25.4 * 72.488 / 72, 0.05);
    }
}

// One loader for two documents, released with the writer.
TEST(OfdWriter, BridgeLoadedOnceForTwoSaves)
{
    g_testBridgePath = TestBridge("real");
    testfs::ScratchDir dir;
    MakeJpegFile(dir / "p.jpg", 64, 48, 200, 3);
    testing::internal::CaptureStdout();
    std::string beforeRelease;
    {
        COfdWriter writer;
        Configure(writer, dir, "0001.ofd");
        EXPECT_EQ(writer.SetFile(Unit(dir / "p.jpg")), 0);
        ASSERT_EQ(writer.SetFilePath(dir / "0002.ofd"), 0);
        EXPECT_EQ(writer.SetFile(Unit(dir / "p.jpg")), 0);
        beforeRelease = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
    }
    const std::string release = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(beforeRelease, "load suwell success"), 1u) << beforeRelease;
    EXPECT_EQ(Count(beforeRelease, "free suwell success"), 0u) << beforeRelease;
    const std::string stars = "***************************************\n";
    EXPECT_EQ(release.rfind(stars + "release ofd\n" + stars, 0), 0u) << release;
    EXPECT_NE(release.find("[start func:morv_uninit_suwell_ofd]"), std::string::npos) << release;
    EXPECT_NE(release.find("free suwell success"), std::string::npos) << release;
    EXPECT_TRUE(testfs::exists(dir / "0001.ofd"));
    EXPECT_TRUE(testfs::exists(dir / "0002.ofd"));
}

TEST(OfdWriter, EmptyListLoadsNoBridge)
{
    g_testBridgePath = TestBridge("real");
    testfs::ScratchDir dir;
    testing::internal::CaptureStdout();
    {
        COfdWriter writer;
        Configure(writer, dir, "0001.ofd");
        EXPECT_EQ(writer.Save(), MORVFILE_ERR_LIST);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("load suwell"), std::string::npos) << out;
    EXPECT_EQ(out.find("free suwell"), std::string::npos) << out;
    EXPECT_TRUE(testfs::listDir(dir.path()).empty());
}

// A file or a link already under the temporary PDF's name is left alone, and
// the document is still written.
TEST(OfdWriter, PlantedTemporaryNameIsLeftAlone)
{
    g_testBridgePath = TestBridge("real");
    for (bool link : {false, true}) {
        SCOPED_TRACE(link ? "symbolic link" : "file");
        testfs::ScratchDir dir;
        testfs::ScratchDir elsewhere;
        const std::string jpeg = MakeJpegFile(dir / "p.jpg", 80, 60, 200, 4);
        ASSERT_TRUE(testfs::writeFile(elsewhere / "victim", "not yours"));
        if (link)
            ASSERT_EQ(symlink((elsewhere / "victim").c_str(), (dir / ".0001.pdf").c_str()), 0);
        else
            ASSERT_TRUE(testfs::writeFile(dir / ".0001.pdf", "a file of the user's"));

        testing::internal::CaptureStdout();
        int result;
        {
            COfdWriter writer;
            Configure(writer, dir, "0001.ofd");
            result = writer.SetFile(Unit(dir / "p.jpg"));
        }
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(testfs::listDir(dir.path()), (std::vector<std::string>{".0001.pdf", "0001.ofd", "p.jpg"}));
        EXPECT_EQ(testfs::readFile(elsewhere / "victim"), "not yours");
        if (!link) {
            EXPECT_EQ(testfs::readFile(dir / ".0001.pdf"), "a file of the user's");
        }
        ofdtest::OfdDocument doc;
        ASSERT_EQ(ofdtest::ReadOfd(dir / "0001.ofd", doc), "");
        EXPECT_TRUE(doc.pages.at(0).image == jpeg);
    }
}

// Writes cut short by the file size limit, while the PDF is written and while
// the OFD is: the failure is reported and nothing is left.
TEST(OfdWriter, WriteCutShortLeavesNothing)
{
    g_testBridgePath = TestBridge("real");
    testfs::ScratchDir sizes;
    const std::string jpeg = MakeJpegFile(sizes / "p.jpg", 400, 300, 200, 5);
    // How large the PDF and the OFD of this page are.
    {
        testing::internal::CaptureStdout();
        COfdWriter writer;
        Configure(writer, sizes, "0001.ofd");
        writer.SetFile(Unit(sizes / "p.jpg"));
        testing::internal::GetCapturedStdout();
    }
    const size_t ofdSize = testfs::readFile(sizes / "0001.ofd").size();
    ASSERT_GT(ofdSize, jpeg.size());

    // Below the JPEG: the PDF cannot hold it. Above the JPEG and the PDF's few
    // hundred bytes of its own, below the OFD's: the OFD is cut.
    for (rlim_t limit : {(rlim_t)jpeg.size() / 2, (rlim_t)(ofdSize - 64)}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        testfs::ScratchDir dir;
        MakeJpegFile(dir / "p.jpg", 400, 300, 200, 5);
        const int result = testfs::inChild([&] {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit rl = {limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &rl) != 0)
                return 1;
            std::freopen("/dev/null", "w", stdout);
            COfdWriter writer;
            writer.SetTempPath(dir.path() + "/");
            if (writer.SetFilePath(dir / "0001.ofd") != 0)
                return 2;
            return writer.SetFile(Unit(dir / "p.jpg"));
        });
        EXPECT_EQ(result, MORVFILE_ERR_WRITE);
        EXPECT_EQ(testfs::listDir(dir.path()), (std::vector<std::string>{"p.jpg"}));
    }
}

TEST(OfdWriter, PixelBufferBecomesOnePageDocument)
{
    g_testBridgePath = TestBridge("real");
    testfs::ScratchDir dir;
    testfs::ScratchDir temp;
    std::vector<uint8_t> pixels = imagetest::Pattern(120, 80, 3, 360, 6);
    testing::internal::CaptureStdout();
    int result, refused;
    {
        COfdWriter writer;
        writer.SetTempPath(temp.path() + "/");
        writer.SetResolution(300, 300);
        ASSERT_EQ(writer.SetFilePath(dir / "0001.ofd"), 0);
        result = writer.SaveImage(pixels.data(), 120, 80, 360, 0x31);
        ASSERT_EQ(writer.SetFilePath(dir / "0002.ofd"), 0);
        refused = writer.SaveImage(pixels.data(), 120, 80, 360, 0x77);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(refused, MORVFILE_ERR_IMAGE);
    EXPECT_EQ(testfs::listDir(dir.path()), (std::vector<std::string>{"0001.ofd"}));
    EXPECT_TRUE(testfs::listDir(temp.path()).empty()) << "temporary files left";
    ofdtest::OfdDocument doc;
    ASSERT_EQ(ofdtest::ReadOfd(dir / "0001.ofd", doc), "");
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_NEAR(doc.pages[0].widthMm, 120 / 300.0 * 25.4 * 72.692 / 72, 0.05);
    const QImage page = QImage::fromData(reinterpret_cast<const uchar*>(doc.pages[0].image.data()),
                                         (int)doc.pages[0].image.size(), "JPG");
    EXPECT_EQ(page.size(), QSize(120, 80));
}

// Pages from outside through the OFD path: a page that is there but cannot go
// in whole fails the document with the PDF writer's code and is named; a
// camera frame without tables goes in whole, with the standard tables.
TEST(OfdWriter, PagesFromOutside)
{
    g_testBridgePath = TestBridge("real");
    using hostile::Page;
    const struct
    {
        const char* name;
        std::vector<Page> pages; // page order; Page::Fifo stands in for a good JPEG where good is set
        std::vector<bool> good;
        int result;
        int refused; // page number, 0: none
    } cases[] = {
        {"a FIFO among others", {Page::Fifo, Page::Fifo}, {true, false}, MORVFILE_ERR_READ, 2},
        {"a cut JPEG among others",
         {Page::Fifo, Page::CutJpeg, Page::Fifo},
         {true, false, true},
         MORVFILE_ERR_READ,
         2},
        {"a camera frame without its end marker", {Page::NoEndMarker}, {false}, MORVFILE_ERR_READ, 1},
        {"a 12-bit JPEG", {Page::TwelveBit}, {false}, MORVFILE_ERR_READ, 1},
        {"camera frames without tables",
         {Page::FrameWithoutTables, Page::FrameWithRestarts},
         {false, false},
         0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testfs::ScratchDir dir;
        std::list<_tagFile_Unit> units;
        std::vector<std::string> paths;
        for (size_t i = 0; i < c.pages.size(); ++i) {
            paths.push_back(dir / ("p" + std::to_string(i) + ".jpg"));
            if (c.good[i])
                ASSERT_FALSE(MakeJpegFile(paths.back(), 80, 60, 200, (uint32_t)i).empty());
            else
                ASSERT_TRUE(hostile::Make(c.pages[i], paths.back()));
            units.push_front(Unit(paths.back())); // newest first: the first page last
        }
        const std::vector<std::string> inputs = testfs::listDir(dir.path());
        testing::internal::CaptureStdout();
        int result;
        _tagFile_Unit refused;
        int pageNumber = 0;
        bool named;
        {
            COfdWriter writer;
            Configure(writer, dir, "0001.ofd");
            writer.SetFiles(units);
            result = writer.Save();
            named = writer.RefusedPage(&refused, &pageNumber);
        }
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(named, c.refused != 0);
        if (c.refused != 0) {
            EXPECT_EQ(pageNumber, c.refused);
            EXPECT_EQ(refused.fileName, paths[c.refused - 1]);
        }
        std::vector<std::string> expected = inputs;
        if (c.result == 0)
            expected.push_back("0001.ofd");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(testfs::listDir(dir.path()), expected) << "nothing left but the document";
        if (c.result != 0)
            continue;
        ofdtest::OfdDocument doc;
        ASSERT_EQ(ofdtest::ReadOfd(dir / "0001.ofd", doc), "");
        ASSERT_EQ(doc.pages.size(), c.pages.size());
        for (size_t i = 0; i < c.pages.size(); ++i)
            hostile::ExpectFrameWithTables(testfs::readFile(paths[i]), doc.pages[i].image);
    }
}

// An output name as long as a folder takes still has its temporary PDF.
TEST(OfdWriter, LongestName)
{
    g_testBridgePath = TestBridge("real");
    testfs::ScratchDir dir;
    const std::string jpeg = MakeJpegFile(dir / "p.jpg", 64, 48, 200, 9);
    const std::string name = std::string(NAME_MAX - 4, 'n') + ".ofd";
    int result;
    std::string tempPdf;
    testing::internal::CaptureStdout();
    {
        ProbeWriter writer;
        Configure(writer, dir, name);
        tempPdf = writer.TempPdf();
        result = writer.SetFile(Unit(dir / "p.jpg"));
    }
    testing::internal::GetCapturedStdout();
    // Its own name, the stem cut by one byte: not a random one beside it.
    EXPECT_EQ(tempPdf, dir / ("." + std::string(NAME_MAX - 5, 'n') + ".pdf"));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(testfs::listDir(dir.path()), (std::vector<std::string>{name, "p.jpg"}));
    ofdtest::OfdDocument doc;
    ASSERT_EQ(ofdtest::ReadOfd(dir / name, doc), "");
    EXPECT_TRUE(doc.pages.at(0).image == jpeg);
}

// The page of a pixel buffer passes only through a folder that is ours alone:
// a temporary folder that is a link to another place is refused by both
// document writers, and nothing is written there.
TEST(DocumentWriters, PixelBufferRefusesALinkedTemporaryFolder)
{
    g_testBridgePath = TestBridge("real");
    std::vector<uint8_t> pixels = imagetest::Pattern(40, 30, 3, 120, 10);
    for (const char* format : {"pdf", "ofd"}) {
        SCOPED_TRACE(format);
        testfs::ScratchDir dir;
        testfs::ScratchDir elsewhere;
        ASSERT_EQ(symlink(elsewhere.path().c_str(), (dir / "temp").c_str()), 0);
        std::unique_ptr<CWriter> writer = CreateWriter(format);
        ASSERT_TRUE(writer);
        writer->SetTempPath(dir / "temp/");
        ASSERT_EQ(writer->SetFilePath(dir / (std::string("0001.") + format)), 0);
        testing::internal::CaptureStdout();
        const int result = writer->SaveImage(pixels.data(), 40, 30, 120, 0x31);
        writer.reset();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, MORVFILE_ERR_FOLDER);
        EXPECT_TRUE(testfs::listDir(elsewhere.path()).empty());
        EXPECT_EQ(testfs::listDir(dir.path()), (std::vector<std::string>{"temp"}));
    }
}

// A page that cannot be written whole (the file size limit here) is reported
// and leaves nothing in the temporary folder, in both document writers.
TEST(DocumentWriters, PixelBufferPageCutShort)
{
    g_testBridgePath = TestBridge("real");
    std::vector<uint8_t> pixels = imagetest::Pattern(200, 150, 3, 600, 11);
    for (const char* format : {"pdf", "ofd"}) {
        SCOPED_TRACE(format);
        testfs::ScratchDir dir;
        const int result = testfs::inChild([&] {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit rl = {256, 256};
            if (setrlimit(RLIMIT_FSIZE, &rl) != 0)
                return 1;
            std::freopen("/dev/null", "w", stdout);
            std::unique_ptr<CWriter> writer = CreateWriter(format);
            writer->SetTempPath(dir / "temp/");
            if (writer->SetFilePath(dir / (std::string("0001.") + format)) != 0)
                return 2;
            return writer->SaveImage(pixels.data(), 200, 150, 600, 0x31);
        });
        EXPECT_EQ(result, MORVFILE_ERR_WRITE);
        EXPECT_TRUE(testfs::listDir(dir / "temp").empty());
        EXPECT_EQ(testfs::listDir(dir.path()), (std::vector<std::string>{"temp"}));
    }
}
