// Cutting UTF-8 text to a byte limit without splitting a character, for the
// fixed-size text fields of the camera records and the model names compared
// with them. Both cut the same way, so a cut text matches its record.
#pragma once

#include <cstddef>

namespace solvane {

// The number of bytes of text (len bytes) to keep so that at most max bytes
// remain and the kept part never ends inside a multi-byte character.
size_t Utf8CutLength(const char* text, size_t len, size_t max);

// Copies src into dst (size bytes, size > 0), always NUL-terminated, cut as
// Utf8CutLength does to size - 1 bytes. A null src gives "".
void CopyUtf8Cut(char* dst, size_t size, const char* src);

} // namespace solvane
