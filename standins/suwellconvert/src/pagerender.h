// Rendering of PDF pages that are not one plain JPEG image.
#pragma once

#include <memory>
#include <string>

namespace poppler {
class document;
}

namespace suwell {

class PageRenderer
{
public:
    // Resolution of rendered pages, dots per inch.
    static constexpr double kDpi = 150.0;

    explicit PageRenderer(std::string path);
    ~PageRenderer();
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;

    // The page (counted from 0) as a JPEG stream. Throws std::runtime_error
    // when the document or the page cannot be rendered.
    std::string RenderJpeg(int index);

private:
    std::string m_path;
    std::unique_ptr<poppler::document> m_doc; // opened on the first page asked for
};

} // namespace suwell
