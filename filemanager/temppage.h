// A pixel buffer on its way into a document: a temporary JPEG page in the
// writer's private temporary folder, created anew and written through one
// descriptor, and removed with this object while it is still ours.
#pragma once

#include "reservedfile.h"

#include <string>

class CTemporaryPage
{
public:
    // 0; -212 when the folder is not ours alone or no name can be had there;
    // -200 or -226 for the buffer; -216 when the page cannot be written.
    int Write(const std::string& folder, const void* data, int width, int height, int stride, int imageType,
              int xDpi, int yDpi);
    const std::string& Path() const { return m_file.Path(); }

private:
    CReservedFile m_file;
};
