#include "ccheckedwriter.h"
#include "fileresultcode.h"

#include <algorithm>

int CCheckedWriter::SetCompression(int quality)
{
    return CheckedSetCompression(quality);
}

int CCheckedWriter::SetFormat(std::string format)
{
    return CheckedSetFormat(format);
}

int CCheckedWriter::SetResolution(int xDpi, int yDpi)
{
    return CheckedSetResolution(xDpi, yDpi);
}

int CCheckedWriter::SetPaperSize(float width, float height)
{
    return CheckedSetPaperSize(width, height);
}

int CCheckedWriter::SetOCR(bool flag, int threads)
{
    if (threads <= 0)
        return MORVFILE_ERR_ARGUMENT;
    m_nOCR = flag ? 1 : 0;
    m_nOCRThreads = std::min(threads, 4);
    return 0;
}
