// A fuzzer's input as the readers meet it from outside: as a file they open
// by path, or as a buffer of unknown length that ends at unreadable memory.
// Header only: the fuzz targets build without the rest of the test support.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace fuzzing {

// The bytes as a regular file in memory, named by a path any open() takes.
class MemoryFile
{
public:
    MemoryFile(const uint8_t* data, size_t size) : m_fd(memfd_create("fuzz-input", MFD_CLOEXEC))
    {
        size_t done = 0;
        while (m_fd >= 0 && done < size) {
            const ssize_t n = write(m_fd, data + done, size - done);
            if (n <= 0) {
                close(m_fd);
                m_fd = -1;
                break;
            }
            done += static_cast<size_t>(n);
        }
        if (m_fd >= 0)
            m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    ~MemoryFile()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    bool Ok() const { return m_fd >= 0; }
    const char* Path() const { return m_path.c_str(); }

private:
    int m_fd;
    std::string m_path;
};

// The bytes placed flush against an unreadable page: a reader that goes one
// byte past the end faults there, as it would past a camera's buffer.
class GuardedBuffer
{
public:
    GuardedBuffer(const uint8_t* data, size_t size)
    {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t body = (size + page - 1) / page * page;
        m_length = body + page;
        void* map = mmap(nullptr, m_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            return;
        m_map = static_cast<uint8_t*>(map);
        if (mprotect(m_map + body, page, PROT_NONE) != 0) {
            munmap(m_map, m_length);
            m_map = nullptr;
            return;
        }
        m_data = m_map + body - size;
        if (size > 0)
            memcpy(m_data, data, size);
    }
    ~GuardedBuffer()
    {
        if (m_map)
            munmap(m_map, m_length);
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    // Null when no memory could be mapped.
    uint8_t* Data() const { return m_map ? m_data : nullptr; }

private:
    uint8_t* m_map = nullptr;
    uint8_t* m_data = nullptr;
    size_t m_length = 0;
};

} // namespace fuzzing
