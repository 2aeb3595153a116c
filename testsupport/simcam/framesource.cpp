/*
 * Renders a synthetic page lying slightly rotated on a wood-grain desk as RGB, then derives from
 * that one picture the three encodings a simulated camera serves: a 4:2:2 JPEG from libjpeg-turbo,
 * the same JPEG with its Huffman table segments cut out, and packed YUYV. drawPage lays out the
 * page with a fixed-seed generator, renderDocumentPage samples that page through a rotation for
 * every output pixel, and encode ties the steps together. frameForSize keeps one EncodedFrame per
 * width and height under a mutex, so each size is rendered and compressed at most once per
 * process.
 */
#include "framesource.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace simcam {
namespace {

// Deterministic generator so that every size shows the same page layout.
class Lcg
{
public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    double next()
    {
        // The multiply and add wrap modulo 2^32 through unsigned overflow, which is well defined
        // for uint32_t.
        state_ = state_ * 1664525u + 1013904223u;
        // Keeps the top 24 bits of the state and divides by 2^24, so the result lies in [0, 1); a
        // state of 0x80000000 gives 0.5.
        return (state_ >> 8) / double(1u << 24);
    }
    // Uniform in [lo, hi), because next() never reaches 1.
    double range(double lo, double hi) { return lo + (hi - lo) * next(); }

private:
    uint32_t state_;
};

// Mixes a pixel's coordinates into 32 bits without any state, so each pixel gets the same noise on
// every render and in any visiting order.
uint32_t hash2(int x, int y)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Grey page at its own resolution, unrotated: 255 paper, darker ink.
struct PageRaster
{
    // Page size in pixels; px holds w * h grey values row by row.
    int w = 0, h = 0;
    std::vector<uint8_t> px;

    // Darkens the rectangle [x0, x1) x [y0, y1), rounded and clipped to the page; taking the
    // minimum keeps the darker value where strokes overlap. A rectangle that rounds to zero width
    // or height still paints one column or row, so thin strokes on small pages do not vanish.
    void fill(double x0, double y0, double x1, double y1, uint8_t ink)
    {
        int ix0 = std::max(0, int(std::lround(x0))), iy0 = std::max(0, int(std::lround(y0)));
        int ix1 = std::min(w, int(std::lround(x1))), iy1 = std::min(h, int(std::lround(y1)));
        if (ix1 <= ix0)
            ix1 = std::min(w, ix0 + 1);
        if (iy1 <= iy0)
            iy1 = std::min(h, iy0 + 1);
        for (int y = iy0; y < iy1; ++y)
            for (int x = ix0; x < ix1; ++x)
                px[size_t(y) * w + x] = std::min(px[size_t(y) * w + x], ink);
    }
    double sample(double u, double v) const
    {
        // Bilinear, so that the turned text has soft edges like a real lens gives.
        u -= 0.5;
        v -= 0.5;
        int x = int(std::floor(u)), y = int(std::floor(v));
        double fx = u - x, fy = v - y;
        // Coordinates off the page repeat its edge pixels, so sampling just outside the border
        // still returns paper.
        auto at = [this](int xx, int yy) -> double {
            xx = std::clamp(xx, 0, w - 1);
            yy = std::clamp(yy, 0, h - 1);
            return px[size_t(yy) * w + xx];
        };
        return (at(x, y) * (1 - fx) + at(x + 1, y) * fx) * (1 - fy) +
               (at(x, y + 1) * (1 - fx) + at(x + 1, y + 1) * fx) * fy;
    }
};

// Lays out a title, up to seven paragraphs and one framed figure in proportions of the page size.
// The generator is reseeded with the same value on every call, so drawing a given size always
// produces the same pixels.
PageRaster drawPage(int pw, int ph)
{
    PageRaster page;
    page.w = pw;
    page.h = ph;
    page.px.assign(size_t(pw) * ph, 255);
    Lcg rng(20261214u);
    // Text stays in the middle 80% of the page width; with ph = 1000 the baselines are 24 pixels
    // apart and a plain letter is 9.5 pixels tall.
    const double left = 0.10 * pw, right = 0.90 * pw;
    const double lineStep = 0.024 * ph, xHeight = 0.0095 * ph;
    const double letter = std::max(1.0, 0.0105 * pw), letterGap = std::max(1.0, 0.003 * pw);

    // Paints a word as a row of letter blocks, stepping by letter plus gap times scale. About a
    // quarter of the blocks rise to 1.6 times the x-height and about a tenth reach below the
    // baseline; the last block is cut off at the word's end.
    auto drawWord = [&](double x, double baseline, double width, double scale, uint8_t ink) {
        for (double lx = x; lx < x + width - letter * 0.5; lx += (letter + letterGap) * scale) {
            double r = rng.next();
            double top = baseline - xHeight * scale * (r < 0.25 ? 1.6 : 1.0);
            double bottom = baseline + (r > 0.9 ? xHeight * 0.5 * scale : 0);
            page.fill(lx, top, std::min(lx + letter * scale, x + width), bottom, ink);
        }
    };
    // Fills [from, to) with words 3.5% to 11% of the page width wide, spaced 1.8% apart; the first
    // word that would cross to is dropped and ends the line, so lines end ragged.
    auto drawLine = [&](double y, double from, double to, double scale) {
        double x = from;
        while (x < to) {
            double word = rng.range(0.035, 0.11) * pw * scale;
            if (x + word > to)
                break;
            drawWord(x, y, word, scale, uint8_t(rng.range(25, 60)));
            x += word + 0.018 * pw * scale;
        }
    };

    double y = 0.085 * ph;
    drawLine(y, 0.27 * pw, 0.73 * pw, 1.8); // title
    y += 2.6 * lineStep;
    // Drawing stops once the baseline passes 93% of the page height, so the bottom margin stays
    // empty whatever paragraph lengths were drawn.
    for (int paragraph = 0; paragraph < 7 && y < 0.93 * ph; ++paragraph) {
        // Three to seven lines, because next() stays below 1.
        int lines = 3 + int(rng.next() * 5);
        for (int l = 0; l < lines && y < 0.93 * ph; ++l) {
            // A paragraph's last line ends between 30% and 80% of the text width, and its first
            // line is indented by 4% of the page width.
            double end = (l == lines - 1) ? left + (right - left) * rng.range(0.3, 0.8) : right;
            drawLine(y, l == 0 ? left + 0.04 * pw : left, end, 1.0);
            y += lineStep;
        }
        if (paragraph == 2 && y < 0.7 * ph) {
            // A framed figure, so that edges other than text lines exist on the page.
            double top = y + 0.2 * lineStep, bottom = y + 7 * lineStep;
            double thick = std::max(1.0, 0.0025 * pw);
            page.fill(left, top, right, top + thick, 70);
            page.fill(left, bottom - thick, right, bottom, 70);
            page.fill(left, top, left + thick, bottom, 70);
            page.fill(right - thick, top, right, bottom, 70);
            // A lighter block inside the frame, inset from its top and bottom by 15% of the frame
            // height.
            page.fill(left + 0.1 * pw, top + 0.15 * (bottom - top), left + 0.35 * pw,
                      bottom - 0.15 * (bottom - top), 150);
            y = bottom + lineStep;
        }
        y += 0.8 * lineStep;
    }
    return page;
}

} // namespace

// For each output pixel, maps its centre into page coordinates by rotating about a point slightly
// right of the frame centre, then blends desk, shadow and paper. The page is 86% of the frame
// height tall and that divided by 1.414 wide; at 1280x720 it is about 619 by 438 pixels.
std::vector<uint8_t> renderDocumentPage(int width, int height)
{
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    const double ph = 0.86 * height, pw = ph / 1.414; // A4 portrait under the camera
    PageRaster page = drawPage(std::max(1, int(pw)), std::max(1, int(ph)));
    const double angle = 3.5 * M_PI / 180.0, c = std::cos(angle), s = std::sin(angle);
    const double cx = 0.52 * width, cy = 0.5 * height;
    const double shadow = 0.02 * height;

    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Desk: dark wood grain with some sensor noise.
            double grain =
                std::sin((y + 9.0 * std::sin(x * 0.0041 * 1920.0 / width)) * 0.07 * 1080.0 / height);
            // The low four bits of the hash give noise from -7.5 to +7.5.
            double noise = int(hash2(x, y) & 15) - 7.5;
            double dr = 92 + 12 * grain + noise, dg = 72 + 10 * grain + noise, db = 55 + 8 * grain + noise;

            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            // Inverse rotation by 3.5 degrees: (u, v) is the pixel's position in the page raster,
            // with the page centre at (pw / 2, ph / 2).
            double u = c * dx + s * dy + pw / 2, v = -s * dx + c * dy + ph / 2;
            // Distance to the nearest page edge in raster pixels: positive inside the page,
            // negative outside it.
            double inside = std::min(std::min(u, pw - u), std::min(v, ph - v));
            double r = dr, g = dg, b = db;
            // In a band of shadow width outside the page, the desk is scaled by 0.55 at the edge,
            // rising to 1 at the band's outer end; halfway out the factor is 0.775.
            if (inside > -shadow && inside < 0) {
                double k = 1.0 - 0.45 * (1.0 + inside / shadow);
                r *= k;
                g *= k;
                b *= k;
            }
            // Within half a pixel of the edge, cover ramps from 0 to 1 so the border is
            // antialiased; green and blue are cut by 1% and 4%, which gives the paper a warm tint.
            if (inside > -0.5) {
                double cover = std::clamp(inside + 0.5, 0.0, 1.0);
                double light = 1.0 - 0.07 * (u / pw + v / ph) / 2.0; // lamp at the top left
                double paper = page.sample(u, v) * light;
                r = r * (1 - cover) + paper * cover;
                g = g * (1 - cover) + paper * 0.99 * cover;
                b = b * (1 - cover) + paper * 0.96 * cover;
            }
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            // Clamping before the narrowing cast keeps bright paper or strong noise from wrapping
            // around.
            p[0] = uint8_t(std::clamp(r, 0.0, 255.0));
            p[1] = uint8_t(std::clamp(g, 0.0, 255.0));
            p[2] = uint8_t(std::clamp(b, 0.0, 255.0));
        }
    }
    return rgb;
}

// Walks the marker segments that follow the FF D8 start marker, copying each one except DHT
// (0xC4), and copies everything from the first scan onward unchanged. Input that does not start
// with FF D8 is returned as it is. The walk also stops, and copies the rest verbatim, at a byte
// other than 0xFF where a marker should be, at a segment whose length runs past the end, or when
// fewer than four bytes remain.
std::vector<uint8_t> stripHuffmanTables(const std::vector<uint8_t>& jpeg)
{
    std::vector<uint8_t> out;
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return jpeg;
    out.insert(out.end(), jpeg.begin(), jpeg.begin() + 2);
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
        uint8_t marker = jpeg[pos + 1];
        // The big-endian length counts its own two bytes but not the marker, so each segment spans
        // 2 + len bytes from pos.
        size_t len = (size_t(jpeg[pos + 2]) << 8) | jpeg[pos + 3];
        if (marker == 0xDA)
            break; // entropy-coded data follows; copy the rest unchanged
        if (pos + 2 + len > jpeg.size())
            break;
        if (marker != 0xC4)
            out.insert(out.end(), jpeg.begin() + pos, jpeg.begin() + pos + 2 + len);
        pos += 2 + len;
    }
    out.insert(out.end(), jpeg.begin() + pos, jpeg.end());
    return out;
}

namespace {

// Packs each horizontal pair of pixels as Y0 U Y1 V: each pixel keeps its own luma, while U and V
// come from the pair's average colour. With an odd pixel count the last pixel is paired with
// itself, and only its Y and U are written.
std::vector<uint8_t> toYuyv(const std::vector<uint8_t>& rgb, int width, int height)
{
    std::vector<uint8_t> out(size_t(width) * height * 2);
    for (size_t i = 0, n = size_t(width) * height; i < n; i += 2) {
        const uint8_t* a = &rgb[i * 3];
        const uint8_t* b = (i + 1 < n) ? &rgb[(i + 1) * 3] : a;
        auto Y = [](const uint8_t* p) {
            return uint8_t(std::clamp(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2], 0.0, 255.0));
        };
        double r = (a[0] + b[0]) / 2.0, g = (a[1] + b[1]) / 2.0, bl = (a[2] + b[2]) / 2.0;
        double yy = 0.299 * r + 0.587 * g + 0.114 * bl;
        out[i * 2] = Y(a);
        out[i * 2 + 1] = uint8_t(std::clamp(128 + 0.564 * (bl - yy), 0.0, 255.0));
        if (i + 1 < n) {
            out[i * 2 + 2] = Y(b);
            out[i * 2 + 3] = uint8_t(std::clamp(128 + 0.713 * (r - yy), 0.0, 255.0));
        }
    }
    return out;
}

// Renders the page once and derives all three encodings from the same RGB buffer. If libjpeg-turbo
// cannot create a handle or the compression fails, jpeg and jpegNoDht stay empty and only yuyv is
// filled.
std::unique_ptr<EncodedFrame> encode(int width, int height)
{
    auto frame = std::make_unique<EncodedFrame>();
    std::vector<uint8_t> rgb = renderDocumentPage(width, height);
    tjhandle tj = tjInitCompress();
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // 4:2:2 and the standard tables, as camera encoders produce them.
    if (tj && tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &buf, &size, TJSAMP_422, 85, 0) == 0)
        frame->jpeg.assign(buf, buf + size);
    tjFree(buf);
    if (tj)
        tjDestroy(tj);
    frame->jpegNoDht = stripHuffmanTables(frame->jpeg);
    frame->yuyv = toYuyv(rgb, width, height);
    return frame;
}

} // namespace

// Entries are never removed, and std::map nodes do not move when others are inserted, so a
// reference handed out for one size stays valid while other sizes are added.
const EncodedFrame& frameForSize(int width, int height)
{
    static std::mutex mutex;
    static std::map<std::pair<int, int>, std::unique_ptr<EncodedFrame>>* cache =
        new std::map<std::pair<int, int>,
                     std::unique_ptr<EncodedFrame>>(); // outlives every static destructor
    std::lock_guard<std::mutex> lock(mutex);
    // operator[] inserts an empty slot for a new size, which is filled while the lock is still
    // held, so two threads asking for the same size render it only once.
    auto& slot = (*cache)[{width, height}];
    if (!slot)
        slot = encode(width, height);
    return *slot;
}

} // namespace simcam
