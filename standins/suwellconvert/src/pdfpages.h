// The pages of a PDF file as the images that make up the OFD pages.
#pragma once

#include <memory>
#include <string>
#include <vector>

class QPDF;
class QPDFObjectHandle;

namespace suwell {

class MappedFile;

struct PageSize
{
    double widthPt = 0; // the page as shown, in PDF points
    double heightPt = 0;
};

class PdfPages
{
public:
    // Reads the document at path and renders every page that is not one
    // plain JPEG image over the whole page. Throws std::exception when the
    // file cannot be read or a page cannot be rendered.
    explicit PdfPages(const char* path);
    ~PdfPages();
    PdfPages(const PdfPages&) = delete;
    PdfPages& operator=(const PdfPages&) = delete;

    const std::vector<PageSize>& Sizes() const { return m_sizes; }
    // True when the page's JPEG is taken unchanged from the PDF.
    bool Lifted(size_t index) const;
    // The page's JPEG stream. Lifted images are read from the file only now,
    // one at a time, so a large document is never held in memory whole.
    // Throws std::exception when the image cannot be read.
    std::string Jpeg(size_t index) const;

private:
    std::unique_ptr<MappedFile> m_file; // what m_pdf reads from
    std::unique_ptr<QPDF> m_pdf;
    std::vector<PageSize> m_sizes;
    std::vector<QPDFObjectHandle> m_images; // null handle: rendered page
    std::vector<std::string> m_rendered;
};

} // namespace suwell
