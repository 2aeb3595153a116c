/*
 * Builds test inputs with libjpeg-turbo and libharu. MakeJpeg turns a seeded pixel pattern into a
 * JPEG stream. WritePdf adds one page per TestPage, sets its size and lets DrawPage draw what that
 * page's kind asks for. Every libharu error sets a flag through ErrorHandler; the file is saved
 * only while that flag is still clear, and WritePdf answers with it.
 */
#include "testpdf.h"

#include <hpdf.h>
#include <turbojpeg.h>

#include <vector>

namespace kittest {

std::string MakeJpeg(int width, int height, int channels, unsigned seed)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                // Mixes a gradient that differs per channel with 16-pixel blocks scaled by seed,
                // so different seeds give different bytes; the cast keeps the low byte. E.g. x=1,
                // y=0, c=0, seed=1 gives (1+0+37)^(0*1) = 38.
                const unsigned v = (x * (c + 1) + y * (3 - c) + seed * 37) ^ (((x / 16) + (y / 16)) * seed);
                pixels[(static_cast<size_t>(y) * width + x) * channels + c] = static_cast<unsigned char>(v);
            }
        }
    }
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Pitch 0 means the rows are packed width*channels bytes apart. One channel is coded as grey
    // and three as RGB with 4:2:0 subsampling, at quality 85; the library allocates out.
    const int rc = tjCompress2(tj, pixels.data(), width, 0, height, channels == 1 ? TJPF_GRAY : TJPF_RGB,
                               &out, &size, channels == 1 ? TJSAMP_GRAY : TJSAMP_420, 85, 0);
    // When compression fails the answer is an empty string, and out is freed in either case.
    std::string jpeg = rc == 0 ? std::string(reinterpret_cast<char*>(out), size) : std::string();
    tjFree(out);
    tjDestroy(tj);
    return jpeg;
}

namespace {

// libharu calls this on each error; the user data is WritePdf's failed flag.
void ErrorHandler(HPDF_STATUS, HPDF_STATUS, void* failed)
{
    *static_cast<bool*>(failed) = true;
}

HPDF_Image LoadJpeg(HPDF_Doc pdf, const std::string& jpeg)
{
    return HPDF_LoadJpegImageFromMem(pdf, reinterpret_cast<const HPDF_BYTE*>(jpeg.data()),
                                     static_cast<HPDF_UINT>(jpeg.size()));
}

void Text(HPDF_Doc pdf, HPDF_Page page, float x, float y, const char* text)
{
    HPDF_Page_BeginText(page);
    HPDF_Page_SetFontAndSize(page, HPDF_GetFont(pdf, "Helvetica", nullptr), 24);
    HPDF_Page_TextOut(page, x, y, text);
    HPDF_Page_EndText(page);
}

void DrawPage(HPDF_Doc pdf, HPDF_Page page, const TestPage& spec)
{
    const float w = spec.widthPt, h = spec.heightPt;
    switch (spec.kind) {
    case PageKind::FullJpeg:
    case PageKind::FullJpegGrey:
        // The image is stretched from the lower-left origin over the whole page, whatever its
        // pixel size.
        HPDF_Page_DrawImage(page, LoadJpeg(pdf, spec.jpeg), 0, 0, w, h);
        break;
    case PageKind::RotatedJpeg:
        // The rotation is only a page attribute; the image is still drawn over the unturned w by h
        // box.
        HPDF_Page_SetRotate(page, 90);
        HPDF_Page_DrawImage(page, LoadJpeg(pdf, spec.jpeg), 0, 0, w, h);
        break;
    case PageKind::Vector:
        HPDF_Page_SetRGBFill(page, 1, 0, 0);
        HPDF_Page_Rectangle(page, 0, 0, w / 2, h / 2); // lower left quarter
        HPDF_Page_Fill(page);
        Text(pdf, page, w / 2 + 10, h * 3 / 4, "OFD");
        break;
    case PageKind::SmallJpeg:
        // Centred: it starts a quarter in from the left and bottom edges and spans half of each
        // side. E.g. a 200x300 pt page gets a 100x150 box at (50,75).
        HPDF_Page_DrawImage(page, LoadJpeg(pdf, spec.jpeg), w / 4, h / 4, w / 2, h / 2);
        break;
    case PageKind::JpegAndText:
        HPDF_Page_DrawImage(page, LoadJpeg(pdf, spec.jpeg), 0, 0, w, h);
        Text(pdf, page, 10, 10, "note");
        break;
    case PageKind::RawImage: {
        // A uniform 16x16 RGB image with every byte 0x40, so the page holds an image that was not
        // loaded from a JPEG stream.
        std::vector<HPDF_BYTE> rgb(16 * 16 * 3, 0x40);
        HPDF_Image raw = HPDF_LoadRawImageFromMem(pdf, rgb.data(), 16, 16, HPDF_CS_DEVICE_RGB, 8);
        HPDF_Page_DrawImage(page, raw, 0, 0, w, h);
        break;
    }
    }
}

} // namespace

bool WritePdf(const std::string& path, const std::vector<TestPage>& pages)
{
    bool failed = false;
    HPDF_Doc pdf = HPDF_New(ErrorHandler, &failed);
    if (!pdf)
        return false;
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    for (const TestPage& spec : pages) {
        HPDF_Page page = HPDF_AddPage(pdf);
        HPDF_Page_SetWidth(page, spec.widthPt);
        HPDF_Page_SetHeight(page, spec.heightPt);
        DrawPage(pdf, page, spec);
    }
    // After any error nothing is written, not even a partial document.
    if (!failed)
        HPDF_SaveToFile(pdf, path.c_str());
    HPDF_Free(pdf);
    return !failed;
}

} // namespace kittest
