// The image library wrapper on the real libMorvImage: load rules, crop with
// deskew, rotation, colour styles, image information and the YUYV converter.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "morvimagelibrary.h"
#include "pagescene.h"

namespace {

// Result of GetImageInfo together with the values written to its out-parameters.
struct Info
{
    int ret;
    void* data;
    int width, height, type;
};

Info InfoOf(CMorvImageLibrary& image)
{
    // Starts from sentinel values (pointer 0x1, sizes and type -7) so a test can tell
    // out-parameters the wrapper left unwritten from ones it set.
    Info i{0, reinterpret_cast<void*>(0x1), -7, -7, -7};
    i.ret = image.GetImageInfo(&i.data, &i.width, &i.height, &i.type);
    return i;
}

// A w x h B,G,R picture whose bytes tell their position.
std::vector<unsigned char> Numbered(int w, int h)
{
    // Byte i holds i % 251; 251 is prime, so the pattern does not repeat in step with 3-byte
    // pixels or row lengths and a misplaced byte shows up.
    std::vector<unsigned char> px(size_t(w) * h * 3);
    for (size_t i = 0; i < px.size(); ++i) {
        px[i] = static_cast<unsigned char>(i % 251);
    }
    return px;
}

TEST(MorvImageLibrary, WithoutAnImageEveryStepAnswersNoImage)
{
    CMorvImageLibrary image;
    // -75 is what each of these steps answers while no image is loaded.
    EXPECT_EQ(-75, image.SetAutoCrop(0));
    EXPECT_EQ(-75, image.SetImageRotateMode(1));
    EXPECT_EQ(-75, image.SetImageColorStyle(1));
    EXPECT_EQ(-75, image.SetImageDPI(200, 200));
    EXPECT_EQ(-75, image.SetImageJPGQuality(80));
    Info i = InfoOf(image);
    EXPECT_EQ(-75, i.ret);
    EXPECT_EQ(reinterpret_cast<void*>(0x1), i.data) << "nothing written";
    EXPECT_EQ(-7, i.width);
    EXPECT_EQ(-7, i.type);
    // Range checks come first.
    EXPECT_EQ(-1, image.SetAutoCrop(-1));
    EXPECT_EQ(-1, image.SetAutoCrop(2));
    EXPECT_EQ(-1, image.SetImageColorStyle(3));
    EXPECT_EQ(-1, image.SetImageDPI(71, 200));
    EXPECT_EQ(-1, image.SetImageJPGQuality(0));
    // Rotation modes outside 1..3 do nothing, image or not.
    EXPECT_EQ(0, image.SetImageRotateMode(0));
    EXPECT_EQ(0, image.SetImageRotateMode(4));
}

TEST(MorvImageLibrary, OneLoadAtATimeAndUndecodableFramesGiveNoImage)
{
    std::vector<unsigned char> px = Numbered(4, 2);
    CMorvImageLibrary image;
    // A second load without ReleaseImageResource is refused with -76, whether RGB or video data;
    // after the release the wrapper reports no image again.
    ASSERT_EQ(0, image.LoadRGB888Image(px.data(), 4, 2, 0x31));
    EXPECT_EQ(-76, image.LoadRGB888Image(px.data(), 4, 2, 0x31));
    EXPECT_EQ(-76, image.LoadVideoData(px.data(), 4, 2, 0));
    image.ReleaseImageResource();
    EXPECT_EQ(-75, InfoOf(image).ret);
    // Not a JPEG stream: no image, and the wrapper stays usable.
    std::vector<unsigned char> garbage(64, 0x5A);
    // A failed decode answers -75 and leaves nothing loaded, which is why the following RGB load
    // succeeds instead of answering -76.
    EXPECT_EQ(-75, image.LoadVideoData(garbage.data(), 4, 2, 0));
    EXPECT_EQ(0, image.LoadRGB888Image(px.data(), 4, 2, 0x31));
}

TEST(MorvImageLibrary, InfoDescribesContiguousPixelsAndTheirLayout)
{
    std::vector<unsigned char> px = Numbered(5, 3);
    CMorvImageLibrary image;
    ASSERT_EQ(0, image.LoadRGB888Image(px.data(), 5, 3, 0x31));
    Info i = InfoOf(image);
    ASSERT_EQ(0, i.ret);
    EXPECT_EQ(5, i.width);
    EXPECT_EQ(3, i.height);
    EXPECT_EQ(0x31, i.type);
    // Compares all 5 × 3 × 3 = 45 loaded B,G,R bytes with what the wrapper hands back.
    EXPECT_EQ(0, memcmp(i.data, px.data(), px.size())) << "rows of width x 3 bytes, no padding";
    ASSERT_EQ(0, image.SetImageColorStyle(1));
    // Colour style 1 changes the reported type from 0x31 to 0x11 on the same loaded image.
    EXPECT_EQ(0x11, InfoOf(image).type);
}

TEST(MorvImageLibrary, RotationTurnsLeftForMode1AndRightForMode2)
{
    // 2 x 1: left pixel (1,2,3), right pixel (4,5,6).
    const struct
    {
        int mode;
        int width, height;
        unsigned char first[3];
    } cases[] = {
        {1, 1, 2, {4, 5, 6}}, // -90: the right pixel goes up
        {2, 1, 2, {1, 2, 3}}, // +90: the left pixel goes up
        {3, 2, 1, {4, 5, 6}}, {0, 2, 1, {1, 2, 3}}, {4, 2, 1, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        unsigned char px[6] = {1, 2, 3, 4, 5, 6};
        CMorvImageLibrary image;
        ASSERT_EQ(0, image.LoadRGB888Image(px, 2, 1, 0x31));
        EXPECT_EQ(0, image.SetImageRotateMode(c.mode));
        Info i = InfoOf(image);
        EXPECT_EQ(c.width, i.width);
        EXPECT_EQ(c.height, i.height);
        EXPECT_EQ(0, memcmp(i.data, c.first, 3));
    }
}

TEST(MorvImageLibrary, ColourStyles)
{
    // Four B,G,R pixels: pure red, then greys of 200, 10 and 127.
    std::vector<unsigned char> px = {0, 0, 255, 200, 200, 200, 10, 10, 10, 127, 127, 127};
    const struct
    {
        int style;
        int type;
        std::vector<unsigned char> pixels;
    } cases[] = {
        {0, 0x31, px},
        {1, 0x11, {76, 200, 10, 127}},
        {2, 0x11, {0, 255, 0, 0}},
    };
    // Style 0 keeps three-byte pixels; style 1 gives one byte each, pure red becoming 76 (about
    // 0.299 × 255) and greys keeping their level; style 2 gives one byte each of 0 or 255, with
    // 200 going to 255 and 127 and below to 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        CMorvImageLibrary image;
        ASSERT_EQ(0, image.LoadRGB888Image(px.data(), 4, 1, 0x31));
        EXPECT_EQ(0, image.SetImageColorStyle(c.style));
        Info i = InfoOf(image);
        EXPECT_EQ(c.type, i.type);
        EXPECT_EQ(0, memcmp(i.data, c.pixels.data(), c.pixels.size()));
    }
}

TEST(MorvImageLibrary, CropStraightensAndCutsToThePage)
{
    PageScene s;
    s.name = "wrapper";
    s.page = {600, 780};
    // A 600 × 780 page turned by -6 degrees, rendered to a JPEG that is loaded as a 1280 × 960
    // frame.
    s.angle = -6;
    RenderedScene r = RenderScene(s);
    CMorvImageLibrary image;
    ASSERT_EQ(0, image.LoadVideoData(r.jpeg.data(), 1280, 960, 0));
    EXPECT_EQ(-1, image.SetAutoCrop(2));
    EXPECT_EQ(1280, InfoOf(image).width) << "a refused mode changes nothing";
    EXPECT_EQ(0, image.SetAutoCrop(0));
    Info i = InfoOf(image);
    // The crop must come out close to the page's own size, within 12 and 15 pixels, so the page
    // has been straightened as well as cut out.
    EXPECT_NEAR(i.width, 600, 12);
    EXPECT_NEAR(i.height, 780, 15);
    EXPECT_EQ(0x31, i.type);
}

TEST(MorvImageLibrary, CropWithoutAPageCutsNothing)
{
    PageScene s;
    s.name = "desk";
    s.page_ = false;
    RenderedScene r = RenderScene(s);
    CMorvImageLibrary image;
    ASSERT_EQ(0, image.LoadVideoData(r.jpeg.data(), 1280, 960, 0));
    EXPECT_EQ(0, image.SetAutoCrop(0));
    Info i = InfoOf(image);
    // With no page in the scene, cropping leaves an image at least as large as the whole frame.
    EXPECT_GE(i.width, 1280);
    EXPECT_GE(i.height, 960);
}

TEST(MorvImageLibrary, YuyvPixels)
{
    // The three channels are packed into bits 0-7, 8-15 and 16-23; with U = V = 128 all three are
    // equal, so Y 255 gives 219 and Y 16 gives 13 in each.
    EXPECT_EQ(219 | 219 << 8 | 219 << 16, CMorvImageLibrary::convert_yuv_to_rgb_pixel(255, 128, 128));
    EXPECT_EQ(13 | 13 << 8 | 13 << 16, CMorvImageLibrary::convert_yuv_to_rgb_pixel(16, 128, 128));
    CMorvImageLibrary converter;
    unsigned char src[8] = {255, 128, 255, 128, 16, 128, 16, 128};
    std::vector<unsigned char> dst(12, 0xAA);
    // 8 YUYV bytes are 4 pixels, each pair sharing one U and V, so the output needs 4 × 1 × 3 = 12
    // bytes; a size of 11 is refused.
    ASSERT_EQ(0, converter.YUYV422ToRGB888(src, dst.data(), 12, 4, 1));
    EXPECT_EQ((std::vector<unsigned char>{219, 219, 219, 219, 219, 219, 13, 13, 13, 13, 13, 13}), dst);
    std::vector<unsigned char> untouched(12, 0xAA);
    // Each refusal returns -1 before writing, which the last check confirms by finding all 12
    // bytes still 0xAA.
    EXPECT_EQ(-1, converter.YUYV422ToRGB888(src, untouched.data(), 11, 4, 1));
    EXPECT_EQ(-1, converter.YUYV422ToRGB888(src, untouched.data(), 12, 65536, 65536)) << "wraps in 32 bits";
    EXPECT_EQ(-1, converter.YUYV422ToRGB888(src, untouched.data(), 12, 3, 1)) << "odd pixel count";
    EXPECT_EQ(std::vector<unsigned char>(12, 0xAA), untouched);
}

} // namespace
