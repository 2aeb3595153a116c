/*
 * Serves as the libzip source of a new archive. libzip drives it through Command, and the written
 * bytes gather in one 4 MiB buffer that pwrite empties when it is full, on a seek, and at commit.
 * The buffer always holds the run from m_bufferStart on, so a seek flushes first and starts the
 * next run at the new position. The object deletes itself on ZIP_SOURCE_FREE.
 */
#include "zipfilesink.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace suwell {

namespace {
constexpr size_t kBlock = 4 << 20;
}

zip_source_t* ZipFileSink::Create(const std::string& path, zip_error_t* error)
{
    // If no source is made, nothing else owns the sink, so it is deleted here. Otherwise it lives
    // until ZIP_SOURCE_FREE.
    ZipFileSink* sink = new ZipFileSink(path);
    zip_source_t* source = zip_source_function_create(&ZipFileSink::Callback, sink, error);
    if (!source)
        delete sink;
    return source;
}

ZipFileSink::ZipFileSink(std::string path) : m_path(std::move(path))
{
    zip_error_init(&m_error);
}

ZipFileSink::~ZipFileSink()
{
    if (m_fd >= 0)
        close(m_fd);
    zip_error_fini(&m_error);
}

zip_int64_t ZipFileSink::Callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    return static_cast<ZipFileSink*>(self)->Command(data, length, command);
}

zip_int64_t ZipFileSink::Fail(int zipError, int systemError)
{
    zip_error_set(&m_error, zipError, systemError);
    return -1;
}

bool ZipFileSink::Flush()
{
    size_t done = 0;
    while (done < m_buffer.size()) {
        const ssize_t n = pwrite(m_fd, m_buffer.data() + done, m_buffer.size() - done,
                                 static_cast<off_t>(m_bufferStart + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    // Start writing the block out now, so that the disk works while the next
    // blocks are made and the sync before publishing has little left to wait
    // for. Only a hint: errors show in that sync.
    sync_file_range(m_fd, static_cast<off_t>(m_bufferStart), static_cast<off_t>(m_buffer.size()),
                    SYNC_FILE_RANGE_WRITE);
    m_bufferStart += m_buffer.size();
    m_buffer.clear();
    return true;
}

zip_int64_t ZipFileSink::Command(void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    switch (command) {
    case ZIP_SOURCE_STAT:
        // No archive to read: libzip starts a new one.
        return Fail(ZIP_ER_READ, ENOENT);
    case ZIP_SOURCE_BEGIN_WRITE:
        // There is no O_CREAT, so the file at m_path must already exist. O_TRUNC drops whatever it
        // held.
        m_fd = open(m_path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd < 0)
            return Fail(ZIP_ER_OPEN, errno);
        m_buffer.reserve(kBlock);
        m_buffer.clear();
        m_bufferStart = m_position = m_end = 0;
        return 0;
    case ZIP_SOURCE_WRITE: {
        // A write that does not continue the buffered run flushes that run first, so the buffer
        // always stays one contiguous span of the file.
        if (m_position != m_bufferStart + m_buffer.size()) {
            if (!Flush())
                return Fail(ZIP_ER_WRITE, errno);
            m_bufferStart = m_position;
        }
        const char* bytes = static_cast<const char*>(data);
        zip_uint64_t left = length;
        while (left > 0) {
            // Each pass fills the buffer to at most kBlock. With 3 MiB buffered, a 2 MiB write
            // appends 1 MiB, flushes, then buffers the last 1 MiB.
            const size_t part = std::min<zip_uint64_t>(left, kBlock - m_buffer.size());
            m_buffer.append(bytes, part);
            bytes += part;
            left -= part;
            if (m_buffer.size() == kBlock && !Flush())
                return Fail(ZIP_ER_WRITE, errno);
        }
        m_position += length;
        // m_end only grows. Rewriting earlier bytes after a seek back leaves it alone, and
        // SEEK_END offsets count from it.
        m_end = std::max(m_end, m_position);
        return static_cast<zip_int64_t>(length);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
        // Resolves the seek against m_position and m_end. When the target is invalid, the error is
        // left in m_error for ZIP_SOURCE_ERROR.
        const zip_int64_t to = zip_source_seek_compute_offset(m_position, m_end, data, length, &m_error);
        if (to < 0)
            return -1;
        if (!Flush())
            return Fail(ZIP_ER_WRITE, errno);
        m_position = m_bufferStart = static_cast<zip_uint64_t>(to);
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
        return static_cast<zip_int64_t>(m_position);
    case ZIP_SOURCE_COMMIT_WRITE: {
        // The descriptor is closed even after a failed flush, so it is released whatever the
        // outcome.
        const bool flushed = Flush();
        const int closed = close(m_fd);
        m_fd = -1;
        if (!flushed || closed != 0)
            return Fail(ZIP_ER_WRITE, errno);
        return 0;
    }
    case ZIP_SOURCE_ROLLBACK_WRITE:
        // The caller removes the file.
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
        return 0;
    case ZIP_SOURCE_REMOVE:
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&m_error, data, length);
    case ZIP_SOURCE_FREE:
        delete this;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
    default:
        // Nothing is ever read back from the new archive.
        return Fail(ZIP_ER_OPNOTSUPP, 0);
    }
}

} // namespace suwell
