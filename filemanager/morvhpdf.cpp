#include "morvhpdf.h"

#include "hpdfjpeg.h"
#include "imagefilewrite.h"
#include "pagesource.h"

#include <hpdf_doc.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The process-wide document guard and the error record of the one open
// document; error_handler writes the record only while the guard is held.
CProcessTurn g_documentTurn;
struct
{
    HPDF_STATUS error;
    HPDF_STATUS detail;
} g_lastError = {HPDF_OK, 0};

void ResetError()
{
    g_lastError.error = HPDF_OK;
    g_lastError.detail = 0;
}

bool Failed()
{
    return g_lastError.error != HPDF_OK;
}

// A page file read for one of the path forms; null when it is no page.
std::unique_ptr<PageSource> ReadPath(const char* path)
{
    std::unique_ptr<PageSource> page(new PageSource);
    if (ReadPageFile(path, page.get()) != 0)
        page.reset();
    return page;
}

const float kA4Width = 595.276f;
const float kA4Height = 841.89f;

// Collects libharu's output in large blocks and writes them to a file
// descriptor; the first failure stops the document.
struct FileSink
{
    int fd = -1;
    std::vector<HPDF_BYTE> buffer = std::vector<HPDF_BYTE>(1 << 20);
    size_t used = 0;
    unsigned long long written = 0;
    int error = 0;

    bool Flush()
    {
        size_t done = 0;
        while (done < used) {
            ssize_t n = write(fd, buffer.data() + done, used - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = n < 0 ? errno : EIO;
                return false;
            }
            done += (size_t)n;
            written += (unsigned long long)n;
        }
        used = 0;
        return true;
    }
};

HPDF_STATUS SinkWrite(HPDF_Stream stream, const HPDF_BYTE* ptr, HPDF_UINT size)
{
    FileSink* sink = static_cast<FileSink*>(stream->attr);
    if (sink->error)
        return HPDF_FILE_IO_ERROR;
    while (size > 0) {
        size_t room = sink->buffer.size() - sink->used;
        size_t part = size < room ? size : room;
        memcpy(sink->buffer.data() + sink->used, ptr, part);
        sink->used += part;
        ptr += part;
        size -= (HPDF_UINT)part;
        if (sink->used == sink->buffer.size() && !sink->Flush())
            return HPDF_FILE_IO_ERROR;
    }
    return HPDF_OK;
}

// Writes the whole document through a sink into fd; true when every byte
// reached the file and, when durable, the file was flushed to the disk.
bool WriteDocument(HPDF_Doc pdf, int fd, bool durable)
{
    FileSink sink;
    sink.fd = fd;
    HPDF_Stream stream = HPDF_CallbackWriter_New(pdf->mmgr, SinkWrite, &sink);
    if (!stream || Failed())
        return false;
    // libharu saves into the document's own stream when one is set.
    pdf->stream = stream;
    HPDF_STATUS status = HPDF_SaveToStream(pdf);
    unsigned long long expected = HPDF_Stream_Size(stream);
    pdf->stream = nullptr;
    HPDF_Stream_Free(stream);
    if (status != HPDF_OK || Failed() || sink.error || !sink.Flush())
        return false;
    struct stat st;
    if ((durable && fsync(fd) != 0) || fstat(fd, &st) != 0)
        return false;
    return sink.written == expected && (unsigned long long)st.st_size == expected;
}

} // namespace

void error_handler(HPDF_STATUS error_no, HPDF_STATUS detail_no, void* user_data)
{
    printf("ERROR: error_no=%04X, detail_no=%u\n", (unsigned)error_no, (unsigned)detail_no);
    printf("user_data:%p\n", user_data);
    // Keep the first error: later ones are consequences of it.
    if (g_lastError.error == HPDF_OK) {
        g_lastError.error = error_no;
        g_lastError.detail = detail_no;
    }
}

float PdfPageSide(unsigned pixels, float paperConstant, int dpi, double divisor)
{
    float scaled = (float)pixels * paperConstant;
    double side = (double)scaled;
    side *= 25.4;
    side /= (double)dpi;
    side /= divisor;
    return (float)side;
}

float PdfPageWidth(unsigned pixels, int xDpi)
{
    return PdfPageSide(pixels, kA4Width, xDpi, 208.0);
}

float PdfPageHeight(unsigned pixels, int yDpi)
{
    return PdfPageSide(pixels, kA4Height, yDpi, 295.0);
}

MorvHPdf::MorvHPdf() : m_pdf(nullptr), m_guard(&g_documentTurn) {}

MorvHPdf::~MorvHPdf()
{
    Clean();
}

bool MorvHPdf::AcquireGuard()
{
    if (m_guard.Held())
        return true;
    // A second document on the thread that holds the first would wait forever.
    if (!m_guard.Take())
        return false;
    ResetError();
    return true;
}

void MorvHPdf::ReleaseGuard()
{
    if (!m_guard.Held())
        return;
    ResetError();
    m_guard.Release();
}

int MorvHPdf::Clean()
{
    if (!m_pdf) {
        ReleaseGuard();
        return 1;
    }
    HPDF_Free(m_pdf);
    m_pdf = nullptr;
    ReleaseGuard();
    return 0;
}

int MorvHPdf::Begin(const PageSource* page, int xDpi, int yDpi, bool a4)
{
    Clean();
    if (!AcquireGuard()) {
        printf("error: cannot create PdfDoc object\n");
        return kHPdfNoDocument;
    }
    m_pdf = HPDF_New(error_handler, nullptr);
    if (!m_pdf) {
        printf("error: cannot create PdfDoc object\n");
        ReleaseGuard();
        return kHPdfNoDocument;
    }
    return Add(page, xDpi, yDpi, a4);
}

int MorvHPdf::Add(const PageSource* page, int xDpi, int yDpi, bool a4)
{
    if (!m_pdf) {
        printf("error: cannot hh create PdfDoc object\n");
        return kHPdfNoDocument;
    }
    int result = kHPdfError;
    if (HPDF_SetCompressionMode(m_pdf, HPDF_COMP_ALL) == HPDF_OK && !Failed()) {
        HPDF_Page pdfPage = HPDF_AddPage(m_pdf);
        if (!Failed())
            result = Draw(pdfPage, page, 0, 0, xDpi, yDpi, a4);
    }
    if (Failed()) {
        Clean();
        return kHPdfError;
    }
    return result;
}

int MorvHPdf::Save(const char* path, int xDpi, int yDpi)
{
    return path ? Begin(ReadPath(path).get(), xDpi, yDpi, false) : kHPdfNoPath;
}

int MorvHPdf::SaveAdd(const char* path, int xDpi, int yDpi)
{
    return path ? Add(ReadPath(path).get(), xDpi, yDpi, false) : kHPdfNoPath;
}

int MorvHPdf::Save(const PageSource& page, int xDpi, int yDpi)
{
    return Begin(&page, xDpi, yDpi, false);
}

int MorvHPdf::SaveAdd(const PageSource& page, int xDpi, int yDpi)
{
    return Add(&page, xDpi, yDpi, false);
}

int MorvHPdf::Save(const char* path)
{
    return path ? Begin(ReadPath(path).get(), 0, 0, true) : kHPdfNoPath;
}

int MorvHPdf::SaveAdd(const char* path)
{
    return path ? Add(ReadPath(path).get(), 0, 0, true) : kHPdfNoPath;
}

HPDF_Image MorvHPdf::LoadImage(const PageSource& page)
{
    if (page.jpeg && !page.file.empty()) {
        // The file is the stream: read again as the document is written,
        // so pages are not held; it must still be the file checked.
        HPDF_Image image = LoadJpegFile(m_pdf, page.file.c_str());
        return image && PageFileUnchanged(page) ? image : nullptr;
    }
    if (page.jpeg) {
        std::unique_ptr<uint8_t[]> block(new uint8_t[page.data.size()]);
        memcpy(block.get(), page.data.data(), page.data.size());
        return LoadJpegBlock(m_pdf, std::move(block), page.data.size());
    }
    // Not a JPEG that can go in as it is: its decoded pixels, compressed
    // without loss by the document's compression mode.
    return HPDF_LoadRawImageFromMem(m_pdf, page.data.data(), (HPDF_UINT)page.width, (HPDF_UINT)page.height,
                                    page.grey ? HPDF_CS_DEVICE_GRAY : HPDF_CS_DEVICE_RGB, 8);
}

int MorvHPdf::Draw(HPDF_Page page, const PageSource* source, float x, float y, int xDpi, int yDpi, bool a4)
{
    HPDF_Image image = m_pdf && source ? LoadImage(*source) : nullptr;
    if (Failed())
        return kHPdfError;
    if (!m_pdf)
        return kHPdfNoDocument;
    if (!image)
        return kHPdfNoImage;
    if (!page)
        return kHPdfNoPage;
    HPDF_UINT width = HPDF_Image_GetWidth(image);
    HPDF_UINT height = HPDF_Image_GetHeight(image);
    if (a4) {
        printf("image width:%d\n", (int)width);
        printf("image height:%d\n", (int)height);
        HPDF_Page_SetWidth(page, kA4Width);
        HPDF_Page_SetHeight(page, kA4Height);
    } else {
        // A file that records no usable resolution gets the one an image
        // without any is read with.
        HPDF_Page_SetWidth(page, PdfPageWidth(width, xDpi > 0 ? xDpi : DefaultImageDpi()));
        if (Failed())
            return kHPdfError;
        HPDF_Page_SetHeight(page, PdfPageHeight(height, yDpi > 0 ? yDpi : DefaultImageDpi()));
    }
    if (Failed())
        return kHPdfError;
    HPDF_REAL pageWidth = HPDF_Page_GetWidth(page);
    HPDF_REAL pageHeight = HPDF_Page_GetHeight(page);
    HPDF_Page_DrawImage(page, image, x, y, pageWidth, pageHeight);
    return Failed() ? kHPdfError : kHPdfOk;
}

int MorvHPdf::DrawImage(HPDF_Page page, const char* path, float x, float y, int xDpi, int yDpi)
{
    return path ? Draw(page, ReadPath(path).get(), x, y, xDpi, yDpi, false) : kHPdfNoPath;
}

int MorvHPdf::DrawImage(HPDF_Page page, const char* path, float x, float y)
{
    return path ? Draw(page, ReadPath(path).get(), x, y, 0, 0, true) : kHPdfNoPath;
}

int MorvHPdf::EndSave(const char* outPath)
{
    if (!outPath)
        return kHPdfNoPath;
    if (!m_pdf) {
        printf("error: cannot create PdfDoc object\n");
        return kHPdfNoDocument;
    }
    std::string target(outPath);
    std::string temp;
    int fd = CreateSiblingFile(target, &temp);
    if (fd < 0) {
        printf("error: cannot create file %s\n", outPath);
        Clean();
        return kHPdfError;
    }
    // Replacing a file keeps its permissions.
    struct stat existing;
    if (lstat(outPath, &existing) == 0 && S_ISREG(existing.st_mode))
        fchmod(fd, existing.st_mode & 07777);
    bool written = WriteDocument(m_pdf, fd, true);
    if (close(fd) != 0)
        written = false;
    if (!written || rename(temp.c_str(), outPath) != 0) {
        unlink(temp.c_str());
        printf("error: cannot write file %s\n", outPath);
        Clean();
        return kHPdfError;
    }
    Clean();
    return kHPdfOk;
}

int MorvHPdf::EndSaveInto(int fd)
{
    if (fd < 0) {
        Clean(); // discarded as on every other answer
        return kHPdfNoPath;
    }
    if (!m_pdf) {
        printf("error: cannot create PdfDoc object\n");
        return kHPdfNoDocument;
    }
    // The size check after writing needs the file empty and written from its start.
    struct stat st;
    const bool empty =
        fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 && lseek(fd, 0, SEEK_SET) == 0;
    const bool written = empty && WriteDocument(m_pdf, fd, false);
    Clean();
    if (!written) {
        printf("error: cannot write the document\n");
        return kHPdfError;
    }
    return kHPdfOk;
}
