#include "morvhpdf.h"

#include "hpdfjpeg.h"
#include "imagefilewrite.h"
#include "jpegheader.h"
#include "pagesource.h"

#include <hpdf_doc.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The process-wide document guard and the error record of the one open
// document; error_handler writes the record only while the guard is held.
std::mutex g_documentMutex;
thread_local bool t_threadHoldsDocument = false;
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
// reached the file and the file was flushed to the disk.
bool WriteDocument(HPDF_Doc pdf, int fd)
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
    if (fsync(fd) != 0 || fstat(fd, &st) != 0)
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

MorvHPdf::MorvHPdf() : m_pdf(nullptr), m_holdsGuard(false) {}

MorvHPdf::~MorvHPdf()
{
    Clean();
}

bool MorvHPdf::AcquireGuard()
{
    if (m_holdsGuard)
        return true;
    // A second document on the thread that holds the first would wait forever.
    if (t_threadHoldsDocument)
        return false;
    g_documentMutex.lock();
    t_threadHoldsDocument = true;
    m_holdsGuard = true;
    ResetError();
    return true;
}

void MorvHPdf::ReleaseGuard()
{
    if (!m_holdsGuard)
        return;
    ResetError();
    m_holdsGuard = false;
    t_threadHoldsDocument = false;
    g_documentMutex.unlock();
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

int MorvHPdf::Begin(const char* path, int xDpi, int yDpi, bool a4)
{
    if (!path)
        return -4;
    Clean();
    if (!AcquireGuard()) {
        printf("error: cannot create PdfDoc object\n");
        return -1;
    }
    m_pdf = HPDF_New(error_handler, nullptr);
    if (!m_pdf) {
        printf("error: cannot create PdfDoc object\n");
        ReleaseGuard();
        return -1;
    }
    return Add(path, xDpi, yDpi, a4);
}

int MorvHPdf::Add(const char* path, int xDpi, int yDpi, bool a4)
{
    if (!path)
        return -4;
    if (!m_pdf) {
        printf("error: cannot hh create PdfDoc object\n");
        return -1;
    }
    int result = -5;
    if (HPDF_SetCompressionMode(m_pdf, HPDF_COMP_ALL) == HPDF_OK && !Failed()) {
        HPDF_Page page = HPDF_AddPage(m_pdf);
        if (!Failed())
            result = Draw(page, path, 0, 0, xDpi, yDpi, a4);
    }
    if (Failed()) {
        Clean();
        return -5;
    }
    return result;
}

int MorvHPdf::Save(const char* path, int xDpi, int yDpi)
{
    return Begin(path, xDpi, yDpi, false);
}

int MorvHPdf::SaveAdd(const char* path, int xDpi, int yDpi)
{
    return Add(path, xDpi, yDpi, false);
}

int MorvHPdf::Save(const char* path)
{
    return Begin(path, 0, 0, true);
}

int MorvHPdf::SaveAdd(const char* path)
{
    return Add(path, 0, 0, true);
}

HPDF_Image MorvHPdf::LoadImage(const char* path)
{
    JpegHeader header;
    if (ReadJpegHeader(path, &header) && EmbeddableJpeg(header))
        return LoadJpegFile(m_pdf, path);
    // Not a JPEG that can go in as it is: its decoded pixels, compressed
    // without loss by the document's compression mode.
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    bool grey = false;
    if (!DecodePagePixels(path, &pixels, &width, &height, &grey))
        return nullptr;
    return HPDF_LoadRawImageFromMem(m_pdf, pixels.data(), (HPDF_UINT)width, (HPDF_UINT)height,
                                    grey ? HPDF_CS_DEVICE_GRAY : HPDF_CS_DEVICE_RGB, 8);
}

int MorvHPdf::Draw(HPDF_Page page, const char* path, float x, float y, int xDpi, int yDpi, bool a4)
{
    if (!path)
        return -4;
    HPDF_Image image = m_pdf ? LoadImage(path) : nullptr;
    if (Failed())
        return -5;
    if (!m_pdf)
        return -1;
    if (!image)
        return -3;
    if (!page)
        return -2;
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
            return -5;
        HPDF_Page_SetHeight(page, PdfPageHeight(height, yDpi > 0 ? yDpi : DefaultImageDpi()));
    }
    if (Failed())
        return -5;
    HPDF_REAL pageWidth = HPDF_Page_GetWidth(page);
    HPDF_REAL pageHeight = HPDF_Page_GetHeight(page);
    HPDF_Page_DrawImage(page, image, x, y, pageWidth, pageHeight);
    return Failed() ? -5 : 0;
}

int MorvHPdf::DrawImage(HPDF_Page page, const char* path, float x, float y, int xDpi, int yDpi)
{
    return Draw(page, path, x, y, xDpi, yDpi, false);
}

int MorvHPdf::DrawImage(HPDF_Page page, const char* path, float x, float y)
{
    return Draw(page, path, x, y, 0, 0, true);
}

int MorvHPdf::EndSave(const char* outPath)
{
    if (!outPath)
        return -4;
    if (!m_pdf) {
        printf("error: cannot create PdfDoc object\n");
        return -1;
    }
    std::string target(outPath);
    std::string temp;
    int fd = CreateSiblingFile(target, &temp);
    if (fd < 0) {
        printf("error: cannot create file %s\n", outPath);
        Clean();
        return -5;
    }
    // Replacing a file keeps its permissions.
    struct stat existing;
    if (lstat(outPath, &existing) == 0 && S_ISREG(existing.st_mode))
        fchmod(fd, existing.st_mode & 07777);
    bool written = WriteDocument(m_pdf, fd);
    if (close(fd) != 0)
        written = false;
    if (!written || rename(temp.c_str(), outPath) != 0) {
        unlink(temp.c_str());
        printf("error: cannot write file %s\n", outPath);
        Clean();
        return -5;
    }
    Clean();
    return 0;
}
