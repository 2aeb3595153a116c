/*
 * Turns image bytes into a PageSource. A JPEG whose walk shows it can stand alone is kept
 * compressed. Other JPEGs are decoded with libjpeg-turbo to grey or RGB pixels, and other formats
 * with Qt, where transparency is flattened onto white. Resolution comes from the JFIF density,
 * converted the way Qt does it, or from Qt's dots per metre, and falls back to DefaultImageDpi.
 * ReadPageFile reads only bounded regular files. For a JPEG usable as read, it records the file's
 * identity so that PageFileUnchanged can confirm the file before the document reads it again.
 */
#include "pagesource.h"

#include "fileresultcode.h"
#include "jpegheader.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <turbojpeg.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int DpiFromDotsPerMeter(int dpm)
{
    // Rounds to the nearest whole dpi: 3780 dots per metre gives 96.012, which becomes 96, and
    // 2835 gives 72.009, which becomes 72.
    return (int)std::lround(dpm * 0.0254);
}

// Qt's JPEG reader turns a JFIF density into dots per metre this way and
// ignores a result of 0 (the image then keeps its default).
int DotsPerMeterOfDensity(int unit, int density, int fallback)
{
    int dpm = 0;
    // Unit 1 at 300 gives int(11811.02) = 11811 dots per metre, which rounds back to 300 dpi. Unit
    // 0, or a density of 0, gives 0, so the fallback is used.
    if (unit == 1)
        dpm = int(100. * density / 2.54);
    else if (unit == 2)
        dpm = int(100. * density);
    return dpm != 0 ? dpm : fallback;
}

int DefaultDotsPerMeter()
{
    // The dots per metre Qt gives a freshly made image. A JPEG without usable density falls back
    // to this.
    return QImage(1, 1, QImage::Format_RGB32).dotsPerMeterX();
}

int UsableDpi(int dpi)
{
    return dpi > 0 ? dpi : DefaultImageDpi();
}

void JpegResolution(const JpegHeader& header, PageSource* page)
{
    // The fallback is computed once and used for both axes.
    const int fallback = DefaultDotsPerMeter();
    page->xDpi =
        UsableDpi(DpiFromDotsPerMeter(DotsPerMeterOfDensity(header.densityUnit, header.xDensity, fallback)));
    page->yDpi =
        UsableDpi(DpiFromDotsPerMeter(DotsPerMeterOfDensity(header.densityUnit, header.yDensity, fallback)));
}

struct TjHandle
{
    void operator()(void* handle) const { tjDestroy(handle); }
};

// A JPEG that cannot go in as it is: its pixels, when it decodes without a
// single warning (a cut stream, a 12-bit frame and the like do not).
int DecodeJpeg(const uint8_t* bytes, size_t size, const JpegStream& stream, PageSource* page)
{
    // TjHandle makes tjDestroy run on every return path. A failed init yields null, which is
    // checked before use.
    std::unique_ptr<void, TjHandle> tj(tjInitDecompress());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (!tj || tjDecompressHeader3(tj.get(), bytes, (unsigned long)size, &width, &height, &subsampling,
                                   &colorspace) != 0)
        return MORVFILE_ERR_READ;
    // The pixel cap is checked in long long before anything is allocated, so a header claiming
    // 50000 x 50000 is refused rather than overflowing int.
    if (width <= 0 || height <= 0 || (long long)width * height > kMaxDecodedPagePixels)
        return MORVFILE_ERR_READ;
    const bool grey = colorspace == TJCS_GRAY;
    const int channels = grey ? 1 : 3;
    std::vector<uint8_t> pixels((size_t)width * (size_t)height * (size_t)channels);
    // The row pitch is width * channels, with no padding. TJFLAG_STOPONWARNING turns any warning
    // into a failure.
    if (tjDecompress2(tj.get(), bytes, (unsigned long)size, pixels.data(), width, width * channels, height,
                      grey ? TJPF_GRAY : TJPF_RGB, TJFLAG_STOPONWARNING) != 0)
        return MORVFILE_ERR_READ;
    page->jpeg = false;
    page->grey = grey;
    page->width = width;
    page->height = height;
    page->data = std::move(pixels);
    // The resolution still comes from the walked header, even though the pixels were decoded.
    JpegResolution(stream.header, page);
    return 0;
}

int DecodeOther(const uint8_t* bytes, size_t size, PageSource* page)
{
    // fromRawData takes an int size and does not copy, so bytes must stay valid while the reader
    // runs, which they do within this function.
    if (size > (size_t)INT32_MAX)
        return MORVFILE_ERR_READ;
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), (int)size);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size its header claims is checked before any pixel is allocated.
    const QSize claimed = reader.size();
    // A format that cannot tell its size gives an invalid QSize, and the cap is then applied only
    // after reading.
    if (claimed.isValid() && (long long)claimed.width() * claimed.height() > kMaxDecodedPagePixels)
        return MORVFILE_ERR_READ;
    QImage image = reader.read();
    if (image.isNull() || (long long)image.width() * image.height() > kMaxDecodedPagePixels)
        return MORVFILE_ERR_READ;
    if (image.hasAlphaChannel()) {
        // Transparent parts are laid on white.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        // The flattened copy would otherwise keep Qt's default resolution, so the source's dots
        // per metre are carried over.
        flat.setDotsPerMeterX(image.dotsPerMeterX());
        flat.setDotsPerMeterY(image.dotsPerMeterY());
        image = flat;
    }
    // grey is decided before the conversion and chooses Grayscale8 or RGB888.
    page->grey = image.isGrayscale();
    page->xDpi = UsableDpi(DpiFromDotsPerMeter(image.dotsPerMeterX()));
    page->yDpi = UsableDpi(DpiFromDotsPerMeter(image.dotsPerMeterY()));
    image = image.convertToFormat(page->grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image.isNull())
        return MORVFILE_ERR_READ;
    page->jpeg = false;
    page->width = image.width();
    page->height = image.height();
    // QImage pads scanlines to 4 bytes, so rows are copied one by one. A 5-pixel RGB row is 15
    // bytes within a 16-byte scanline.
    const size_t row = (size_t)image.width() * (page->grey ? 1 : 3);
    page->data.resize(row * (size_t)image.height());
    for (int y = 0; y < image.height(); ++y)
        memcpy(page->data.data() + row * (size_t)y, image.constScanLine(y), row);
    return 0;
}

} // namespace

int DefaultImageDpi()
{
    int dpi = DpiFromDotsPerMeter(DefaultDotsPerMeter());
    // 72 is used only when Qt's default rounds to 0 or less.
    return dpi > 0 ? dpi : 72;
}

namespace {

// ReadPageBytes; an asRead JPEG's data is left empty when keepAsRead is false
// (its caller has the bytes already).
int ReadPage(const uint8_t* bytes, size_t size, PageSource* page, bool keepAsRead)
{
    // These are refused before page is reset, so page is left as it was.
    if (!bytes || size == 0 || !page)
        return MORVFILE_ERR_READ;
    *page = PageSource();
    JpegStream stream;
    if (WalkJpeg(bytes, size, &stream)) {
        // WalkJpeg also answers true for a cut stream; StandsAlone decides whether the bytes can
        // be kept.
        if (!StandsAlone(stream))
            return DecodeJpeg(bytes, size, stream, page);
        page->jpeg = true;
        page->grey = stream.header.components == 1;
        page->width = stream.header.width;
        page->height = stream.header.height;
        // As read means the bytes already are the embedded form. A stream with bytes after its end
        // marker has end < size, so it gets a trimmed copy from EmbeddedJpeg.
        page->asRead = stream.end == size && stream.missingTables == 0;
        if (!page->asRead || keepAsRead)
            page->data = EmbeddedJpeg(bytes, stream);
        JpegResolution(stream.header, page);
        return 0;
    }
    // Data that starts with a JPEG start marker but failed the walk is refused rather than handed
    // to Qt.
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)
        return MORVFILE_ERR_READ; // a JPEG without a frame before its scan
    return DecodeOther(bytes, size, page);
}

} // namespace

int ReadPageBytes(const uint8_t* bytes, size_t size, PageSource* page)
{
    return ReadPage(bytes, size, page, true);
}

int ReadRegularFile(const std::string& path, size_t max, std::vector<uint8_t>* bytes, struct stat* info)
{
    // Never wait on a FIFO or a device: only a regular file is read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return MORVFILE_ERR_READ;
    struct stat st;
    // The size cap is checked against fstat before any buffer is sized.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (unsigned long long)st.st_size <= max;
    if (ok) {
        // One byte more than the size shows a file that grew meanwhile.
        bytes->resize((size_t)st.st_size + 1);
        size_t got = 0;
        // EINTR is retried, and a read of 0 marks the end of the file.
        while (ok && got < bytes->size()) {
            const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ok = false;
            else if (n == 0)
                break;
            else
                got += (size_t)n;
        }
        // With a size of 100, the buffer holds 101 bytes; reading all 101 means the file grew, and
        // the read fails.
        ok = ok && got <= (size_t)st.st_size;
        // On failure the vector is emptied.
        bytes->resize(ok ? got : 0);
    }
    close(fd);
    if (ok && info)
        *info = st;
    return ok ? 0 : MORVFILE_ERR_READ;
}

namespace {

unsigned long long ChangeTime(const struct stat& st)
{
    // Modification time in nanoseconds, so two writes within the same second still differ.
    return (unsigned long long)st.st_mtim.tv_sec * 1000000000ull + (unsigned long long)st.st_mtim.tv_nsec;
}

} // namespace

int ReadPageFile(const std::string& path, PageSource* page)
{
    std::vector<uint8_t> bytes;
    struct stat st;
    int result = ReadRegularFile(path, kMaxPageFileBytes, &bytes, &st);
    if (result == 0)
        result = ReadPage(bytes.data(), bytes.size(), page, false);
    // Only these JPEGs get an identity. Their data stays empty because keepAsRead is false, and
    // the document reads the stream from the file.
    if (result == 0 && page->jpeg && page->asRead) {
        // The file is the stream: the document reads it from there.
        page->file = path;
        page->fileDevice = st.st_dev;
        page->fileInode = st.st_ino;
        page->fileSize = (unsigned long long)st.st_size;
        page->fileChanged = ChangeTime(st);
    }
    return result;
}

bool PageFileUnchanged(const PageSource& page)
{
    struct stat st;
    // Any change of device, inode, size or modification time answers false, so a replaced or
    // rewritten file is not embedded.
    return !page.file.empty() && stat(page.file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_dev == page.fileDevice && st.st_ino == page.fileInode &&
           (unsigned long long)st.st_size == page.fileSize && ChangeTime(st) == page.fileChanged;
}
