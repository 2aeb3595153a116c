// Where libzip writes a new archive: the file at a path, written in large
// blocks (libzip's own file output makes a system call per 8 KiB).
#pragma once

#include <zip.h>

#include <string>

namespace suwell {

// A libzip source that writes a new archive into the existing file at path,
// replacing its contents. Owned by the zip_source_t made by Create.
class ZipFileSink
{
public:
    // A source for zip_open_from_source with ZIP_TRUNCATE, or null.
    static zip_source_t* Create(const std::string& path, zip_error_t* error);

private:
    explicit ZipFileSink(std::string path);
    ~ZipFileSink();
    static zip_int64_t Callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t Command(void* data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t Fail(int zipError, int systemError);
    bool Flush();

    std::string m_path;
    int m_fd = -1;
    std::string m_buffer; // bytes from m_bufferStart on, not yet written
    zip_uint64_t m_bufferStart = 0;
    zip_uint64_t m_position = 0; // where the next write goes
    zip_uint64_t m_end = 0;      // size of the archive written so far
    zip_error_t m_error;
};

} // namespace suwell
