#include "utf8cut.h"

#include <cstring>

namespace solvane {

size_t Utf8CutLength(const char* text, size_t len, size_t max)
{
    if (len <= max)
        return len;
    size_t keep = max;
    // text[keep] is the first byte left out; while it continues a multi-byte
    // sequence (10xxxxxx), the kept part ends inside that character, so give
    // up the character's leading bytes too.
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80)
        --keep;
    return keep;
}

void CopyUtf8Cut(char* dst, size_t size, const char* src)
{
    if (dst == nullptr || size == 0)
        return;
    if (src == nullptr) {
        dst[0] = '\0';
        return;
    }
    // Reads at most size bytes of src: one past the limit tells whether it fits.
    const size_t len = Utf8CutLength(src, strnlen(src, size), size - 1);
    memcpy(dst, src, len);
    dst[len] = '\0';
}

} // namespace solvane
