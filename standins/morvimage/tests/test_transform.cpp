// Rotation, grey, black-and-white and cut, pixel by pixel.
#include "morvimage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct ImageDeleter
{
    void operator()(McvImage* image) const { mcvReleaseImage(&image); }
};
using ImagePtr = std::unique_ptr<McvImage, ImageDeleter>;

int FmtFor(int channels)
{
    // Any count other than 1 or 3 is taken as four-channel BGRA.
    return channels == 1 ? MCV_GRAY8 : channels == 3 ? MCV_BGR888 : MCV_BGRA8888;
}

// Every byte tells its own position and channel.
ImagePtr Numbered(int w, int h, int channels)
{
    std::vector<uint8_t> src(size_t(w) * h * channels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                src[(size_t(y) * w + x) * channels + c] = uint8_t(y * 40 + x * 4 + c);
    return ImagePtr(mcvLoadFromRGB888Data(src.data(), w, h, FmtFor(channels), 96, 96));
}

const uint8_t* Px(const McvImage* image, int x, int y)
{
    // Rows are assumed packed with no padding, so the offset is (y*width+x)*channels.
    return image->pixels + (size_t(y) * image->width + x) * image->channels;
}

struct TurnCase
{
    float angle;
    // swaps is set where the output's width and height trade places.
    bool swaps;
    // Where the source pixel (x, y) of a w x h picture lands.
    int (*toX)(int x, int y, int w, int h);
    int (*toY)(int x, int y, int w, int h);
};

// For 90 in a 5 x 3 picture, source (0,0) lands at x h-1-0 = 2, y 0: the top-right of the 3-wide
// result. 270 maps like -90, and -180 like 180.
const TurnCase kTurns[] = {
    // Clockwise: the top-left corner goes to the top-right.
    {90.0f, true, [](int, int y, int, int h) { return h - 1 - y; }, [](int x, int, int, int) { return x; }},
    // Counter-clockwise: the top-left corner goes to the bottom-left.
    {-90.0f, true, [](int, int y, int, int) { return y; }, [](int x, int, int w, int) { return w - 1 - x; }},
    {180.0f, false, [](int x, int, int w, int) { return w - 1 - x; },
     [](int, int y, int, int h) { return h - 1 - y; }},
    {-180.0f, false, [](int x, int, int w, int) { return w - 1 - x; },
     [](int, int y, int, int h) { return h - 1 - y; }},
    {270.0f, true, [](int, int y, int, int) { return y; }, [](int x, int, int w, int) { return w - 1 - x; }},
};

TEST(Rotate, DirectionSizeAndEveryPixel)
{
    for (int channels : {1, 3, 4}) {
        const int w = 5, h = 3;
        ImagePtr src = Numbered(w, h, channels);
        ASSERT_TRUE(src);
        for (const TurnCase& t : kTurns) {
            ImagePtr out(mcvRotateImage(src.get(), t.angle));
            ASSERT_TRUE(out) << t.angle;
            EXPECT_EQ(out->width, t.swaps ? h : w) << t.angle;
            EXPECT_EQ(out->height, t.swaps ? w : h) << t.angle;
            EXPECT_EQ(out->channels, channels);
            // Every byte of every channel is checked against its source, so a wrong direction or
            // channel order fails at once.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < channels; ++c)
                        ASSERT_EQ(Px(out.get(), t.toX(x, y, w, h), t.toY(x, y, w, h))[c],
                                  Px(src.get(), x, y)[c])
                            << "angle " << t.angle << " channels " << channels << " at " << x << "," << y;
        }
        // The input stays intact and usable.
        EXPECT_EQ(Px(src.get(), 4, 2)[0], uint8_t(2 * 40 + 4 * 4));
    }
}

TEST(Rotate, ZeroIsACopyAndOddAnglesKeepAllOfThePicture)
{
    ImagePtr src = Numbered(40, 20, 3);
    ImagePtr same(mcvRotateImage(src.get(), 0.0f));
    ASSERT_TRUE(same);
    // The zero turn gives a separate buffer with the same bytes, not a shared one.
    EXPECT_NE(same->pixels, src->pixels);
    EXPECT_EQ(0, memcmp(same->pixels, src->pixels, 40 * 20 * 3));
    ImagePtr turned(mcvRotateImage(src.get(), 30.0f));
    ASSERT_TRUE(turned);
    EXPECT_GE(turned->width, 44); // 40 cos 30 + 20 sin 30 = 44.6
    // 40 sin 30 + 20 cos 30 = 20 + 17.3 = 37.3.
    EXPECT_GE(turned->height, 37);
    // A null source gives a null result.
    EXPECT_EQ(mcvRotateImage(nullptr, 90.0f), nullptr);
}

TEST(Style, GreyIsOneChannelLuma)
{
    // B, G, R pixels: pure blue, green, red, a grey and white.
    std::vector<uint8_t> src = {255, 0, 0, 0, 255, 0, 0, 0, 255, 77, 77, 77, 255, 255, 255};
    ImagePtr colour(mcvLoadFromRGB888Data(src.data(), 5, 1, MCV_BGR888, 96, 96));
    ImagePtr grey(mcvGrayStyle(colour.get()));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->channels, 1);
    EXPECT_EQ(grey->width, 5);
    // These match luma weights of 0.299 R, 0.587 G and 0.114 B, rounded: 0.587*255 = 149.7 gives
    // 150. A grey of 77 stays 77 because the weights sum to one.
    const uint8_t expected[] = {29, 150, 76, 77, 255};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(grey->pixels[i], expected[i]) << i;
    // Grey of grey changes nothing; BGRA drops alpha.
    ImagePtr again(mcvGrayStyle(grey.get()));
    ASSERT_TRUE(again);
    EXPECT_EQ(0, memcmp(again->pixels, grey->pixels, 5));
    std::vector<uint8_t> bgra = {0, 0, 255, 9, 77, 77, 77, 200};
    ImagePtr alpha(mcvLoadFromRGB888Data(bgra.data(), 2, 1, MCV_BGRA8888, 96, 96));
    ImagePtr alphaGrey(mcvGrayStyle(alpha.get()));
    ASSERT_TRUE(alphaGrey);
    // Red with alpha 9 gives 76, the same as opaque red, so alpha has no effect on the grey.
    EXPECT_EQ(alphaGrey->pixels[0], 76);
    EXPECT_EQ(alphaGrey->pixels[1], 77);
}

TEST(Style, ThresholdGivesOnlyBlackAndWhite)
{
    // A one-row ramp whose pixel at x has grey level x.
    std::vector<uint8_t> levels;
    for (int v = 0; v < 256; ++v)
        levels.insert(levels.end(), {uint8_t(v), uint8_t(v), uint8_t(v)});
    ImagePtr ramp(mcvLoadFromRGB888Data(levels.data(), 256, 1, MCV_BGR888, 96, 96));
    ImagePtr bw(mcvThreshold(ramp.get(), 128));
    ASSERT_TRUE(bw);
    EXPECT_EQ(bw->channels, 1);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(bw->pixels[v], v >= 128 ? 255 : 0) << v;
    // A negative threshold is refused, as is a null image.
    EXPECT_EQ(mcvThreshold(ramp.get(), -1), nullptr);
    EXPECT_EQ(mcvThreshold(nullptr, 128), nullptr);
}

TEST(Cut, BoxAndStraightenedQuad)
{
    ImagePtr src = Numbered(60, 40, 3);
    // Corners are inclusive, so 10 to 29 is 20 pixels wide and 5 to 24 is 20 high.
    McvRect box = {{{10, 5}, {29, 5}, {29, 24}, {10, 24}}, 100, MCV_CUT_QUAD};
    ImagePtr cut(mcvCutR(src.get(), &box, box.cutMode));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->width, 20);
    EXPECT_EQ(cut->height, 20);
    // The cut's first and last pixels are the source's (10,5) and (29,24), with no shift or
    // resampling at the edges.
    EXPECT_EQ(0, memcmp(Px(cut.get(), 0, 0), Px(src.get(), 10, 5), 3));
    EXPECT_EQ(0, memcmp(Px(cut.get(), 19, 19), Px(src.get(), 29, 24), 3));

    // A turned quadrilateral comes out upright, sized by its sides.
    McvRect quad = {{{20, 5}, {50, 15}, {40, 35}, {10, 25}}, 100, MCV_CUT_QUAD};
    ImagePtr straight(mcvCutR(src.get(), &quad, MCV_CUT_QUAD));
    ASSERT_TRUE(straight);
    // The long sides measure sqrt(30²+10²) ≈ 31.6 and the short ones sqrt(10²+20²) ≈ 22.4; the
    // checks allow 32 to 34 and 22 to 24.
    EXPECT_NEAR(straight->width, 33, 1);
    EXPECT_NEAR(straight->height, 23, 1);
    ImagePtr bounding(mcvCutR(src.get(), &quad, MCV_CUT_BOUNDING_BOX));
    ASSERT_TRUE(bounding);
    // The bounding box spans x 10 to 50 and y 5 to 35 inclusive: 41 by 31.
    EXPECT_EQ(bounding->width, 41);
    EXPECT_EQ(bounding->height, 31);

    McvRect outside = {{{-1, 0}, {20, 0}, {20, 20}, {0, 20}}, 100, MCV_CUT_QUAD};
    // One corner at x -1 lies outside the picture, and the whole cut is refused.
    EXPECT_EQ(mcvCutR(src.get(), &outside, MCV_CUT_QUAD), nullptr);
    McvRect crossed = {{{10, 5}, {29, 24}, {29, 5}, {10, 24}}, 100, MCV_CUT_QUAD};
    // The same four points taken out of order make the sides cross, and the cut is refused.
    EXPECT_EQ(mcvCutR(src.get(), &crossed, MCV_CUT_QUAD), nullptr);
    // An unknown cut mode and a null rect are refused.
    EXPECT_EQ(mcvCutR(src.get(), &box, 7), nullptr);
    EXPECT_EQ(mcvCutR(src.get(), nullptr, MCV_CUT_QUAD), nullptr);
}

// A turned picture is made when first needed, from its own copy of the
// source: releasing the source first, and another picture of its size taking
// that memory over, changes nothing.
TEST(Rotate, TurnMadeAfterItsSourceIsReleased)
{
    const int w = 700, h = 600; // large enough for released memory to be kept and reused
    ImagePtr source = Numbered(w, h, 3);
    ASSERT_TRUE(source);
    ImagePtr early(mcvRotateImage(source.get(), 30.0f));
    // mcvGetImageData makes the early turn's pixels now, while the source is alive; they are
    // copied as the reference.
    ASSERT_TRUE(early && mcvGetImageData(early.get()));
    const std::vector<uint8_t> expected(early->pixels,
                                        early->pixels + size_t(early->width) * early->height * 3);

    // This turn is not made yet; it is made only at mcvGetImageData below, after the source is
    // gone.
    ImagePtr late(mcvRotateImage(source.get(), 30.0f));
    ASSERT_TRUE(late);
    source.reset();
    std::vector<uint8_t> zeros(size_t(w) * h * 3, 0);
    // A zero picture of the same size may take over the released memory. If the late turn read
    // from there, it would come out black.
    ImagePtr other(mcvLoadFromRGB888Data(zeros.data(), w, h, MCV_BGR888, 96, 96));
    ASSERT_TRUE(other);
    const uint8_t* made = mcvGetImageData(late.get());
    ASSERT_TRUE(made);
    ASSERT_EQ(early->width, late->width);
    ASSERT_EQ(early->height, late->height);
    // The late turn must match the early one byte for byte.
    EXPECT_EQ(0, memcmp(expected.data(), made, expected.size()));
}

TEST(Transforms, RefuseNoImage)
{
    EXPECT_EQ(mcvAdjustSkew(nullptr, 0), nullptr);
    EXPECT_EQ(mcvGrayStyle(nullptr), nullptr);
    // Detection on a null image gives an empty list rather than failing.
    McvRectList none = mcvDetectRect1(nullptr, 0, 0);
    EXPECT_EQ(none.count, 0);
    ImagePtr src = Numbered(60, 40, 3);
    // Skew mode 2 is refused.
    EXPECT_EQ(mcvAdjustSkew(src.get(), 2), nullptr);
    // mcvInit reports 0.
    EXPECT_EQ(mcvInit(), 0);
}

} // namespace
