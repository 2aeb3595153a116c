// Bounded copies into the fixed-size text fields of the camera records.
#pragma once

#include <cstddef>

// Copies src into dst (size bytes, size > 0), always NUL-terminated. A text
// that does not fit is cut on a UTF-8 character boundary, so a model name with
// Chinese characters never ends in half a character. A null src gives "".
void CopyFixedText(char* dst, size_t size, const char* src);

// Text for printf's %s: never a null pointer.
inline const char* PrintableText(const char* s)
{
    return s ? s : "(null)";
}
