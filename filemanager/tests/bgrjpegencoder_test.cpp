// The direct JPG route of SaveImageData writes the file Qt's image writer
// writes from the same pixels, keeps red and blue where they were, and fails
// cleanly when its descriptor does not take the stream.
#include "bgrjpegencoder.h"
#include "cqthelper.h"
#include "imagetestutil.h"
#include "testfs.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using testfs::ScratchDir;

namespace {

// What the Qt route made of the same buffer before: the picture in Qt's byte
// order, written by Qt's writer with the same quality and resolution.
std::string QtWritten(const std::vector<uint8_t>& pixels, int width, int height, int stride,
                      int bytesPerPixel, int quality, int dpi)
{
    QImage image;
    if (bytesPerPixel == 1) {
        // One byte per pixel goes into an 8-bit indexed image whose table maps index i to grey (i,
        // i, i), for example 0x80 to 0xFF808080.
        image = QImage(width, height, QImage::Format_Indexed8);
        QVector<QRgb> greys(256);
        for (int i = 0; i < 256; ++i)
            greys[i] = 0xFF000000u | (QRgb)i * 0x010101u;
        image.setColorTable(greys);
        for (int r = 0; r < height; ++r)
            memcpy(image.scanLine(r), pixels.data() + size_t(r) * size_t(stride), size_t(width));
    } else if (bytesPerPixel == 3) {
        // Format_RGB888 reads the bytes as R,G,B; rgbSwapped turns the test's B,G,R bytes into
        // their real colours and returns an image that no longer points into pixels.
        image = QImage(pixels.data(), width, height, stride, QImage::Format_RGB888).rgbSwapped();
    } else {
        // copy() detaches the image from pixels, which only borrows the caller's buffer.
        image = QImage(pixels.data(), width, height, stride, QImage::Format_ARGB32).copy();
    }
    // Dots per inch become dots per metre, truncated: 200 dpi gives 7874 and 299 dpi gives 11771.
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

// A helper aimed at a JPG file at path, with quality as its compression and dpi on both axes.
CQtHelper Jpg(const std::string& path, int quality, int dpi)
{
    CQtHelper helper;
    std::string format = "jpg";
    std::string p = path;
    helper.SetFormat(format);
    helper.SetFilePath(p);
    helper.SetCompression(quality);
    helper.SetXResolution(dpi);
    helper.SetYResolution(dpi);
    return helper;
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
    // Padding adds bytes after each row, so the padded case has a stride of 33 * 3 + 5 = 104;
    // quality runs from 10 to 100.
    const Case cases[] = {
        {"grey", 37, 21, 1, 0, 95, 200},
        {"B,G,R", 64, 48, 3, 0, 95, 200},
        {"B,G,R, padded rows", 33, 17, 3, 5, 50, 200},
        {"B,G,R,A", 40, 24, 4, 0, 10, 96},
        {"B,G,R, odd resolution", 16, 16, 3, 0, 100, 299},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int stride = c.width * c.bytesPerPixel + c.padding;
        const std::vector<uint8_t> pixels = imagetest::Pattern(c.width, c.height, c.bytesPerPixel, stride, 7);
        // Every case writes to the same path, replacing the file from the case before.
        const std::string path = dir / "direct.jpg";
        CQtHelper helper = Jpg(path, c.quality, c.dpi);
        // The image type is bytesPerPixel * 16 + 1: 0x11 for grey, 0x31 for three bytes, 0x41 for
        // four.
        ASSERT_EQ(0, helper.SaveImageData((void*)pixels.data(), c.width, c.height, stride,
                                          c.bytesPerPixel * 16 + 1));
        // The file must equal Qt's output byte for byte, not merely look alike.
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
    CQtHelper helper = Jpg(path, 95, 200);
    ASSERT_EQ(0, helper.SaveImageData(pixels.data(), width, height, stride, 0x31));
    const QImage back = imagetest::Load(path);
    ASSERT_EQ(QSize(width, height), back.size());
    for (int b = 0; b < blocks; ++b) {
        SCOPED_TRACE(b);
        // The sample is taken at each block's centre (16 * b + 8, 8), away from blending at block
        // edges; a tolerance of 8 absorbs JPEG loss.
        const QRgb got = back.pixel(16 * b + 8, 8);
        // Red is compared with the last byte of each colour, which would fail if the encoder
        // swapped red and blue.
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
    EXPECT_FALSE(encoder.Write(full, pixels.data(), 512, 512, 1536, 3, {95, 200, 200}, &error));
    EXPECT_NE(std::string::npos, error.find("space")) << error;
    close(full);
    // A descriptor open for reading only.
    ScratchDir dir;
    ASSERT_TRUE(testfs::writeFile(dir / "r", ""));
    // Writes through a descriptor opened for reading only fail, so the encoder must report an
    // error here too.
    const int readOnly = open((dir / "r").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    error.clear();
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
    CQtHelper helper = Jpg(dir / "missing-folder/a.jpg", 95, 200);
    // A file in a folder that does not exist gives -216, and the scratch folder is left without
    // any entry, not even a partial file.
    EXPECT_EQ(-216, helper.SaveImageData((void*)pixels.data(), 8, 8, 24, 0x31));
    EXPECT_EQ(std::vector<std::string>{}, testfs::listDir(dir.path()));
}
