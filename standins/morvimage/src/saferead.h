#ifndef MORVIMAGE_SAFEREAD_H
#define MORVIMAGE_SAFEREAD_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvimage {

// Copies a caller's buffer of unknown length without touching memory that is
// not readable: a frame cut short next to an unmapped page ends the copy there
// instead of crashing the process.
class SafeReader
{
public:
    explicit SafeReader(const void* start);

    // Makes at least `count` bytes from the start available in the copy, as far
    // as they are readable. Returns the number of bytes available.
    size_t Fill(size_t count);
    const std::vector<uint8_t>& Bytes() const { return m_copy; }
    bool Exhausted() const { return m_exhausted; }

private:
    size_t ReadChunk(uintptr_t address, uint8_t* out, size_t length);

    uintptr_t m_start;
    std::vector<uint8_t> m_copy;
    bool m_exhausted = false;
    size_t m_pageSize;
};

} // namespace morvimage

#endif
