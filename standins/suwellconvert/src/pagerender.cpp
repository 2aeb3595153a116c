/*
 * Renders PDF pages with poppler and encodes them as JPEGs with libjpeg-turbo. PageRenderer opens
 * the poppler document from a path or a memory buffer the first time a page is asked for, and
 * keeps it open. Each page gets a resolution from Dpi, is drawn as ARGB32, is checked against the
 * page's expected pixel size, and is then encoded.
 */
#include "pagerender.h"

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <turbojpeg.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace suwell {

namespace {

constexpr int kJpegQuality = 90;

// Gray images are encoded without chroma, colour ones with 4:2:0 subsampling, both at quality 90.
// The encoder's buffer is copied out and freed before any error is thrown.
std::string EncodeJpeg(const poppler::image& img)
{
    int pixelFormat;
    switch (img.format()) {
    case poppler::image::format_argb32:
    case poppler::image::format_rgb24:
        pixelFormat = TJPF_BGRX; // 32-bit words 0xAARRGGBB / 0xffRRGGBB in host order
        break;
    case poppler::image::format_bgr24:
        pixelFormat = TJPF_BGR;
        break;
    case poppler::image::format_gray8:
        pixelFormat = TJPF_GRAY;
        break;
    default:
        throw std::runtime_error("unexpected rendered pixel format");
    }
    tjhandle tj = tjInitCompress();
    if (!tj)
        throw std::runtime_error("cannot start the JPEG encoder");
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj, reinterpret_cast<const unsigned char*>(img.const_data()), img.width(),
                               img.bytes_per_row(), img.height(), pixelFormat, &out, &size,
                               pixelFormat == TJPF_GRAY ? TJSAMP_GRAY : TJSAMP_420, kJpegQuality, 0);
    std::string jpeg;
    if (rc == 0)
        jpeg.assign(reinterpret_cast<const char*>(out), size);
    tjFree(out);
    tjDestroy(tj);
    if (rc != 0)
        throw std::runtime_error("cannot encode the rendered page");
    return jpeg;
}

} // namespace

PageRenderer::PageRenderer(std::string path, RenderBudget budget) : m_path(std::move(path)), m_budget(budget)
{
}

PageRenderer::PageRenderer(const char* data, size_t size, RenderBudget budget)
    : m_data(data), m_size(size), m_budget(budget)
{
}

PageRenderer::~PageRenderer() = default;

// Example: A4 (8.27 × 11.69 in) at 150 dpi is 2.2 M pixels, which fits. A0 (33.1 × 46.8 in) would
// need 34.9 M, so the dpi drops to sqrt(16 Mi / 1550), about 104. A 200 × 1 inch strip fits the
// pixel budget, but the side limit caps it at 16384 / 200, about 82 dpi.
double PageRenderer::Dpi(double widthPt, double heightPt, const RenderBudget& budget)
{
    const double widthIn = widthPt / 72.0, heightIn = heightPt / 72.0;
    double dpi = kDpi;
    if (widthIn * heightIn * dpi * dpi > budget.pixels)
        dpi = std::sqrt(budget.pixels / (widthIn * heightIn));
    return std::min(dpi, budget.side / std::max(widthIn, heightIn));
}

poppler::document& PageRenderer::Document()
{
    if (!m_doc) {
        // poppler takes the buffer length as an int.
        if (m_data && m_size > static_cast<size_t>(INT_MAX))
            throw std::runtime_error("the document is too large to render");
        m_doc.reset(m_data ? poppler::document::load_from_raw_data(m_data, static_cast<int>(m_size))
                           : poppler::document::load_from_file(m_path));
        // Resetting the pointer leaves no half-open document, so a later call tries to load it
        // again.
        if (!m_doc || m_doc->is_locked()) {
            m_doc.reset();
            throw std::runtime_error("cannot open the document for rendering");
        }
    }
    return *m_doc;
}

std::string PageRenderer::RenderJpeg(int index)
{
    std::unique_ptr<poppler::page> page(Document().create_page(index));
    if (!page)
        throw std::runtime_error("cannot open the page for rendering");
    const poppler::rectf shown = page->page_rect(poppler::crop_box);
    // fabs accepts boxes whose corners are given in reverse order.
    double widthPt = std::fabs(shown.width()), heightPt = std::fabs(shown.height());
    const poppler::page::orientation_enum turn = page->orientation();
    // For quarter-turned pages, the width and height are swapped to match the rendered bitmap.
    if (turn == poppler::page::landscape || turn == poppler::page::seascape)
        std::swap(widthPt, heightPt);
    // Also rejects NaN and infinite sizes, which Dpi could not use.
    if (!(widthPt > 0 && heightPt > 0 && std::isfinite(widthPt * heightPt)))
        throw std::runtime_error("the page has no area to render");
    const double dpi = Dpi(widthPt, heightPt, m_budget);

    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing |
                              poppler::page_renderer::text_antialiasing);
    renderer.set_image_format(poppler::image::format_argb32);
    const poppler::image img = renderer.render_page(page.get(), dpi, dpi);
    // poppler rounds the page's pixels its own way: one pixel either side.
    const auto fits = [](int pixels, double points, double dpi) {
        // Example: 595.28 pt at 150 dpi is 1240.2 pixels, so widths from 1239 to 1241 pass. The
        // 1×1 bitmap poppler returns when allocation fails does not.
        return std::fabs(pixels - std::max(1.0, points * dpi / 72.0)) <= 1.5;
    };
    if (!img.is_valid() || !fits(img.width(), widthPt, dpi) || !fits(img.height(), heightPt, dpi))
        throw std::runtime_error("the page could not be rendered whole");
    return EncodeJpeg(img);
}

} // namespace suwell
