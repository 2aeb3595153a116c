/*
 * Puts a copy of the given bytes at the very end of private anonymous memory, with a PROT_NONE
 * page right after it, so any read past the last byte faults. The mapping is released when the
 * object is destroyed, and copying is forbidden because a copy would unmap the same memory twice.
 */
#ifndef MORVIMAGE_TESTS_GUARDEDBUFFER_H
#define MORVIMAGE_TESTS_GUARDEDBUFFER_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

// Bytes placed so that the last one sits right before an unreadable page: a
// reader that runs past the end faults at once.
class GuardedBuffer
{
public:
    explicit GuardedBuffer(const std::vector<uint8_t>& bytes)
    {
        size_t page = size_t(sysconf(_SC_PAGESIZE));
        // Rounds up to whole pages. E.g. with 4096-byte pages, 5000 bytes take 2 data pages plus 1
        // guard page, 12288 bytes in all. Empty input still gets one data page.
        size_t dataPages = (bytes.size() + page - 1) / page;
        if (dataPages == 0)
            dataPages = 1;
        m_length = (dataPages + 1) * page;
        void* mem = mmap(nullptr, m_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mem == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        m_base = static_cast<uint8_t*>(mem);
        uint8_t* guard = m_base + dataPages * page;
        if (mprotect(guard, page, PROT_NONE) != 0)
            throw std::runtime_error("mprotect failed");
        // Aligns the bytes against the guard page; for empty input data() points at the guard
        // itself.
        m_data = guard - bytes.size();
        if (!bytes.empty())
            memcpy(m_data, bytes.data(), bytes.size());
    }
    ~GuardedBuffer() { munmap(m_base, m_length); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    void* data() { return m_data; }

private:
    uint8_t* m_base = nullptr;
    uint8_t* m_data = nullptr;
    size_t m_length = 0;
};

#endif
