// A page's JPEG copied from its place in the PDF file gives exactly the bytes
// qpdf reads for the stream, however the writer laid the stream out; where
// qpdf has to repair the stream, the kit reads it through qpdf instead.
#include "ofdpackage.h"
#include "ofdreader.h"
#include "pdfpages.h"
#include "suwellconvert.h"
#include "testfs.h"
#include "testpdf.h"

#include <gtest/gtest.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct Layout
{
    const char* name;
    std::string extraKeys; // more entries of the image dictionary
    bool indirectLength;   // /Length as a reference to an integer object
    long lengthError;      // added to the true length in /Length
    std::string afterDict; // from the dictionary's ">>" to the data
    std::string beforeEnd; // from the data to "endstream"
    bool stored;           // the JPEG is copied from the file
};

// A one-page PDF whose page is the JPEG drawn over the whole media box, the
// image stream written as the layout says, with a correct cross-reference.
std::string OnePagePdf(const std::string& jpeg, const Layout& layout)
{
    const std::string content = "q 200 0 0 100 0 0 cm /Im0 Do Q";
    const long length = static_cast<long>(jpeg.size()) + layout.lengthError;
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << /XObject << /Im0 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 480 /Height 240 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
        "/Filter /DCTDecode " +
            layout.extraKeys + " /Length " + (layout.indirectLength ? "6 0 R" : std::to_string(length)) +
            " >>" + layout.afterDict + jpeg + layout.beforeEnd + "endstream",
        std::to_string(length),
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[24];
        snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

std::string QpdfStreamBytes(const std::string& path)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str());
    const std::shared_ptr<Buffer> data = pdf.getObjectByID(5, 0).getRawStreamData();
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

const char* const kNoEndstream = "a word that starts with endstream";

} // namespace

TEST(StoredJpeg, CopiedBytesAreTheStreamAsQpdfReadsIt)
{
    testfs::ScratchDir dir;
    // Larger than libzip's read size, so that the copy goes in many parts.
    const std::string jpeg = kittest::MakeJpeg(480, 240, 3, 11);
    ASSERT_GT(jpeg.size(), 8192u);
    const std::vector<Layout> layouts = {
        {"LF after stream, LF before endstream", "", false, 0, "\nstream\n", "\n", true},
        {"CRLF line ends", "", false, 0, "stream\r\n", "\r\n", true},
        {"endstream right after the data", "", false, 0, " stream\n", "", true},
        {"length in an object of its own", "", true, 0, "\nstream\n", "\n", true},
        {"a string that looks like the stream's start", "/Note (>> stream\n\xFF\xD8)", false, 0, "\nstream\n",
         "\n", true},
        {"nested dictionaries and arrays", "/Meta << /A [1 [2] << /B (x) >>] >>", false, 0, "\nstream\n",
         "\n", true},
        {"a comment before stream", "", false, 0, " % stream\nstream\n", "\n", true},
        {"CR alone after stream", "", false, 0, "\nstream\r", "\n", false},
        {"length too long", "", false, 12, "\nstream\n", "", false},
        {"length too short", "", false, -12, "\nstream\n", "", false},
        {kNoEndstream, "", false, 0, "\nstream\n", "\nendstreamx\n", false},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const std::string pdf = dir / "in.pdf", ofd = dir / "out.ofd";
        ASSERT_TRUE(testfs::writeFile(pdf, OnePagePdf(jpeg, layout)));
        const std::string expected = QpdfStreamBytes(pdf);

        suwell::PdfPages pages(pdf.c_str());
        ASSERT_TRUE(pages.Lifted(0));
        EXPECT_EQ(pages.StoredJpeg(0).has_value(), layout.stored);

        ASSERT_EQ(PdftoOfd(pdf.c_str(), ofd.c_str()), 1);
        if (layout.name == std::string(kNoEndstream))
            continue; // qpdf's repair keeps the stray word: no whole JPEG to compare
        ofdtest::OfdDocument doc;
        ASSERT_EQ(ofdtest::ReadOfd(ofd, doc), "");
        ASSERT_EQ(doc.pages.size(), 1u);
        EXPECT_TRUE(doc.pages[0].image == expected) << "not the bytes qpdf reads for the stream";
        if (layout.lengthError == 0) {
            EXPECT_TRUE(doc.pages[0].image == jpeg) << "the JPEG was not kept byte for byte";
        }
    }
}

// A file cut short after its structure was read fails the conversion rather
// than giving a shorter image.
TEST(StoredJpeg, FileCutWhileConvertingFailsTheEntry)
{
    testfs::ScratchDir dir;
    const std::string jpeg = kittest::MakeJpeg(160, 80, 3, 12);
    const std::string path = dir / "in.pdf";
    const std::string whole = OnePagePdf(jpeg, {"LF", "", false, 0, "\nstream\n", "\n", true});
    ASSERT_TRUE(testfs::writeFile(path, whole));
    suwell::PdfPages pages(path.c_str());
    const std::optional<suwell::FileRange> range = pages.StoredJpeg(0);
    ASSERT_TRUE(range.has_value());
    ASSERT_EQ(range->length, jpeg.size());
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(range->offset + range->length / 2)), 0);
    ASSERT_TRUE(testfs::writeFile(dir / "out.ofd", "")); // the package goes into an existing file
    EXPECT_THROW(suwell::WriteOfdPackage(dir / "out.ofd", pages), std::exception);
}
