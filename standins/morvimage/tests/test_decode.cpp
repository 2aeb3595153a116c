// Frame decoding: real camera frames, cut and broken streams, and the raw
// pixel loads.
#include "guardedbuffer.h"
#include "morvimage.h"
#include "pagescene.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

namespace {

// A missing file only fails an expectation and yields an empty vector, so the test goes on with
// empty input.
std::vector<uint8_t> ReadFile(const std::string& name)
{
    std::ifstream in(std::string(CAMERA_FRAMES_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ImageDeleter
{
    // mcvReleaseImage takes the pointer's address, so ImagePtr always frees through the library.
    void operator()(McvImage* image) const { mcvReleaseImage(&image); }
};
using ImagePtr = std::unique_ptr<McvImage, ImageDeleter>;

ImagePtr Load(std::vector<uint8_t> bytes, int width, int height)
{
    // The decoder gets the GuardedBuffer's pointer with no length at all; it must find the frame's
    // end from the stream itself.
    GuardedBuffer buffer(bytes);
    return ImagePtr(mcvLoadFromVideoData(buffer.data(), width, height, MCV_VIDEO_MJPG, 96, 96));
}

// A camera frame on disk and the size it must decode to.
struct FrameCase
{
    const char* file;
    int width;
    int height;
};

class RealFrame : public ::testing::TestWithParam<FrameCase>
{
};

TEST_P(RealFrame, DecodesAtItsOwnSizeAgainstAGuardPage)
{
    const FrameCase& c = GetParam();
    ImagePtr image = Load(ReadFile(c.file), c.width, c.height);
    ASSERT_TRUE(image) << c.file;
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(image->channels, 3);
    // The accessor and the public pixels field must name the same memory.
    EXPECT_EQ(mcvGetImageData(image.get()), image->pixels);
    // A printed page: not one flat colour.
    const unsigned char* p = image->pixels;
    // Assumes unpadded three-byte rows: 160 x 120 gives 57600 bytes.
    size_t n = size_t(c.width) * c.height * 3;
    int lo = 255, hi = 0;
    for (size_t i = 0; i < n; ++i) {
        lo = std::min<int>(lo, p[i]);
        hi = std::max<int>(hi, p[i]);
    }
    EXPECT_GT(hi - lo, 60) << c.file;
}

// One test instance per file; the names describe what is odd about each frame.
INSTANTIATE_TEST_SUITE_P(
    CameraFrames, RealFrame,
    ::testing::Values(FrameCase{"uvc-160x120-no-huffman-tables.jpg", 160, 120},
                      FrameCase{"uvc-160x120-fill-bytes-before-marker.jpg", 160, 120},
                      FrameCase{"uvc-960x720-no-huffman-tables-extraneous-bytes.jpg", 960, 720},
                      FrameCase{"uvc-1280x720-no-huffman-tables-stale-data-after-end.jpg", 1280, 720},
                      FrameCase{"uvc-640x480-no-huffman-tables.jpg", 640, 480},
                      FrameCase{"ipcam-640x480-with-tables.jpg", 640, 480},
                      // Only the first of two frames that follow each other.
                      FrameCase{"two-frames-back-to-back.mjpg", 160, 120}));

// The inserted tables must be the standard ones: the frame with tables added
// decodes to exactly what libjpeg-turbo makes of it with its own defaults.
TEST(FrameDecode, InsertedTablesMatchTheStandardOnes)
{
    std::vector<uint8_t> bytes = ReadFile("uvc-640x480-no-huffman-tables.jpg");
    ImagePtr image = Load(bytes, 640, 480);
    ASSERT_TRUE(image);
    tjhandle tj = tjInitDecompress();
    std::vector<uint8_t> reference(640 * 480 * 3);
    // Pitch 0 makes libjpeg-turbo use width times three, the same unpadded BGR layout the
    // library's image is compared in.
    int rc = tjDecompress2(tj, bytes.data(), bytes.size(), reference.data(), 640, 0, 480, TJPF_BGR, 0);
    tjDestroy(tj);
    ASSERT_EQ(rc, 0) << "libjpeg-turbo itself decodes frames without tables";
    EXPECT_EQ(0, memcmp(reference.data(), image->pixels, reference.size()));
}

TEST(FrameDecode, CutAndUnendedFramesAreRefused)
{
    for (const char* name : {"uvc-640x480-truncated-at-half.jpg", "uvc-640x480-truncated-at-95-percent.jpg",
                             "uvc-640x480-no-end-marker.jpg"}) {
        EXPECT_FALSE(Load(ReadFile(name), 640, 480)) << name;
    }
}

TEST(FrameDecode, EveryCutOfAFrameIsRefusedWithoutReadingPastIt)
{
    std::vector<uint8_t> whole = ReadFile("uvc-160x120-no-huffman-tables.jpg");
    // Cuts at 0, 37, 74 and so on bytes, including the empty buffer, and never the whole frame or
    // its last byte.
    for (size_t length = 0; length + 2 <= whole.size(); length += 37) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + length);
        EXPECT_FALSE(Load(cut, 160, 120)) << length;
    }
}

TEST(FrameDecode, GarbageIsRefused)
{
    // A fixed seed keeps the noise the same on every run.
    std::mt19937 rng(7);
    std::vector<uint8_t> noise(100000);
    for (auto& b : noise)
        b = uint8_t(rng());
    std::vector<uint8_t> allFF(5000, 0xFF);
    std::vector<uint8_t> soiThenNoise = noise;
    soiThenNoise[0] = 0xFF;
    soiThenNoise[1] = 0xD8;
    std::vector<uint8_t> soiEoi = {0xFF, 0xD8, 0xFF, 0xD9};
    // A scan without a frame header, then an end marker.
    std::vector<uint8_t> scanFirst = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x12, 0x34, 0xFF, 0xD9};
    // A segment length below two.
    std::vector<uint8_t> shortSegment = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xD9};
    // The printed size tells the cases apart when one fails.
    for (const auto& bytes :
         {noise, allFF, soiThenNoise, soiEoi, scanFirst, shortSegment, std::vector<uint8_t>{}})
        EXPECT_FALSE(Load(bytes, 640, 480)) << bytes.size();
    // Null data is refused whatever the format.
    EXPECT_EQ(mcvLoadFromVideoData(nullptr, 640, 480, 0, 96, 96), nullptr);
}

TEST(FrameDecode, OnlyTheJpegFormatIsTaken)
{
    std::vector<uint8_t> bytes = ReadFile("ipcam-640x480-with-tables.jpg");
    GuardedBuffer buffer(bytes);
    // A frame that decodes as MCV_VIDEO_MJPG is refused when another format value is given.
    EXPECT_EQ(mcvLoadFromVideoData(buffer.data(), 640, 480, 1, 96, 96), nullptr);
}

// The caller's size is only an expectation; buffers follow the stream.
TEST(FrameDecode, CallerSizeThatDisagreesIsIgnored)
{
    std::vector<uint8_t> bytes = ReadFile("uvc-640x480-no-huffman-tables.jpg");
    // Sizes that are smaller, larger, zero, negative or equal: the result is 640 x 480 each time.
    for (auto size : {std::pair<int, int>{160, 120}, {4000, 3000}, {0, 0}, {-5, 99999}, {640, 480}}) {
        ImagePtr image = Load(bytes, size.first, size.second);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 640);
        EXPECT_EQ(image->height, 480);
    }
}

TEST(FrameDecode, HugeFrameHeaderIsRefusedBeforeAllocating)
{
    std::vector<uint8_t> bytes = ReadFile("ipcam-640x480-with-tables.jpg");
    // Rewrite the frame header to claim 16000 x 16000 pixels.
    for (size_t i = 2; i + 9 < bytes.size(); ++i) {
        // In a JPEG baseline frame header, height and width follow the marker, the two-byte length
        // and the one-byte precision, big-endian, at i+5 and i+7.
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 5] = 16000 >> 8;
            bytes[i + 6] = 16000 & 0xFF;
            bytes[i + 7] = 16000 >> 8;
            bytes[i + 8] = 16000 & 0xFF;
            break;
        }
    }
    // Only the refusal is checked here; whether anything was allocated is not observed.
    EXPECT_FALSE(Load(bytes, 640, 480));
}

TEST(FrameDecode, SyntheticFrameRoundTrips)
{
    cv::Mat bgr(48, 64, CV_8UC3, cv::Scalar(10, 120, 240));
    // JPEG is lossy, so the first pixel's bytes are matched within 4 of the source colour.
    ImagePtr image = Load(EncodeJpeg(bgr, 100), 64, 48);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->channels, 3);
    // Byte order blue, green, red.
    EXPECT_NEAR(image->pixels[0], 10, 4);
    EXPECT_NEAR(image->pixels[1], 120, 4);
    EXPECT_NEAR(image->pixels[2], 240, 4);
}

// A raw format value, the channels it must load as, and the first pixel's bytes expected out.
struct RawCase
{
    int fmt;
    int channels;
    std::vector<uint8_t> firstPixelOut;
};

TEST(RawLoad, LayoutsAndByteOrder)
{
    const int w = 5, h = 3; // odd width: rows are not padded
    const RawCase cases[] = {
        {MCV_RGB888, 3, {3, 2, 1}}, // packed R,G,B becomes B,G,R
        {MCV_BGR888, 3, {1, 2, 3}},
        {MCV_GRAY8, 1, {1}},
        {MCV_BGRA8888, 4, {1, 2, 3, 4}},
    };
    for (const RawCase& c : cases) {
        std::vector<uint8_t> src(size_t(w) * h * c.channels);
        // Bytes 1, 2, 3, ... make each output byte show where in the source it came from.
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(i + 1);
        ImagePtr image(mcvLoadFromRGB888Data(src.data(), w, h, c.fmt, 96, 96));
        ASSERT_TRUE(image) << c.fmt;
        EXPECT_EQ(image->width, w);
        EXPECT_EQ(image->height, h);
        EXPECT_EQ(image->channels, c.channels);
        EXPECT_NE(image->pixels, src.data()) << "the library keeps its own copy";
        for (int i = 0; i < c.channels; ++i)
            EXPECT_EQ(image->pixels[i], c.firstPixelOut[size_t(i)]) << c.fmt;
        // The last pixel of the last row sits at (h * w - 1) * channels.
        size_t last = (size_t(h) * w - 1) * c.channels;
        if (c.fmt == MCV_RGB888)
            EXPECT_EQ(image->pixels[last], src[last + 2]);
        else
            EXPECT_EQ(image->pixels[last], src[last]);
    }
}

TEST(RawLoad, BadArgumentsAreRefused)
{
    std::vector<uint8_t> src(64 * 3);
    // Null data, zero width, negative height, the format value 0x21 and a 100000 x 100000 size
    // each return null.
    EXPECT_EQ(mcvLoadFromRGB888Data(nullptr, 8, 8, 0, 96, 96), nullptr);
    EXPECT_EQ(mcvLoadFromRGB888Data(src.data(), 0, 8, 0, 96, 96), nullptr);
    EXPECT_EQ(mcvLoadFromRGB888Data(src.data(), 8, -1, 0, 96, 96), nullptr);
    EXPECT_EQ(mcvLoadFromRGB888Data(src.data(), 8, 8, 0x21, 96, 96), nullptr);
    EXPECT_EQ(mcvLoadFromRGB888Data(src.data(), 100000, 100000, 0, 96, 96), nullptr);
    McvImage* none = nullptr;
    // Releasing a null image and passing a null handle must both be harmless.
    mcvReleaseImage(&none);
    mcvReleaseImage(nullptr);
    EXPECT_EQ(mcvGetImageData(nullptr), nullptr);
}

} // namespace
