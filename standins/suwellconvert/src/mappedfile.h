// A file mapped read-only into memory for the time of one conversion.
#pragma once

#include <cstddef>

namespace suwell {

class MappedFile
{
public:
    // Throws std::runtime_error when the file cannot be opened or mapped.
    explicit MappedFile(const char* path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const char* Data() const { return static_cast<const char*>(m_data); }
    size_t Size() const { return m_size; }

private:
    void* m_data = nullptr;
    size_t m_size = 0;
};

} // namespace suwell
