// The facade and the pipelines the camera library uses, with the written
// files themselves as the oracle.
#include "cserver.h"
#include "fileresultcode.h"
#include "imagetestutil.h"
#include "jpegprobe.h"
#include "morvfilemanager.h"
#include "pdftestutil.h"
#include "testfs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

using testfs::ScratchDir;

namespace {

// A facade set up as the camera library sets up each new one.
struct CameraStyle
{
    // Quality defaults to 95. The constructor applies the 200 x 200 dpi resolution and the quality
    // before any operation.
    explicit CameraStyle(int quality = 95)
    {
        files.MorvFile_SetResolution(200, 200);
        files.MorvFile_SetCompression(quality);
    }
    MorvFileManager files;
};

std::string Captured(const std::function<void()>& body)
{
    testing::internal::CaptureStdout();
    body();
    // stdout is flushed before the capture ends, so buffered printf output is included in the
    // captured text.
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::string Stars(int n)
{
    // Builds the star runs that surround the trace banners.
    return std::string(n, '*');
}

} // namespace

// An idle facade, or a call to the static format list, prints nothing. After two pushes the count
// is 2, so both pushes reached one server. find and rfind landing on the same offset prove the
// free trace is printed exactly once.
TEST(Facade, ServerIsMadeOnFirstUseAndFreedWithTheObject)
{
    // No call, or only the static list: no server is made or released.
    EXPECT_EQ("", Captured([] {
                  MorvFileManager idle;
                  MorvFileManager::supportedImageFormats();
              }));
    std::string out = Captured([] {
        MorvFileManager used;
        used.MorvFile_PushFile(std::string("a"));
        used.MorvFile_PushFile(std::string("b"));
        EXPECT_EQ(2, used.MorvFile_Count()); // the same server both times
    });
    size_t start = out.find("CFileServer:free():start**************************\n");
    ASSERT_NE(std::string::npos, start);
    EXPECT_EQ(start, out.rfind("CFileServer:free():start"));
    EXPECT_NE(std::string::npos, out.find("CFileServer:free():end\n", start));
}

TEST(Facade, SupportedFormats)
{
    // Order matters: the list must come back in exactly this order.
    EXPECT_EQ((std::vector<std::string>{"jpg", "bmp", "tiff", "pdf", "ofd"}),
              MorvFileManager::supportedImageFormats());
}

TEST(Facade, SaveResultCodes)
{
    ScratchDir dir;
    // 64 pixels of 3 bytes each give a stride of 64 * 3 = 192.
    std::vector<uint8_t> bgr = imagetest::Pattern(64, 48, 3, 64 * 3);
    ASSERT_EQ(0, mkdir((dir / "locked").c_str(), 0500));
    struct Case
    {
        const char* name;
        int quality; // 0: never set
        bool resolution;
        int imageType;
        std::string path;
        int expected;
    };
    // In imageType, the high nibble is bytes per pixel: 0x31 means 3 and 0x21 means 2. A low
    // nibble other than 1 (0x33) is refused. Quality 9 and 101 are only refused at save time, not
    // by the setter. The facade refuses ".JPG", while the bare JPEG writer takes it.
    const Case cases[] = {
        {"jpg", 95, true, 0x31, dir / "a.jpg", 0},
        {"bmp", 95, true, 0x31, dir / "a.bmp", 0},
        {"nested folder created", 95, true, 0x31, dir / "x/y/z.jpg", 0},
        {"upper-case extension", 95, true, 0x31, dir / "a.JPG", MORVFILE_ERR_NO_WRITER},
        {"tiff", 95, true, 0x31, dir / "a.tiff", MORVFILE_ERR_NO_WRITER},
        {"pdf", 95, true, 0x31, dir / "a.pdf", MORVFILE_ERR_NO_WRITER},
        {"no extension", 95, true, 0x31, dir / "noext", MORVFILE_ERR_NO_WRITER},
        {"no folder", 95, true, 0x31, "a.jpg", MORVFILE_ERR_SETTINGS},
        {"0 bytes per pixel", 95, true, 0x01, dir / "b.jpg", MORVFILE_ERR_ARGUMENT},
        {"2 bytes per pixel", 95, true, 0x21, dir / "b.jpg", MORVFILE_ERR_IMAGE},
        {"low bits not 1", 95, true, 0x33, dir / "b.jpg", MORVFILE_ERR_IMAGE},
        {"resolution never set", 95, false, 0x31, dir / "b.jpg", MORVFILE_ERR_SETTINGS},
        {"quality 9", 9, true, 0x31, dir / "b.jpg", MORVFILE_ERR_SETTINGS},
        {"quality 101", 101, true, 0x31, dir / "b.jpg", MORVFILE_ERR_SETTINGS},
        {"quality never set writes 100", 0, true, 0x31, dir / "q100.jpg", 0},
    };
    // A row stride beyond an int is refused before anything is read.
    {
        CameraStyle style;
        // Width 1 << 29 at 4 bytes per pixel (0x41) gives a stride of 2^31, one past the largest
        // int.
        EXPECT_EQ(MORVFILE_ERR_ARGUMENT, style.files.SaveRGB888Image((char*)bgr.data(), 1 << 29, 1, 0x41,
                                                                     (dir / "wide.jpg").c_str()));
        EXPECT_FALSE(testfs::exists(dir / "wide.jpg"));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MorvFileManager files;
        if (c.resolution)
            files.MorvFile_SetResolution(200, 200);
        if (c.quality)
            files.MorvFile_SetCompression(c.quality);
        EXPECT_EQ(c.expected, files.SaveRGB888Image((char*)bgr.data(), 64, 48, c.imageType, c.path.c_str()));
        // A file exists exactly when the call returned 0, so no failing case leaves a file behind.
        EXPECT_EQ(c.expected == 0, testfs::exists(c.path));
    }
    EXPECT_EQ(100, jpegprobe::QualityOf(testfs::readFile(dir / "q100.jpg")));
    // Every case aimed at b.jpg failed, and none of them left the file.
    EXPECT_FALSE(testfs::exists(dir / "b.jpg"));
}

TEST(Facade, ConvertResultCodes)
{
    ScratchDir dir;
    ASSERT_TRUE(imagetest::SavePng(dir / "src.png", 30, 20, Qt::red));
    struct Case
    {
        const char* name;
        bool configured;
        std::string src;
        std::string dst;
        int expected;
    };
    // A destination with no slash answers NO_WRITER here, while the same path in SaveRGB888Image
    // answered SETTINGS. A fresh facade with no settings answers SETTINGS. A missing source
    // answers READ, for PDF as well.
    const Case cases[] = {
        {"png to jpg, new folder", true, dir / "src.png", dir / "new/out.jpg", 0},
        {"png to bmp", true, dir / "src.png", dir / "out.bmp", 0},
        {"no slash", true, dir / "src.png", "out.jpg", MORVFILE_ERR_NO_WRITER},
        {"upper case", true, dir / "src.png", dir / "out.JPG", MORVFILE_ERR_NO_WRITER},
        {"tiff", true, dir / "src.png", dir / "out.tiff", MORVFILE_ERR_NO_WRITER},
        {"dot in folder", true, dir / "src.png", dir / "a.b/out", MORVFILE_ERR_NO_WRITER},
        {"png to a one-page pdf", true, dir / "src.png", dir / "out.pdf", 0},
        {"missing source to pdf: no document", true, dir / "none.png", dir / "none.pdf", MORVFILE_ERR_READ},
        {"fresh facade", false, dir / "src.png", dir / "fresh.jpg", MORVFILE_ERR_SETTINGS},
        {"missing source", true, dir / "none.png", dir / "none.jpg", MORVFILE_ERR_READ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MorvFileManager files;
        if (c.configured) {
            files.MorvFile_SetResolution(200, 200);
            files.MorvFile_SetCompression(80);
        }
        // As with saves, the destination exists only when the conversion returned 0.
        EXPECT_EQ(c.expected, files.ConvertImagetoImage(c.src.c_str(), c.dst.c_str()));
        EXPECT_EQ(c.expected == 0, testfs::exists(c.dst));
    }
    std::string jpeg = testfs::readFile(dir / "new/out.jpg");
    // The converted JPEG carries the facade's quality 80 and its 200 dpi in both directions.
    EXPECT_EQ(80, jpegprobe::QualityOf(jpeg));
    EXPECT_EQ(200, jpegprobe::DensityOf(jpeg).x);
    EXPECT_EQ(200, jpegprobe::DensityOf(jpeg).y);
    QImage bmp = imagetest::Load(dir / "out.bmp");
    ASSERT_EQ(QSize(30, 20), bmp.size());
    // The far corner (29, 19) of the red source comes back as pure red in the BMP.
    EXPECT_EQ(qRgb(255, 0, 0), bmp.pixel(29, 19));
}

// The second facade's 300 dpi and quality 20 must not reach the first. The first facade's files
// still show 50 and 200.
TEST(Facade, SettingsStayWithTheirObject)
{
    ScratchDir dir;
    std::vector<uint8_t> bgr = imagetest::Pattern(32, 32, 3, 96);
    CameraStyle first(50);
    MorvFileManager second;
    second.MorvFile_SetResolution(300, 300);
    second.MorvFile_SetCompression(20);
    ASSERT_EQ(0, first.files.SaveRGB888Image((char*)bgr.data(), 32, 32, 0x31, (dir / "q50.jpg").c_str()));
    std::string jpeg = testfs::readFile(dir / "q50.jpg");
    EXPECT_EQ(50, jpegprobe::QualityOf(jpeg));
    EXPECT_EQ(200, jpegprobe::DensityOf(jpeg).x);
    // The later setter wins on the same object.
    first.files.MorvFile_SetCompression(60);
    ASSERT_EQ(0, first.files.SaveRGB888Image((char*)bgr.data(), 32, 32, 0x31, (dir / "q60.jpg").c_str()));
    EXPECT_EQ(60, jpegprobe::QualityOf(testfs::readFile(dir / "q60.jpg")));
}

TEST(Facade, BmpPixelsAreExact)
{
    ScratchDir dir;
    const int w = 13, h = 7; // odd width: BMP rows are padded
    struct Case
    {
        int imageType;
        int bytesPerPixel;
    };
    for (Case c : {Case{0x11, 1}, Case{0x31, 3}, Case{0x41, 4}}) {
        SCOPED_TRACE(c.imageType);
        // BMP rows are padded to 4 bytes: 13 * 3 = 39 bytes are stored as 40, so any error in the
        // padding would shift the pixels that follow.
        int stride = w * c.bytesPerPixel;
        std::vector<uint8_t> pixels =
            imagetest::Pattern(w, h, c.bytesPerPixel, stride, (uint32_t)c.imageType);
        // Only the 4-byte case has an alpha byte to set.
        if (c.bytesPerPixel == 4) {
            for (int i = 3; i < stride * h; i += 4)
                pixels[i] = 0xFF; // opaque: BMP keeps the colour exactly
        }
        std::string path = dir / ("p" + std::to_string(c.imageType) + ".bmp");
        CameraStyle style;
        ASSERT_EQ(0, style.files.SaveRGB888Image((char*)pixels.data(), w, h, c.imageType, path.c_str()));
        QImage back = imagetest::Load(path);
        ASSERT_EQ(QSize(w, h), back.size());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &pixels[(size_t)y * stride + (size_t)x * c.bytesPerPixel];
                // The source bytes are in BGR order, so p[2] is red. A 1-byte pixel reads back as
                // an equal grey.
                QRgb expected = c.bytesPerPixel == 1 ? qRgb(p[0], p[0], p[0]) : qRgb(p[2], p[1], p[0]);
                // Alpha is forced to 0xFF on the read-back pixel, so only the colour is compared.
                ASSERT_EQ(expected, back.pixel(x, y) | 0xFF000000u) << x << "," << y;
            }
        }
    }
}

TEST(Facade, FailedWriteLeavesNoFile)
{
    ScratchDir dir;
    const int w = 640, h = 480;
    std::vector<uint8_t> noise = imagetest::Pattern(w, h, 3, w * 3);
    for (const char* name : {"big.jpg", "big.bmp"}) {
        SCOPED_TRACE(name);
        std::string path = dir / name;
        // The child caps file size at 8192 bytes, far below a 640 x 480 noise image. It ignores
        // SIGXFSZ so the oversized write fails with an error instead of killing the process. The
        // child returns 0 only when the answer is ERR_WRITE.
        int rc = testfs::inChild([&] {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {8192, 8192};
            setrlimit(RLIMIT_FSIZE, &limit);
            CameraStyle style;
            return style.files.SaveRGB888Image((char*)noise.data(), w, h, 0x31, path.c_str()) ==
                           MORVFILE_ERR_WRITE
                       ? 0
                       : 1;
        });
        EXPECT_EQ(0, rc);
        // After the failed write, the folder is empty: nothing partial remains.
        EXPECT_EQ(std::vector<std::string>{}, testfs::listDir(dir.path()));
    }
    // An earlier photograph under the same name survives a failed rewrite whole.
    std::string path = dir / "keep.jpg";
    CameraStyle style;
    ASSERT_EQ(0, style.files.SaveRGB888Image((char*)noise.data(), 64, 48, 0x31, path.c_str()));
    std::string before = testfs::readFile(path);
    int rc = testfs::inChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {8192, 8192};
        setrlimit(RLIMIT_FSIZE, &limit);
        CameraStyle inner;
        return inner.files.SaveRGB888Image((char*)noise.data(), w, h, 0x31, path.c_str()) ==
                       MORVFILE_ERR_WRITE
                   ? 0
                   : 1;
    });
    EXPECT_EQ(0, rc);
    EXPECT_EQ(before, testfs::readFile(path));
    // The failed rewrite leaves only keep.jpg in the folder.
    EXPECT_EQ(std::vector<std::string>{"keep.jpg"}, testfs::listDir(dir.path()));
}

TEST(Facade, UnprivilegedUserCases)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to switch to an unprivileged user";
    ScratchDir dir;
    std::vector<uint8_t> bgr = imagetest::Pattern(16, 16, 3, 48);
    // The file belongs to root with mode 0644, so nobody can read it but not write it.
    ASSERT_TRUE(testfs::writeFile(dir / "roots", "data"));
    ASSERT_EQ(0, chmod((dir / "roots").c_str(), 0644));
    std::string open = dir / "open";
    ASSERT_EQ(0, mkdir(open.c_str(), 0700));
    // This folder belongs to nobody, so the later save inside it can succeed.
    ASSERT_EQ(0, chown(open.c_str(), testfs::kNobody, testfs::kNobody));
    // Each failure inside the child returns its own number, which tells which step went wrong.
    int rc = testfs::asNobody([&] {
        CameraStyle style;
        // A folder of root's: the path is refused and the write answers -227.
        if (style.files.SaveRGB888Image((char*)bgr.data(), 16, 16, 0x31, (dir / "no.jpg").c_str()) !=
            MORVFILE_ERR_SETTINGS)
            return 1;
        // A file the user may not write is not deleted.
        if (style.files.MorvFile_RmFile_Safe(dir / "roots") != MORVFILE_ERR_SAFE_DELETE)
            return 2;
        // The user's own folder works, and the file is the user's.
        if (style.files.SaveRGB888Image((char*)bgr.data(), 16, 16, 0x31, (open + "/yes.jpg").c_str()) != 0)
            return 3;
        return 0;
    });
    EXPECT_EQ(0, rc);
    EXPECT_FALSE(testfs::exists(dir / "no.jpg"));
    EXPECT_EQ("data", testfs::readFile(dir / "roots"));
    struct stat st;
    ASSERT_EQ(0, stat((open + "/yes.jpg").c_str(), &st));
    // The saved file is owned by the user who made it, not by root.
    EXPECT_EQ(testfs::kNobody, st.st_uid);
}

TEST(Facade, MultiFileQueue)
{
    ScratchDir dir;
    MorvFileManager files;
    // A page is queued only as a lower-case .jpg under a folder. The same page may be queued
    // twice.
    EXPECT_EQ(MORVFILE_ERR_NO_WRITER, files.AddImageFiletoMultiFile("a.jpg"));
    EXPECT_EQ(MORVFILE_ERR_NO_WRITER, files.AddImageFiletoMultiFile((dir / "a.png").c_str()));
    EXPECT_EQ(MORVFILE_ERR_NO_WRITER, files.AddImageFiletoMultiFile((dir / "a.JPG").c_str()));
    EXPECT_EQ(0, files.AddImageFiletoMultiFile((dir / "a.jpg").c_str()));
    EXPECT_EQ(0, files.AddImageFiletoMultiFile((dir / "a.jpg").c_str()));
    // Upper-case ".PDF", a path with no folder, and a non-PDF destination are refused before the
    // queue is touched.
    EXPECT_EQ(MORVFILE_ERR_NO_WRITER, files.CombineMultiFile((dir / "doc.PDF").c_str()));
    EXPECT_EQ(MORVFILE_ERR_NO_WRITER, files.CombineMultiFile("doc.pdf"));
    EXPECT_EQ(MORVFILE_ERR_NO_WRITER, files.CombineMultiFile((dir / "doc.jpg").c_str()));
    // The refusals kept the queue; its pages are missing, so no document is made.
    EXPECT_EQ(MORVFILE_ERR_READ, files.CombineMultiFile((dir / "doc.pdf").c_str()));
    EXPECT_FALSE(testfs::exists(dir / "doc.pdf"));
    // The combine emptied the queue.
    EXPECT_EQ(MORVFILE_ERR_LIST, files.CombineMultiFile((dir / "doc.pdf").c_str()));
}

// A queued page that is there but cannot go in fails the document, and the
// caller can ask which it was; the next document starts without a refusal.
TEST(Facade, RefusedPageOfACombine)
{
    ScratchDir dir;
    ASSERT_TRUE(pdftest::Jpeg(dir / "a.jpg", 120, 90, 200));
    ASSERT_TRUE(testfs::writeFile(dir / "b.jpg", "not a picture"));
    MorvFileManager files;
    std::string path = "earlier";
    // Before any server exists, the refused-page query answers 0 and still clears the caller's
    // string.
    EXPECT_EQ(0, files.MorvFile_GetRefusedPage(path)) << "no server yet";
    EXPECT_EQ("", path);
    for (const char* page : {"a.jpg", "a.jpg", "b.jpg", "a.jpg"})
        ASSERT_EQ(0, files.AddImageFiletoMultiFile((dir / page).c_str()));
    EXPECT_EQ(MORVFILE_ERR_READ, files.CombineMultiFile((dir / "doc.pdf").c_str()));
    EXPECT_FALSE(testfs::exists(dir / "doc.pdf"));
    // The answer is the 1-based place of the bad page in the queue: b.jpg was queued third, so 3.
    // The out-parameter carries its full path.
    EXPECT_EQ(3, files.MorvFile_GetRefusedPage(path));
    EXPECT_EQ(dir / "b.jpg", path);

    ASSERT_EQ(0, files.AddImageFiletoMultiFile((dir / "a.jpg").c_str()));
    EXPECT_EQ(0, files.CombineMultiFile((dir / "doc.pdf").c_str()));
    // A successful combine clears the record of a refused page.
    EXPECT_EQ(0, files.MorvFile_GetRefusedPage(path));
    EXPECT_EQ("", path);
    // One page converted to a document is reported the same way.
    EXPECT_EQ(MORVFILE_ERR_READ,
              files.ConvertImagetoImage((dir / "b.jpg").c_str(), (dir / "one.pdf").c_str()));
    // A single-page conversion reports its one page as page 1.
    EXPECT_EQ(1, files.MorvFile_GetRefusedPage(path));
    EXPECT_EQ(dir / "b.jpg", path);
}

// A FIFO as the source of a conversion is no image, in every format, and
// nothing waits for a writer to open it.
TEST(Facade, FifoSourceIsNoImage)
{
    ScratchDir dir;
    ASSERT_EQ(0, mkfifo((dir / "pipe.jpg").c_str(), 0600));
    MorvFileManager files;
    // The same FIFO is tried against every format. Each attempt must answer READ without blocking,
    // and no output file may appear.
    for (const char* format : {"jpg", "bmp", "pdf", "ofd"}) {
        SCOPED_TRACE(format);
        const std::string out = dir / (std::string("out.") + format);
        // The output is captured only so that trace text stays out of the test log.
        Captured([&] {
            EXPECT_EQ(MORVFILE_ERR_READ, files.ConvertImagetoImage((dir / "pipe.jpg").c_str(), out.c_str()));
        });
        EXPECT_FALSE(testfs::exists(out));
    }
}

TEST(Facade, GetCurrentFileNameAndIsWritable)
{
    MorvFileManager files;
    std::string name = "unchanged";
    // GetCurrentFileName leaves its argument as it was and only prints a trace line.
    std::string out = Captured([&] { EXPECT_EQ(0, files.MorvFile_GetCurrentFileName(name)); });
    EXPECT_EQ("unchanged", name);
    EXPECT_NE(std::string::npos, out.find("fileName:/tmp/.Solvane/MorvFile/, unchanged \n"));
    // IsWritable and Count both answer 0 on a facade that has done nothing.
    EXPECT_EQ(0, files.MorvFile_IsWritable());
    EXPECT_EQ(0, files.MorvFile_Count());
}

TEST(Facade, TraceOnlySavesWriteNothing)
{
    MorvFileManager files;
    std::string out = Captured([&] {
        EXPECT_EQ(0, files.MorvFile_Save(std::string("/tmp/src.jpg"), std::string("/tmp/dst.pdf"),
                                         std::string("pdf")));
    });
    // MorvFile_Save only prints a banner (34 stars, the function name, 26 stars) and its three
    // arguments. It writes no file.
    EXPECT_EQ(Stars(34) + "func:Save" + Stars(26) +
                  "\nsrcFile:/tmp/src.jpg\ndstFile:/tmp/dst.pdf\nfileType:pdf\n" + Stars(67) + "\n",
              out);
    EXPECT_FALSE(testfs::exists("/tmp/dst.pdf"));
}

TEST(DefaultTrace, BannerMarksAndClosingLine)
{
    CServer server;
    const std::string banner = "\n" + Stars(39) + "func:DeleteFile" + Stars(30) + "\n";
    // DeleteFile(5, 3) lists the begin number 5 followed by 6 and 7, so the count includes the
    // begin file. With a count of 1, only the begin number is printed.
    EXPECT_EQ(banner + "\n" + std::string(43, '<') + "\nfileBeginNo:5\n\n" + std::string(44, '>') + "\n" +
                  Stars(64) + "\n",
              Captured([&] { EXPECT_EQ(0, server.DeleteFile(5, 1)); }));
    EXPECT_EQ(banner + "\n" + std::string(43, '<') + "\nfileBeginNo:5\nfileNo:6\nfileNo:7\n\n" +
                  std::string(44, '>') + "\n" + Stars(64) + "\n",
              Captured([&] { server.DeleteFile(5, 3); }));
    // SetNameStrategy prints its banner and the type, but no closing line of stars.
    EXPECT_EQ("\n" + Stars(39) + "func:SetNameStrategy" + Stars(30) + "\ntype: 4\n",
              Captured([&] { server.SetNameStrategy(4); }));
    EXPECT_EQ("\n" + Stars(39) + "func:MergeImages" + Stars(30) + "\n\n" + std::string(44, '<') +
                  "\nmerga Images:rows:2, cols:3, type:垂直\n\n" + std::string(44, '>') + "\n" + Stars(64) +
                  "\n",
              Captured([&] { server.MergeImages(2, 3, 1); }));
    // Save prints one block per source group. The first group is paired with dst d1. The second
    // group has no destination, so its block has no dstFile line.
    EXPECT_EQ("\n" + Stars(24) + "func:Save" + Stars(35) + "\n\n" + std::string(45, '<') +
                  "\nsrcFile:a\nsrcFile:b\ndstFile:d1\nfileType:pdf\n\n" + std::string(44, '>') + "\n\n" +
                  std::string(45, '<') + "\nsrcFile:c\nfileType:pdf\n\n" + std::string(44, '>') + "\n" +
                  Stars(60) + "\n",
              Captured([&] {
                  server.Save(std::vector<std::vector<std::string>>{{"a", "b"}, {"c"}},
                              std::vector<std::string>{"d1"}, std::string("pdf"));
              }));
    // IsWritable prints nothing. GetCurrentFileName leaves the caller's string as it was.
    EXPECT_EQ("", Captured([&] { EXPECT_EQ(0, server.IsWritable()); }));
    std::string name = "n";
    EXPECT_EQ(0, server.GetCurrentFileName(name));
    EXPECT_EQ("n", name);
}
