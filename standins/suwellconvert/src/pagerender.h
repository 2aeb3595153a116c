// Rendering of PDF pages that are not one plain JPEG image.
#pragma once

#include <memory>
#include <string>

namespace poppler {
class document;
}

namespace suwell {

// How large one rendered page may be.
struct RenderBudget
{
    // A2 at 150 dpi fits; a larger page is drawn at a lower resolution so that
    // its time and memory (4 bytes a pixel while drawn) stay bounded.
    double pixels = 16.0 * 1024 * 1024;
    // A JPEG side cannot exceed 65500 pixels; this keeps a thin page well inside.
    double side = 16384;
};

class PageRenderer
{
public:
    // Resolution of rendered pages, dots per inch, when they fit the budget.
    static constexpr double kDpi = 150.0;

    // The document at path (opened on the first page asked for).
    explicit PageRenderer(std::string path, RenderBudget budget = RenderBudget());
    // The document in memory, which must outlive the renderer.
    PageRenderer(const char* data, size_t size, RenderBudget budget = RenderBudget());
    ~PageRenderer();
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;

    // The resolution at which a page shown at these points is rendered: kDpi,
    // or less so that it stays within the budget.
    static double Dpi(double widthPt, double heightPt, const RenderBudget& budget);

    // The page (counted from 0) as a JPEG stream of its whole shown area.
    // Throws std::runtime_error when the page cannot be rendered, or poppler
    // answers a picture of another size than the page's (it refuses a bitmap
    // it cannot allocate with a 1x1 one).
    std::string RenderJpeg(int index);

private:
    poppler::document& Document();

    std::string m_path;
    const char* m_data = nullptr;
    size_t m_size = 0;
    RenderBudget m_budget;
    std::unique_ptr<poppler::document> m_doc;
};

} // namespace suwell
