/*
 * Opens a PDF with qpdf and records each page's shown size after rotation. It marks a page as
 * lifted when its content is exactly one plain JPEG drawn over the whole media box. Jpeg returns
 * such a page's raw image stream and sends every other page to PageRenderer. The renderer opens
 * the same document through SourceFile's reopen path, or from the same memory buffer. StoredJpeg
 * finds a lifted image's bytes in the file through xref offsets so they can be streamed; it
 * answers only for documents opened from a path and not encrypted.
 */
#include "pdfpages.h"

#include "pagerender.h"
#include "sourcefile.h"

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>
#include <optional>
#include <stdexcept>

namespace suwell {

namespace {

// Collects the operators of a page's content and their operands.
class ContentOps : public QPDFObjectHandle::ParserCallbacks
{
public:
    struct Op
    {
        std::string name;
        std::vector<QPDFObjectHandle> operands;
    };
    std::vector<Op> ops;

    // Operands pile up until an operator takes them; operands left after the last operator are
    // dropped.
    void handleObject(QPDFObjectHandle obj) override
    {
        if (obj.isOperator()) {
            ops.push_back({obj.getOperatorValue(), std::move(m_operands)});
            m_operands.clear();
        } else {
            m_operands.push_back(obj);
        }
    }
    void handleEOF() override {}

private:
    std::vector<QPDFObjectHandle> m_operands;
};

// Example: 595.276 and 595.28 match. The tolerance grows with b, to about 1.01 at one million.
bool Near(double a, double b)
{
    // Writers round their numbers; a hundredth of a point is far below a pixel.
    return std::fabs(a - b) <= 0.01 + 1e-6 * std::fabs(b);
}

bool IsName(QPDFObjectHandle obj, const char* name)
{
    return obj.isName() && obj.getName() == name;
}

// A JPEG image that an OFD reader shows as the PDF does: baseline colour
// spaces only, no masks, no decode mapping, no other filter.
bool IsPlainJpegImage(QPDFObjectHandle xobj)
{
    if (!xobj.isStream())
        return false;
    QPDFObjectHandle dict = xobj.getDict();
    if (!IsName(dict.getKey("/Subtype"), "/Image"))
        return false;
    QPDFObjectHandle filter = dict.getKey("/Filter");
    if (filter.isArray() && filter.getArrayNItems() == 1)
        filter = filter.getArrayItem(0);
    if (!IsName(filter, "/DCTDecode"))
        return false;
    QPDFObjectHandle cs = dict.getKey("/ColorSpace");
    if (!IsName(cs, "/DeviceRGB") && !IsName(cs, "/DeviceGray"))
        return false;
    for (const char* key : {"/Decode", "/SMask", "/Mask", "/DecodeParms"}) {
        if (dict.hasKey(key))
            return false;
    }
    QPDFObjectHandle imageMask = dict.getKey("/ImageMask");
    // The image passes when ImageMask is absent, false or not a boolean.
    return !(imageMask.isBool() && imageMask.getBoolValue());
}

bool NumbersAre(std::vector<QPDFObjectHandle>& operands, const double (&expected)[6])
{
    if (operands.size() != 6)
        return false;
    for (size_t i = 0; i < 6; ++i) {
        if (!operands[i].isNumber() || !Near(operands[i].getNumericValue(), expected[i]))
            return false;
    }
    return true;
}

// The page's JPEG image when its whole content is that one image drawn over
// the media box: "q a 0 0 d e f cm /Name Do Q", the q/Q pair optional.
std::optional<QPDFObjectHandle> SoleFullPageJpeg(QPDFPageObjectHelper& page,
                                                 const QPDFObjectHandle::Rectangle& box)
{
    ContentOps content;
    page.parseContents(&content);
    std::vector<ContentOps::Op>& ops = content.ops;
    // The q/Q pair is unwrapped only when it surrounds exactly two other operators.
    if (ops.size() == 4 && ops.front().name == "q" && ops.back().name == "Q" &&
        ops.front().operands.empty() && ops.back().operands.empty()) {
        ops.erase(ops.begin());
        ops.pop_back();
    }
    if (ops.size() != 2 || ops[0].name != "cm" || ops[1].name != "Do" || ops[1].operands.size() != 1 ||
        !ops[1].operands[0].isName())
        return std::nullopt;
    const double fill[6] = {box.urx - box.llx, 0, 0, box.ury - box.lly, box.llx, box.lly};
    if (!NumbersAre(ops[0].operands, fill))
        return std::nullopt;

    QPDFObjectHandle xobjects = page.getAttribute("/Resources", false).getKey("/XObject");
    if (!xobjects.isDictionary())
        return std::nullopt;
    // A missing name gives a null handle, which is not a stream and so is refused.
    QPDFObjectHandle image = xobjects.getKey(ops[1].operands[0].getName());
    if (!IsPlainJpegImage(image))
        return std::nullopt;
    return image;
}

// The stream's bytes as stored in the file, without decoding.
std::string RawStream(QPDFObjectHandle stream)
{
    std::string data;
    QPDFObjectHandle length = stream.getDict().getKey("/Length");
    if (length.isInteger() && length.getIntValue() > 0 && length.getIntValue() < (1LL << 31))
        data.reserve(static_cast<size_t>(length.getIntValue()));
    Pl_String sink("jpeg", nullptr, data);
    // A read that ends early (a file cut short) answers false rather than throwing.
    bool filtered = false;
    if (!stream.pipeStreamData(&sink, &filtered, 0, qpdf_dl_none, true))
        throw std::runtime_error("an image of the document cannot be read whole");
    return data;
}

// At least four bytes, starting with the JPEG start-of-image marker.
bool IsJpegStart(const std::string& data)
{
    return data.size() >= 4 && static_cast<unsigned char>(data[0]) == 0xFF &&
           static_cast<unsigned char>(data[1]) == 0xD8;
}

int Rotation(QPDFPageObjectHelper& page)
{
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    if (!rotate.isInteger())
        return 0;
    // Example: -90 becomes 270 and 450 becomes 90. Other values are kept as they are, so they
    // block lifting without swapping the size.
    return static_cast<int>(((rotate.getIntValue() % 360) + 360) % 360);
}

} // namespace

PdfPages::PdfPages(const char* path, RenderBudget budget)
    : m_file(std::make_unique<SourceFile>(path)), m_pdf(std::make_unique<QPDF>())
{
    m_pdf->setSuppressWarnings(true);
    // qpdf parses through SourceFile's stream, while the renderer opens the file again from
    // ReopenPath.
    m_pdf->processFile(path, m_file->Stream(), false);
    m_renderer = std::make_unique<PageRenderer>(m_file->ReopenPath(), budget);
    ReadPages();
}

PdfPages::PdfPages(const char* data, size_t size, RenderBudget budget) : m_pdf(std::make_unique<QPDF>())
{
    m_pdf->setSuppressWarnings(true);
    m_pdf->processMemoryFile("document", data, size);
    m_renderer = std::make_unique<PageRenderer>(data, size, budget);
    ReadPages();
}

void PdfPages::ReadPages()
{
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*m_pdf).getAllPages();
    if (pages.empty())
        throw std::runtime_error("the document has no pages");

    for (size_t i = 0; i < pages.size(); ++i) {
        QPDFPageObjectHelper& page = pages[i];
        // Viewers show the crop box, which defaults to the media box.
        const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
        const QPDFObjectHandle::Rectangle shown = page.getCropBox().getArrayAsRectangle();
        // Lifting needs the crop box to equal the media box, since the image is drawn over the
        // media box but the OFD page uses the crop box.
        const bool wholeMedia = Near(shown.llx, box.llx) && Near(shown.lly, box.lly) &&
                                Near(shown.urx, box.urx) && Near(shown.ury, box.ury);
        const int rotation = Rotation(page);
        PageSize size;
        size.widthPt = std::fabs(shown.urx - shown.llx);
        size.heightPt = std::fabs(shown.ury - shown.lly);
        if (rotation == 90 || rotation == 270)
            std::swap(size.widthPt, size.heightPt);
        if (size.widthPt <= 0 || size.heightPt <= 0)
            throw std::runtime_error("a page has an empty media box");
        m_sizes.push_back(size);

        std::optional<QPDFObjectHandle> image;
        // Only unrotated, uncropped pages are checked, so a lifted image always fills its page
        // exactly as drawn.
        if (rotation == 0 && wholeMedia)
            image = SoleFullPageJpeg(page, box);
        // An uninitialized handle marks a page that is rendered.
        m_images.push_back(image ? *image : QPDFObjectHandle());
    }
}

PdfPages::~PdfPages() = default;

bool PdfPages::Lifted(size_t index) const
{
    // at throws std::out_of_range for a bad index, which LazyEntry catches as a std::exception.
    return m_images.at(index).isInitialized();
}

std::string PdfPages::Jpeg(size_t index)
{
    if (!Lifted(index))
        return m_renderer->RenderJpeg(static_cast<int>(index));
    std::string jpeg = RawStream(m_images[index]);
    if (!IsJpegStart(jpeg))
        throw std::runtime_error("an image of the document is not a JPEG stream");
    return jpeg;
}

std::optional<FileRange> PdfPages::StoredJpeg(size_t index)
{
    // Encrypted streams lie in the file still encrypted, so their raw bytes are not a JPEG.
    if (!m_file || !Lifted(index) || m_pdf->isEncrypted())
        return std::nullopt;
    if (!m_offsetsRead) {
        // Read once, then cached. Only type-1 entries have a byte offset; images inside object
        // streams find none and fall back to Jpeg.
        for (const auto& [object, entry] : m_pdf->getXRefTable()) {
            if (entry.getType() == 1 && entry.getOffset() >= 0)
                m_objectOffsets[object] = static_cast<uint64_t>(entry.getOffset());
        }
        m_offsetsRead = true;
    }
    QPDFObjectHandle image = m_images[index];
    const auto offset = m_objectOffsets.find(image.getObjGen());
    QPDFObjectHandle length = image.getDict().getKey("/Length");
    // Fewer than four bytes could not hold the start checked below.
    if (offset == m_objectOffsets.end() || !length.isInteger() || length.getIntValue() < 4)
        return std::nullopt;
    const std::optional<FileRange> range =
        LocateStreamData(*m_file, offset->second, static_cast<uint64_t>(length.getIntValue()));
    char start[4];
    // The located bytes must begin like a JPEG, or the entry reads the stream through qpdf
    // instead.
    if (!range || m_file->ReadAt(range->offset, start, sizeof start) != sizeof start ||
        !IsJpegStart(std::string(start, sizeof start)))
        return std::nullopt;
    return range;
}

long long PdfPages::ReadFile(uint64_t offset, char* buffer, size_t length) const
{
    // Without a source file, as for a document in memory, the answer is -1.
    return m_file ? m_file->ReadAt(offset, buffer, length) : -1;
}

} // namespace suwell
