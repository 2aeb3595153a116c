// The pages of a PDF file as the images that make up the OFD pages.
#pragma once

#include "pagerender.h"
#include "streamrange.h"

#include <qpdf/QPDFObjGen.hh>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPDF;
class QPDFObjectHandle;

namespace suwell {

class SourceFile;

struct PageSize
{
    double widthPt = 0; // the page as shown, in PDF points
    double heightPt = 0;
};

class PdfPages
{
public:
    // Reads the structure of the document at path, a regular file read as
    // needed, never whole. Throws std::exception when it cannot be read.
    explicit PdfPages(const char* path, RenderBudget budget = RenderBudget());
    // The same for a document in memory, which must outlive this object.
    PdfPages(const char* data, size_t size, RenderBudget budget = RenderBudget());
    ~PdfPages();
    PdfPages(const PdfPages&) = delete;
    PdfPages& operator=(const PdfPages&) = delete;

    const std::vector<PageSize>& Sizes() const { return m_sizes; }
    // True when the page's JPEG is taken unchanged from the PDF.
    bool Lifted(size_t index) const;
    // The page's JPEG stream, read or rendered only now, so that one page at
    // a time is in memory. Throws std::exception when the image cannot be
    // read or the page cannot be rendered whole.
    std::string Jpeg(size_t index);
    // Where the page's JPEG lies in the file exactly as Jpeg would give it,
    // so that it can be copied from there without being held: a lifted page
    // of an unencrypted document read from a file. Nothing otherwise.
    std::optional<FileRange> StoredJpeg(size_t index);
    // Bytes of the document's file (SourceFile::ReadAt); -1 without a file.
    long long ReadFile(uint64_t offset, char* buffer, size_t length) const;

private:
    void ReadPages();

    std::unique_ptr<SourceFile> m_file; // what m_pdf reads from, null for a document in memory
    std::unique_ptr<QPDF> m_pdf;
    std::unique_ptr<PageRenderer> m_renderer;
    std::vector<PageSize> m_sizes;
    std::vector<QPDFObjectHandle> m_images;         // null handle: rendered page
    std::map<QPDFObjGen, uint64_t> m_objectOffsets; // where each object starts, read on first use
    bool m_offsetsRead = false;
};

} // namespace suwell
