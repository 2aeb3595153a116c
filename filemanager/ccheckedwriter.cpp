/*
 * Implements the checked setters by routing each one to the base writer's Checked helper or to
 * CheckOutputPath, and sets the defaults of a new writer.
 */
#include "ccheckedwriter.h"
#include "fileresultcode.h"
#include "writerformats.h"

#include <algorithm>

CCheckedWriter::CCheckedWriter(const char* format)
{
    m_nXResolution = 200;
    m_nYResolution = 200;
    m_nCompression = 100;
    m_format = format;
    m_tempPath = kDefaultTempFolder;
}

int CCheckedWriter::SetTempPath(std::string folder)
{
    return CheckedSetTempPath(folder);
}

int CCheckedWriter::SetFilePath(std::string path)
{
    int result = CheckOutputPath(path);
    // When the path fails the check, the stored path stays unchanged and the check's code is
    // returned.
    return result != 0 ? result : CWriter::SetFilePath(path);
}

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
    // Example: SetOCR(true, 8) stores 1 and 4, while SetOCR(false, 0) fails before anything is
    // stored.
    m_nOCRThreads = std::min(threads, 4);
    return 0;
}
