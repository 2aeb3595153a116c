#include "pagerender.h"

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <turbojpeg.h>

#include <stdexcept>

namespace suwell {

namespace {

constexpr int kJpegQuality = 90;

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

PageRenderer::PageRenderer(std::string path) : m_path(std::move(path)) {}

PageRenderer::~PageRenderer() = default;

std::string PageRenderer::RenderJpeg(int index)
{
    if (!m_doc) {
        m_doc.reset(poppler::document::load_from_file(m_path));
        if (!m_doc || m_doc->is_locked())
            throw std::runtime_error("cannot open the document for rendering");
    }
    std::unique_ptr<poppler::page> page(m_doc->create_page(index));
    if (!page)
        throw std::runtime_error("cannot open the page for rendering");
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing |
                              poppler::page_renderer::text_antialiasing);
    renderer.set_image_format(poppler::image::format_argb32);
    const poppler::image img = renderer.render_page(page.get(), kDpi, kDpi);
    if (!img.is_valid())
        throw std::runtime_error("cannot render the page");
    return EncodeJpeg(img);
}

} // namespace suwell
