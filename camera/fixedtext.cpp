#include "fixedtext.h"

#include <cstring>

void CopyFixedText(char* dst, size_t size, const char* src)
{
    if (dst == nullptr || size == 0) {
        return;
    }
    if (src == nullptr) {
        dst[0] = '\0';
        return;
    }
    size_t len = strnlen(src, size);
    if (len >= size) {
        len = size - 1;
        // src[len] is the first byte left out; while it continues a
        // multi-byte sequence (10xxxxxx), the kept part ends inside that
        // character, so give up the character's leading bytes too.
        while (len > 0 && (static_cast<unsigned char>(src[len]) & 0xC0) == 0x80) {
            --len;
        }
    }
    memcpy(dst, src, len);
    dst[len] = '\0';
}
