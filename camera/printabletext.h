// Text for printf's %s in the library's trace lines.
#pragma once

// Never a null pointer: a missing text prints as "(null)".
inline const char* PrintableText(const char* s)
{
    return s ? s : "(null)";
}
