#include "pdfpages.h"

#include "pagerender.h"

#include <qpdf/Buffer.hh>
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

// The page's JPEG when its whole content is that one image drawn over the
// media box: "q a 0 0 d e f cm /Name Do Q", the q/Q pair optional.
std::optional<std::string> SoleFullPageJpeg(QPDFPageObjectHelper& page,
                                            const QPDFObjectHandle::Rectangle& box)
{
    ContentOps content;
    page.parseContents(&content);
    std::vector<ContentOps::Op>& ops = content.ops;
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
    QPDFObjectHandle image = xobjects.getKey(ops[1].operands[0].getName());
    if (!IsPlainJpegImage(image))
        return std::nullopt;
    std::shared_ptr<Buffer> data = image.getRawStreamData();
    std::string jpeg(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    if (jpeg.size() < 4 || static_cast<unsigned char>(jpeg[0]) != 0xFF ||
        static_cast<unsigned char>(jpeg[1]) != 0xD8)
        return std::nullopt;
    return jpeg;
}

int Rotation(QPDFPageObjectHelper& page)
{
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    if (!rotate.isInteger())
        return 0;
    return static_cast<int>(((rotate.getIntValue() % 360) + 360) % 360);
}

} // namespace

std::vector<PageImage> ReadPdfPages(const char* path)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path);
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (pages.empty())
        throw std::runtime_error("the document has no pages");

    PageRenderer renderer(path);
    std::vector<PageImage> images;
    images.reserve(pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        QPDFPageObjectHelper& page = pages[i];
        // Viewers show the crop box, which defaults to the media box.
        const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
        const QPDFObjectHandle::Rectangle shown = page.getCropBox().getArrayAsRectangle();
        const bool wholeMedia = Near(shown.llx, box.llx) && Near(shown.lly, box.lly) &&
                                Near(shown.urx, box.urx) && Near(shown.ury, box.ury);
        const int rotation = Rotation(page);
        PageImage out;
        out.widthPt = std::fabs(shown.urx - shown.llx);
        out.heightPt = std::fabs(shown.ury - shown.lly);
        if (rotation == 90 || rotation == 270)
            std::swap(out.widthPt, out.heightPt);
        if (out.widthPt <= 0 || out.heightPt <= 0)
            throw std::runtime_error("a page has an empty media box");

        std::optional<std::string> jpeg;
        if (rotation == 0 && wholeMedia)
            jpeg = SoleFullPageJpeg(page, box);
        if (jpeg) {
            out.jpeg = std::move(*jpeg);
            out.lifted = true;
        } else {
            out.jpeg = renderer.RenderJpeg(static_cast<int>(i));
        }
        images.push_back(std::move(out));
    }
    return images;
}

} // namespace suwell
