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

// A read-only libharu stream over one block it owns.
struct Block
{
    std::unique_ptr<uint8_t[]> data;
    size_t size;
    size_t pos;
};

HPDF_STATUS BlockRead(HPDF_Stream stream, HPDF_BYTE* ptr, HPDF_UINT* size)
{
    Block* block = static_cast<Block*>(stream->attr);
    const size_t left = block->size - block->pos;
    const size_t n = *size < left ? *size : left;
    memcpy(ptr, block->data.get() + block->pos, n);
    block->pos += n;
    if (n == *size)
        return HPDF_OK;
    *size = (HPDF_UINT)n;
    return HPDF_STREAM_EOF;
}

HPDF_STATUS BlockSeek(HPDF_Stream stream, HPDF_INT pos, HPDF_WhenceMode mode)
{
    Block* block = static_cast<Block*>(stream->attr);
    long long to = pos;
    if (mode == HPDF_SEEK_CUR)
        to += (long long)block->pos;
    else if (mode == HPDF_SEEK_END)
        to = (long long)block->size - pos;
    if (to < 0 || to > (long long)block->size)
        return HPDF_SetError(stream->error, HPDF_STREAM_EOF, 0);
    block->pos = (size_t)to;
    return HPDF_OK;
}

HPDF_INT32 BlockTell(HPDF_Stream stream)
{
    return (HPDF_INT32) static_cast<Block*>(stream->attr)->pos;
}

HPDF_UINT32 BlockSize(HPDF_Stream stream)
{
    return (HPDF_UINT32) static_cast<Block*>(stream->attr)->size;
}

void BlockFree(HPDF_Stream stream)
{
    delete static_cast<Block*>(stream->attr);
    stream->attr = nullptr;
}

HPDF_Stream NewStream(HPDF_MMgr mmgr, size_t size, void* attr)
{
    HPDF_Stream stream = (HPDF_Stream)HPDF_GetMem(mmgr, sizeof(HPDF_Stream_Rec));
    if (!stream)
        return nullptr;
    memset(stream, 0, sizeof(HPDF_Stream_Rec));
    stream->sig_bytes = HPDF_STREAM_SIG_BYTES;
    stream->type = HPDF_STREAM_CALLBACK;
    stream->mmgr = mmgr;
    stream->error = mmgr->error;
    stream->size = (HPDF_UINT)size;
    stream->attr = attr;
    return stream;
}

HPDF_Stream BlockStream(HPDF_MMgr mmgr, std::unique_ptr<uint8_t[]> data, size_t size)
{
    Block* block = new Block{std::move(data), size, 0};
    HPDF_Stream stream = NewStream(mmgr, size, block);
    if (!stream) {
        delete block;
        return nullptr;
    }
    stream->read_fn = BlockRead;
    stream->seek_fn = BlockSeek;
    stream->tell_fn = BlockTell;
    stream->size_fn = BlockSize;
    stream->free_fn = BlockFree;
    return stream;
}

// A read-only libharu stream over a file that was checked when loaded: opened
// again on the first read, through a buffer of large reads, closed at its end.
struct FileSource
{
    static constexpr size_t kBuffer = 256 << 10;

    std::string path;
    struct stat loaded;
    int fd = -1;
    size_t pos = 0;
    std::unique_ptr<uint8_t[]> buffer;
    size_t bufferStart = 0;
    size_t bufferLength = 0;

    ~FileSource() { Close(); }
    void Close()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
        buffer.reset();
        bufferLength = 0;
    }
    bool Open()
    {
        fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat now;
        if (fd < 0 || fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != loaded.st_dev ||
            now.st_ino != loaded.st_ino || now.st_size != loaded.st_size ||
            now.st_mtim.tv_sec != loaded.st_mtim.tv_sec || now.st_mtim.tv_nsec != loaded.st_mtim.tv_nsec) {
            Close();
            return false;
        }
        buffer.reset(new uint8_t[kBuffer]);
        return true;
    }
    // Makes the byte at pos available; false on a read error or early end.
    bool Fill()
    {
        bufferStart = pos;
        bufferLength = 0;
        const size_t want = std::min(kBuffer, (size_t)loaded.st_size - pos);
        while (bufferLength < want) {
            const ssize_t n =
                pread(fd, buffer.get() + bufferLength, want - bufferLength, (off_t)(pos + bufferLength));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            bufferLength += (size_t)n;
        }
        return true;
    }
};

HPDF_STATUS FileRead(HPDF_Stream stream, HPDF_BYTE* ptr, HPDF_UINT* size)
{
    FileSource* file = static_cast<FileSource*>(stream->attr);
    const size_t total = (size_t)file->loaded.st_size;
    const size_t want = *size;
    size_t done = 0;
    if (file->fd < 0 && file->pos < total && !file->Open())
        return HPDF_SetError(stream->error, HPDF_FILE_IO_ERROR, EBADF);
    while (done < want && file->pos < total) {
        if (file->pos < file->bufferStart || file->pos >= file->bufferStart + file->bufferLength) {
            if (!file->Fill()) {
                file->Close();
                return HPDF_SetError(stream->error, HPDF_FILE_IO_ERROR, EIO);
            }
        }
        const size_t offset = file->pos - file->bufferStart;
        const size_t n = std::min(want - done, file->bufferLength - offset);
        memcpy(ptr + done, file->buffer.get() + offset, n);
        done += n;
        file->pos += n;
    }
    if (file->pos >= total)
        file->Close(); // the document is written stream after stream: this one is done
    if (done == want)
        return HPDF_OK;
    *size = (HPDF_UINT)done;
    return HPDF_STREAM_EOF;
}

HPDF_STATUS FileSeek(HPDF_Stream stream, HPDF_INT pos, HPDF_WhenceMode mode)
{
    FileSource* file = static_cast<FileSource*>(stream->attr);
    long long to = pos;
    if (mode == HPDF_SEEK_CUR)
        to += (long long)file->pos;
    else if (mode == HPDF_SEEK_END)
        to = (long long)file->loaded.st_size - pos;
    if (to < 0 || to > (long long)file->loaded.st_size)
        return HPDF_SetError(stream->error, HPDF_STREAM_EOF, 0);
    file->pos = (size_t)to;
    return HPDF_OK;
}

HPDF_INT32 FileTell(HPDF_Stream stream)
{
    return (HPDF_INT32) static_cast<FileSource*>(stream->attr)->pos;
}

HPDF_UINT32 FileSize(HPDF_Stream stream)
{
    return (HPDF_UINT32) static_cast<FileSource*>(stream->attr)->loaded.st_size;
}

void FileFree(HPDF_Stream stream)
{
    delete static_cast<FileSource*>(stream->attr);
    stream->attr = nullptr;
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

} // namespace

HPDF_Image LoadJpegBlock(HPDF_Doc pdf, std::unique_ptr<uint8_t[]> data, size_t size)
{
    if (!pdf || !data || size == 0 || size > 0x7FFFFFFF)
        return nullptr;
    const size_t header = FrameHeaderEnd(data.get(), size);
    if (header == 0)
        return HPDF_LoadJpegImageFromMem(pdf, data.get(), (HPDF_UINT)size);
    const uint8_t* bytes = data.get();
    return WithStream(pdf, bytes, header, BlockStream(pdf->mmgr, std::move(data), size));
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
    std::unique_ptr<FileSource> file(new FileSource);
    file->path = path;
    bool ok = fstat(fd, &file->loaded) == 0 && S_ISREG(file->loaded.st_mode) && file->loaded.st_size > 0 &&
              file->loaded.st_size <= 0x7FFFFFFF;
    const size_t size = ok ? (size_t)file->loaded.st_size : 0;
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
    FileSource* source = file.release();
    HPDF_Stream whole = NewStream(pdf->mmgr, size, source);
    if (!whole) {
        delete source;
        return nullptr;
    }
    whole->read_fn = FileRead;
    whole->seek_fn = FileSeek;
    whole->tell_fn = FileTell;
    whole->size_fn = FileSize;
    whole->free_fn = FileFree;
    return WithStream(pdf, data.get(), header, whole);
}
