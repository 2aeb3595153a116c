// The PDF file being converted, open for the time of one conversion.
#pragma once

#include <cstdio>
#include <string>

namespace suwell {

class SourceFile
{
public:
    // Opens a regular, non-empty file without blocking (a FIFO or device
    // would hang the reader). Throws std::runtime_error otherwise.
    explicit SourceFile(const char* path);
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // Read on demand, so the file is never resident whole.
    FILE* Stream() const { return m_stream; }
    // Up to length bytes at offset, without moving the stream: the bytes
    // read (fewer only at the file's end), or -1 on a read error.
    long long ReadAt(unsigned long long offset, char* buffer, size_t length) const;
    // A name that opens this very file again, whatever happens to its path.
    std::string ReopenPath() const;

private:
    FILE* m_stream = nullptr;
};

} // namespace suwell
