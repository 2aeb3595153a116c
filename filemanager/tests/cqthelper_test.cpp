/*
 * Tests CQtHelper's setters, its raw-buffer save SaveImageData, file conversion with Save, image
 * info and MergeImage, and the CBgrJpegEncoder behind the JPG route. Helpers are set up through
 * Configured and write into a ScratchDir; most checks pair a result code with whether a file
 * appeared. The encoder is held to the bytes Qt's own JPEG writer makes from the same pixels,
 * rebuilt by QtWritten. imageType carries bytes per pixel in its high four bits and 1 in its low
 * four, as built by bytesPerPixel * 16 + 1.
 */
#include "bgrjpegencoder.h"
#include "cqthelper.h"
#include "fileresultcode.h"
#include "imagetestutil.h"
#include "jpegprobe.h"
#include "testfs.h"

#include <QBuffer>
#include <QImageWriter>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using testfs::ScratchDir;

namespace {

// Setter results are ignored, so a case can carry a value such as quality 9, which SetCompression
// takes, and see it refused by the save call.
CQtHelper Configured(const std::string& format, const std::string& path, int quality = 90, int dpi = 200)
{
    CQtHelper helper;
    std::string f = format;
    std::string p = path;
    helper.SetFormat(f);
    helper.SetFilePath(p);
    helper.SetCompression(quality);
    helper.SetXResolution(dpi);
    helper.SetYResolution(dpi);
    return helper;
}

} // namespace

TEST(QtHelper, SettersRefuseEmptyAndNonPositive)
{
    CQtHelper helper;
    // -1 is overwritten: GetCompression reports 0 for a helper whose only compression call was
    // refused.
    int value = -1;
    EXPECT_EQ(MORVFILE_ERR_ARGUMENT, helper.SetCompression(0));
    EXPECT_EQ(0, helper.GetCompression(&value));
    EXPECT_EQ(0, value);
    // 9 is taken here, though a save at quality 9 is refused in RawBufferResultCodes.
    EXPECT_EQ(0, helper.SetCompression(9));
    EXPECT_EQ(MORVFILE_ERR_ARGUMENT, helper.SetXResolution(-1));
    EXPECT_EQ(MORVFILE_ERR_ARGUMENT, helper.GetXResolution(nullptr));
    std::string empty;
    EXPECT_EQ(MORVFILE_ERR_ARGUMENT, helper.SetFormat(empty));
    EXPECT_EQ(MORVFILE_ERR_ARGUMENT, helper.SetDesription(empty));
    std::string text = "scan";
    EXPECT_EQ(0, helper.SetDesription(text));
    std::string back;
    helper.GetDesription(back);
    EXPECT_EQ("scan", back);
}

TEST(QtHelper, RawBufferResultCodes)
{
    ScratchDir dir;
    std::vector<uint8_t> pixels = imagetest::Pattern(8, 4, 4, 32);
    struct Case
    {
        const char* name;
        std::string format;
        std::string path;
        int quality;
        int dpi;
        int stride;
        int imageType;
        int expected;
    };
    const std::string jpg = dir / "refused.jpg";
    // The pattern is 8 by 4 at 4 bytes per pixel with stride 32, enough for every stride below.
    // 0x21 and 0x10 carry 2 and 0 bytes per pixel, 0x32 has low bits 2, and stride 16 is short of
    // 8 * 3 = 24; all give MORVFILE_ERR_IMAGE, while stride 0 is an argument error.
    const Case cases[] = {
        {"grey", "jpg", dir / "a.jpg", 90, 200, 8, 0x11, 0},
        {"uppercase extension", "jpg", dir / "b.JPG", 90, 200, 24, 0x31, 0},
        {"2 bytes per pixel", "jpg", jpg, 90, 200, 16, 0x21, MORVFILE_ERR_IMAGE},
        {"low bits 2", "jpg", jpg, 90, 200, 24, 0x32, MORVFILE_ERR_IMAGE},
        {"no bytes per pixel", "jpg", jpg, 90, 200, 8, 0x10, MORVFILE_ERR_IMAGE},
        {"short stride", "jpg", jpg, 90, 200, 16, 0x31, MORVFILE_ERR_IMAGE},
        {"stride 0", "jpg", jpg, 90, 200, 0, 0x31, MORVFILE_ERR_ARGUMENT},
        {"quality 9", "jpg", jpg, 9, 200, 24, 0x31, MORVFILE_ERR_SETTINGS},
        {"quality 101", "jpg", jpg, 101, 200, 24, 0x31, MORVFILE_ERR_SETTINGS},
        {"no folder", "jpg", "a.jpg", 90, 200, 24, 0x31, MORVFILE_ERR_PATH_FORM},
        {"dot in folder", "jpg", "/tmp/dir.d/photo", 90, 200, 24, 0x31, MORVFILE_ERR_PATH_FORM},
        {"other extension", "jpg", dir / "a.bmp", 90, 200, 24, 0x31, MORVFILE_ERR_WRITE},
        {"format Qt cannot write", "xyz", dir / "a.xyz", 90, 200, 24, 0x31, MORVFILE_ERR_WRITE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQtHelper helper = Configured(c.format, c.path, c.quality, c.dpi);
        EXPECT_EQ(c.expected, helper.SaveImageData(pixels.data(), 8, 4, c.stride, c.imageType));
        // A file exists exactly when the call succeeded; refused calls leave nothing behind.
        EXPECT_EQ(c.expected == 0, testfs::exists(c.path));
    }
    CQtHelper fresh;
    // A null buffer is an argument error even with no settings; with pixels but no settings, the
    // answer is MORVFILE_ERR_SETTINGS.
    EXPECT_EQ(MORVFILE_ERR_ARGUMENT, fresh.SaveImageData(nullptr, 8, 4, 24, 0x31));
    EXPECT_EQ(MORVFILE_ERR_SETTINGS, fresh.SaveImageData(pixels.data(), 8, 4, 24, 0x31));
    // Nothing but the written files is left in the folder.
    EXPECT_EQ((std::vector<std::string>{"a.jpg", "b.JPG"}), testfs::listDir(dir.path()));
}

TEST(QtHelper, PixelLayoutsKeepTheirColours)
{
    ScratchDir dir;
    // One pixel per layout: 0x31 bytes 00 00 FF are red, 0x41 bytes FF 00 00 FF opaque blue.
    const uint8_t bgr[3] = {0x00, 0x00, 0xFF};
    const uint8_t bgra[4] = {0xFF, 0x00, 0x00, 0xFF};
    CQtHelper red = Configured("bmp", dir / "red.bmp");
    ASSERT_EQ(0, red.SaveImageData((void*)bgr, 1, 1, 3, 0x31));
    // The alpha byte is forced to FF, so only the colour is compared.
    EXPECT_EQ(qRgb(255, 0, 0), imagetest::Load(dir / "red.bmp").pixel(0, 0) | 0xFF000000u);
    CQtHelper blue = Configured("bmp", dir / "blue.bmp");
    ASSERT_EQ(0, blue.SaveImageData((void*)bgra, 1, 1, 4, 0x41));
    EXPECT_EQ(qRgba(0, 0, 255, 255), imagetest::Load(dir / "blue.bmp").pixel(0, 0));
}

TEST(QtHelper, DensityRoundTripsAt200Dpi)
{
    ScratchDir dir;
    std::vector<uint8_t> pixels = imagetest::Pattern(16, 16, 3, 48);
    CQtHelper helper = Configured("jpg", dir / "d.jpg", 80, 200);
    ASSERT_EQ(0, helper.SaveImageData(pixels.data(), 16, 16, 48, 0x31));
    _tag_image_info info;
    // Size, 200 dpi and quality 80 are read back from the written JPEG, by the helper and by
    // jpegprobe.
    ASSERT_EQ(0, helper.GetImageInfo(dir / "d.jpg", &info));
    EXPECT_EQ(16, info.width);
    EXPECT_EQ(16, info.height);
    EXPECT_EQ(200, info.xDpi);
    EXPECT_EQ(200, info.yDpi);
    EXPECT_EQ(MORVFILE_ERR_READ, helper.GetImageInfo(dir / "missing.jpg", &info));
    std::string jpeg = testfs::readFile(dir / "d.jpg");
    EXPECT_EQ(80, jpegprobe::QualityOf(jpeg));
}

TEST(QtHelper, FileConversionCodes)
{
    ScratchDir dir;
    ASSERT_TRUE(imagetest::SavePng(dir / "src.png", 10, 6, Qt::green));
    CQtHelper good = Configured("jpg", dir / "out.jpg", 70, 150);
    // Save converts the PNG into the configured JPEG, carrying quality 70 and 150 dpi.
    EXPECT_EQ(0, good.Save(dir / "src.png"));
    std::string jpeg = testfs::readFile(dir / "out.jpg");
    EXPECT_EQ(70, jpegprobe::QualityOf(jpeg));
    EXPECT_EQ(150, jpegprobe::DensityOf(jpeg).x);

    CQtHelper badQuality = Configured("jpg", dir / "q.jpg", 101, 200);
    // Quality 101 is refused before any output is made.
    EXPECT_EQ(MORVFILE_ERR_SETTINGS, badQuality.Save(dir / "src.png"));
    EXPECT_FALSE(testfs::exists(dir / "q.jpg"));
    EXPECT_EQ(MORVFILE_ERR_READ, good.Save(dir / "missing.png"));
    ASSERT_TRUE(testfs::writeFile(dir / "junk.png", "not an image"));
    EXPECT_EQ(MORVFILE_ERR_READ, good.Save(dir / "junk.png"));
}

TEST(QtHelper, MergeStacksOrPlacesSideBySide)
{
    ScratchDir dir;
    ASSERT_TRUE(imagetest::SavePng(dir / "a.png", 100, 50, Qt::black));
    ASSERT_TRUE(imagetest::SavePng(dir / "b.png", 80, 70, Qt::black));
    CQtHelper helper;
    // Type 1 stacks: the wider width, 100, by the summed heights, 50 + 70 = 120, with the narrower
    // image leaving a white strip at its right.
    ASSERT_EQ(0, helper.MergeImage({dir / "a.png", dir / "b.png"}, 1, 2, 1, dir / "v.jpg"));
    QImage vertical = imagetest::Load(dir / "v.jpg");
    ASSERT_EQ(QSize(100, 120), vertical.size());
    EXPECT_LT(qGray(vertical.pixel(40, 80)), 40);   // second image at (0, 50)
    EXPECT_GT(qGray(vertical.pixel(95, 100)), 215); // white strip at its right
    // Type 0 places side by side: 100 + 80 = 180 wide, 70 high, white below the shorter first
    // image.
    ASSERT_EQ(0, helper.MergeImage({dir / "a.png", dir / "b.png"}, 1, 2, 0, dir / "h.jpg"));
    QImage horizontal = imagetest::Load(dir / "h.jpg");
    ASSERT_EQ(QSize(180, 70), horizontal.size());
    EXPECT_GT(qGray(horizontal.pixel(50, 65)), 215); // white below the first image
    EXPECT_LT(qGray(horizontal.pixel(150, 65)), 40);

    // A single file is moved, not re-encoded.
    std::string before = testfs::readFile(dir / "a.png");
    ASSERT_EQ(0, helper.MergeImage({dir / "a.png"}, 1, 1, 0, dir / "moved.jpg"));
    EXPECT_FALSE(testfs::exists(dir / "a.png"));
    EXPECT_EQ(before, testfs::readFile(dir / "moved.jpg"));
}

TEST(QtHelper, MergeRefusesACanvasBeyondJpegSizes)
{
    ScratchDir dir;
    ASSERT_TRUE(imagetest::SavePng(dir / "row.png", 32750, 1, Qt::black));
    ASSERT_TRUE(imagetest::SavePng(dir / "wide.png", 65535, 1, Qt::black));
    ASSERT_TRUE(imagetest::SavePng(dir / "column.png", 1, 65535, Qt::black));
    // Enough copies of one file to pass INT32_MAX; they are measured, never decoded.
    const size_t beyondInt = INT32_MAX / 65535 + 1;
    struct Case
    {
        const char* name;
        std::vector<std::string> files;
        int type;
        int answer;
    };
    for (const Case& c : {
             // Two 32750-wide rows make 65500, which is accepted; the 1-wide column adds one pixel
             // and is refused.
             Case{"65500 wide, JPEG's largest side", {dir / "row.png", dir / "row.png"}, 0, 0},
             Case{
                 "65501 wide", {dir / "row.png", dir / "row.png", dir / "column.png"}, 0, MORVFILE_ERR_IMAGE},
             Case{"wider than int", std::vector<std::string>(beyondInt, dir / "wide.png"), 0,
                  MORVFILE_ERR_IMAGE},
             Case{"taller than int", std::vector<std::string>(beyondInt, dir / "column.png"), 1,
                  MORVFILE_ERR_IMAGE},
         }) {
        SCOPED_TRACE(c.name);
        CQtHelper helper;
        EXPECT_EQ(c.answer, helper.MergeImage(c.files, 1, 2, c.type, dir / "merged.jpg"));
        EXPECT_EQ(c.answer == 0, testfs::exists(dir / "merged.jpg"));
        unlink((dir / "merged.jpg").c_str());
    }
    // A merge of several files neither moves nor removes its inputs.
    for (const char* name : {"row.png", "wide.png", "column.png"})
        EXPECT_TRUE(testfs::exists(dir / name)) << name;
}

// The direct JPG route of SaveImageData writes the file Qt's image writer
// writes from the same pixels, keeps red and blue where they were, and fails
// cleanly when its descriptor does not take the stream.
namespace {

// What the Qt route made of the same buffer before: the picture in Qt's byte
// order, written by Qt's writer with the same quality and resolution.
std::string QtWritten(const std::vector<uint8_t>& pixels, int width, int height, int stride,
                      int bytesPerPixel, int quality, int dpi)
{
    QImage image;
    // Grey bytes go into an 8-bit indexed image whose table maps index i to grey i, copied row by
    // row because the stride may exceed the width.
    if (bytesPerPixel == 1) {
        image = QImage(width, height, QImage::Format_Indexed8);
        QVector<QRgb> greys(256);
        for (int i = 0; i < 256; ++i)
            greys[i] = 0xFF000000u | (QRgb)i * 0x010101u;
        image.setColorTable(greys);
        for (int r = 0; r < height; ++r)
            memcpy(image.scanLine(r), pixels.data() + size_t(r) * size_t(stride), size_t(width));
    } else if (bytesPerPixel == 3) {
        // B,G,R bytes are read as RGB888 and swapped, giving a copy in Qt's order.
        image = QImage(pixels.data(), width, height, stride, QImage::Format_RGB888).rgbSwapped();
    } else {
        // Four-byte pixels are read as ARGB32, whose words lie in memory as B, G, R, A on a
        // little-endian machine; copy detaches the image from the buffer.
        image = QImage(pixels.data(), width, height, stride, QImage::Format_ARGB32).copy();
    }
    // Dots per metre are cut to int: 200 dpi gives 7874.
    image.setDotsPerMeterX(int(dpi / 0.0254));
    image.setDotsPerMeterY(int(dpi / 0.0254));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(quality);
    writer.setCompression(quality);
    writer.write(image);
    return bytes.toStdString();
}

} // namespace

TEST(BgrJpegEncoder, WritesTheFileQtWrites)
{
    ScratchDir dir;
    struct Case
    {
        const char* name;
        int width, height, bytesPerPixel, padding, quality, dpi;
    };
    const Case cases[] = {
        {"grey", 37, 21, 1, 0, 95, 200},
        {"B,G,R", 64, 48, 3, 0, 95, 200},
        {"B,G,R, padded rows", 33, 17, 3, 5, 50, 200},
        {"B,G,R,A", 40, 24, 4, 0, 10, 96},
        {"B,G,R, odd resolution", 16, 16, 3, 0, 100, 299},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Padding bytes at each row's end show whether the stride, not the width, steps between
        // rows.
        const int stride = c.width * c.bytesPerPixel + c.padding;
        const std::vector<uint8_t> pixels = imagetest::Pattern(c.width, c.height, c.bytesPerPixel, stride, 7);
        const std::string path = dir / "direct.jpg";
        CQtHelper helper = Configured("jpg", path, c.quality, c.dpi);
        ASSERT_EQ(0, helper.SaveImageData((void*)pixels.data(), c.width, c.height, stride,
                                          c.bytesPerPixel * 16 + 1));
        EXPECT_EQ(QtWritten(pixels, c.width, c.height, stride, c.bytesPerPixel, c.quality, c.dpi),
                  testfs::readFile(path));
    }
}

TEST(BgrJpegEncoder, RedAndBlueStayInPlace)
{
    ScratchDir dir;
    // Blocks of 16 x 16 pixels, so that the halved colour planes keep each
    // block's colour in its centre. Bytes B, G, R.
    const uint8_t colours[][3] = {{0, 0, 255}, {255, 0, 0}, {0, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    const int blocks = int(sizeof colours / sizeof colours[0]);
    const int width = 16 * blocks, height = 16, stride = width * 3;
    std::vector<uint8_t> pixels(size_t(stride) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            memcpy(&pixels[size_t(y) * stride + size_t(x) * 3], colours[x / 16], 3);
    const std::string path = dir / "colours.jpg";
    CQtHelper helper = Configured("jpg", path, 95, 200);
    ASSERT_EQ(0, helper.SaveImageData(pixels.data(), width, height, stride, 0x31));
    const QImage back = imagetest::Load(path);
    ASSERT_EQ(QSize(width, height), back.size());
    for (int b = 0; b < blocks; ++b) {
        SCOPED_TRACE(b);
        const QRgb got = back.pixel(16 * b + 8, 8);
        // Tolerance 8 allows for JPEG loss at quality 95; swapping red and blue would miss by
        // about 255 in the first two blocks.
        EXPECT_NEAR(colours[b][2], qRed(got), 8);
        EXPECT_NEAR(colours[b][1], qGreen(got), 8);
        EXPECT_NEAR(colours[b][0], qBlue(got), 8);
    }
}

TEST(BgrJpegEncoder, FailsWhenTheStreamIsNotTaken)
{
    const std::vector<uint8_t> pixels = imagetest::Pattern(512, 512, 3, 1536, 3);
    CBgrJpegEncoder encoder;
    std::string error;
    // A full disk.
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // Writes to /dev/full fail for lack of space, and the error text must say so.
    EXPECT_FALSE(encoder.Write(full, pixels.data(), 512, 512, 1536, 3, {95, 200, 200}, &error));
    EXPECT_NE(std::string::npos, error.find("space")) << error;
    close(full);
    // A descriptor open for reading only.
    ScratchDir dir;
    ASSERT_TRUE(testfs::writeFile(dir / "r", ""));
    const int readOnly = open((dir / "r").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    error.clear();
    // A descriptor open only for reading refuses the write; the test requires only a nonempty
    // error.
    EXPECT_FALSE(encoder.Write(readOnly, pixels.data(), 512, 512, 1536, 3, {95, 200, 200}, &error));
    EXPECT_FALSE(error.empty());
    close(readOnly);
    // Sizes the encoder cannot take are refused before anything is written.
    EXPECT_FALSE(encoder.Write(1, pixels.data(), 70000, 1, 210000, 3, {95, 200, 200}, &error));
    EXPECT_FALSE(encoder.Write(1, pixels.data(), 8, 8, 8, 2, {95, 200, 200}, &error));
}

TEST(BgrJpegEncoder, UnwritableFolderLeavesNothing)
{
    ScratchDir dir;
    const std::vector<uint8_t> pixels = imagetest::Pattern(8, 8, 3, 24);
    CQtHelper helper = Configured("jpg", dir / "missing-folder/a.jpg", 95, 200);
    // The target folder does not exist; the call fails with -216 and leaves no entry in the
    // scratch folder, not even that folder.
    EXPECT_EQ(-216, helper.SaveImageData((void*)pixels.data(), 8, 8, 24, 0x31));
    EXPECT_EQ(std::vector<std::string>{}, testfs::listDir(dir.path()));
}
