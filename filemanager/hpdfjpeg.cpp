#include "hpdfjpeg.h"

#include <hpdf_doc.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes from the start through the frame header, which is all libharu reads
// of a stream to describe the image; 0 when the segments before it are not
// the plain sequence libharu walks (it is then given the whole stream).
size_t FrameHeaderEnd(const uint8_t* data, size_t size)
{
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return 0;
    size_t pos = 2;
    while (pos + 4 <= size && data[pos] == 0xFF) {
        const uint8_t marker = data[pos + 1];
        const size_t end = pos + 2 + ((size_t)data[pos + 2] << 8 | data[pos + 3]);
        if (marker == 0xFF || marker == 0xD8 || marker == 0xD9 || marker == 0xDA || end > size)
            return 0;
        // The frame markers libharu takes.
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA)
            return end;
        pos = end;
    }
    return 0;
}

// The bytes of a page's stream as libharu reads them while writing.
class StreamSource
{
public:
    explicit StreamSource(size_t size) : m_size(size) {}
    virtual ~StreamSource() = default;
    // Copies n bytes from pos on (n never passes the end); false on a read
    // error.
    virtual bool Copy(uint8_t* out, size_t pos, size_t n) = 0;
    // The end was read: what is kept for reading can go.
    virtual void Done() {}

    size_t m_size;
    size_t m_pos = 0;
};

// One block the document owns.
class BlockSource : public StreamSource
{
public:
    BlockSource(std::unique_ptr<uint8_t[]> data, size_t size) : StreamSource(size), m_data(std::move(data)) {}
    bool Copy(uint8_t* out, size_t pos, size_t n) override
    {
        memcpy(out, m_data.get() + pos, n);
        return true;
    }

private:
    std::unique_ptr<uint8_t[]> m_data;
};

bool ReadAt(int fd, uint8_t* data, size_t size, off_t offset)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, data + done, size - done, offset + (off_t)done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

// A file that was checked when loaded: opened again on the first read, read
// through a buffer of large reads, closed at its end.
class FileSource : public StreamSource
{
public:
    FileSource(std::string path, const struct stat& loaded)
        : StreamSource((size_t)loaded.st_size), m_path(std::move(path)), m_loaded(loaded)
    {
    }
    ~FileSource() override { Done(); }
    bool Copy(uint8_t* out, size_t pos, size_t n) override
    {
        if (m_fd < 0 && !Open())
            return false;
        while (n > 0) {
            if (pos < m_bufferStart || pos >= m_bufferStart + m_bufferLength) {
                m_bufferStart = pos;
                m_bufferLength = std::min(kBuffer, m_size - pos);
                if (!ReadAt(m_fd, m_buffer.get(), m_bufferLength, (off_t)pos)) {
                    Done();
                    return false;
                }
            }
            const size_t part = std::min(n, m_bufferStart + m_bufferLength - pos);
            memcpy(out, m_buffer.get() + (pos - m_bufferStart), part);
            out += part;
            pos += part;
            n -= part;
        }
        return true;
    }
    void Done() override
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
        m_buffer.reset();
        m_bufferLength = 0;
    }

private:
    static constexpr size_t kBuffer = 256 << 10;

    bool Open()
    {
        m_fd = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat now;
        if (m_fd < 0 || fstat(m_fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != m_loaded.st_dev ||
            now.st_ino != m_loaded.st_ino || now.st_size != m_loaded.st_size ||
            now.st_mtim.tv_sec != m_loaded.st_mtim.tv_sec ||
            now.st_mtim.tv_nsec != m_loaded.st_mtim.tv_nsec) {
            Done();
            return false;
        }
        m_buffer.reset(new uint8_t[kBuffer]);
        return true;
    }

    std::string m_path;
    struct stat m_loaded;
    int m_fd = -1;
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_bufferStart = 0;
    size_t m_bufferLength = 0;
};

StreamSource* SourceOf(HPDF_Stream stream)
{
    return static_cast<StreamSource*>(stream->attr);
}

HPDF_STATUS SourceRead(HPDF_Stream stream, HPDF_BYTE* ptr, HPDF_UINT* size)
{
    StreamSource* source = SourceOf(stream);
    const size_t n = std::min((size_t)*size, source->m_size - source->m_pos);
    if (!source->Copy(ptr, source->m_pos, n))
        return HPDF_SetError(stream->error, HPDF_FILE_IO_ERROR, EIO);
    source->m_pos += n;
    if (source->m_pos == source->m_size)
        source->Done(); // the document is written stream after stream: this one is through
    if (n == *size)
        return HPDF_OK;
    *size = (HPDF_UINT)n;
    return HPDF_STREAM_EOF;
}

HPDF_STATUS SourceSeek(HPDF_Stream stream, HPDF_INT pos, HPDF_WhenceMode mode)
{
    StreamSource* source = SourceOf(stream);
    long long to = pos;
    if (mode == HPDF_SEEK_CUR)
        to += (long long)source->m_pos;
    else if (mode == HPDF_SEEK_END)
        to = (long long)source->m_size - pos;
    if (to < 0 || to > (long long)source->m_size)
        return HPDF_SetError(stream->error, HPDF_STREAM_EOF, 0);
    source->m_pos = (size_t)to;
    return HPDF_OK;
}

HPDF_INT32 SourceTell(HPDF_Stream stream)
{
    return (HPDF_INT32)SourceOf(stream)->m_pos;
}

HPDF_UINT32 SourceSize(HPDF_Stream stream)
{
    return (HPDF_UINT32)SourceOf(stream)->m_size;
}

void SourceFree(HPDF_Stream stream)
{
    delete SourceOf(stream);
    stream->attr = nullptr;
}

// A read-only libharu stream over the source, which it owns.
HPDF_Stream NewStream(HPDF_MMgr mmgr, std::unique_ptr<StreamSource> source)
{
    HPDF_Stream stream = (HPDF_Stream)HPDF_GetMem(mmgr, sizeof(HPDF_Stream_Rec));
    if (!stream)
        return nullptr;
    memset(stream, 0, sizeof(HPDF_Stream_Rec));
    stream->sig_bytes = HPDF_STREAM_SIG_BYTES;
    stream->type = HPDF_STREAM_CALLBACK;
    stream->mmgr = mmgr;
    stream->error = mmgr->error;
    stream->size = (HPDF_UINT)source->m_size;
    stream->read_fn = SourceRead;
    stream->seek_fn = SourceSeek;
    stream->tell_fn = SourceTell;
    stream->size_fn = SourceSize;
    stream->free_fn = SourceFree;
    stream->attr = source.release();
    return stream;
}

// The image libharu describes from the stream's start through its frame
// header, its data then taken from whole.
HPDF_Image WithStream(HPDF_Doc pdf, const uint8_t* header, size_t headerSize, HPDF_Stream whole)
{
    HPDF_Image image = whole ? HPDF_LoadJpegImageFromMem(pdf, header, (HPDF_UINT)headerSize) : nullptr;
    if (!image) {
        HPDF_Stream_Free(whole);
        return nullptr;
    }
    HPDF_Stream_Free(image->stream);
    image->stream = whole;
    return image;
}

} // namespace

HPDF_Image LoadJpegBlock(HPDF_Doc pdf, std::unique_ptr<uint8_t[]> data, size_t size)
{
    if (!pdf || !data || size == 0 || size > 0x7FFFFFFF)
        return nullptr;
    const size_t header = FrameHeaderEnd(data.get(), size);
    if (header == 0)
        return HPDF_LoadJpegImageFromMem(pdf, data.get(), (HPDF_UINT)size);
    const uint8_t* bytes = data.get();
    return WithStream(pdf, bytes, header,
                      NewStream(pdf->mmgr, std::make_unique<BlockSource>(std::move(data), size)));
}

HPDF_Image LoadJpegFile(HPDF_Doc pdf, const char* path)
{
    // Frame headers come after at most a few segments of up to 64 KiB.
    const size_t kHeaderRead = 256 << 10;
    if (!pdf || !path)
        return nullptr;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat loaded;
    bool ok = fstat(fd, &loaded) == 0 && S_ISREG(loaded.st_mode) && loaded.st_size > 0 &&
              loaded.st_size <= 0x7FFFFFFF;
    const size_t size = ok ? (size_t)loaded.st_size : 0;
    const size_t first = std::min(size, kHeaderRead);
    std::unique_ptr<uint8_t[]> data(ok ? new uint8_t[first] : nullptr);
    ok = ok && ReadAt(fd, data.get(), first, 0);
    size_t header = ok ? FrameHeaderEnd(data.get(), first) : 0;
    if (ok && header == 0 && first < size) {
        // An unusual stream: libharu gets it whole.
        data.reset(new uint8_t[size]);
        ok = ReadAt(fd, data.get(), size, 0);
        close(fd);
        return ok ? LoadJpegBlock(pdf, std::move(data), size) : nullptr;
    }
    close(fd);
    if (!ok)
        return nullptr;
    if (header == 0)
        return HPDF_LoadJpegImageFromMem(pdf, data.get(), (HPDF_UINT)size);
    return WithStream(pdf, data.get(), header,
                      NewStream(pdf->mmgr, std::make_unique<FileSource>(path, loaded)));
}
