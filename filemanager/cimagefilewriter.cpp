/*
 * A single-image writer: it converts one existing file or writes one pixel buffer through its
 * base's Qt helpers, and refuses whole lists.
 */
#include "cimagefilewriter.h"

#include "fileresultcode.h"

CImageFileWriter::CImageFileWriter(const char* format, bool alwaysDescription)
    : CCheckedWriter(format), m_alwaysDescription(alwaysDescription)
{
}

CImageFileWriter::~CImageFileWriter()
{
    CImageFileWriter::Free();
}

int CImageFileWriter::SetOCR(bool, int)
{
    // OCR settings are accepted and ignored.
    return 0;
}

int CImageFileWriter::SetFiles(std::list<_tagFile_Unit>)
{
    // The list saves take this answer as their cue to write each unit as its own file through
    // SetFile.
    return MORVFILE_ERR_SINGLE_FILES;
}

int CImageFileWriter::SetFile(_tagFile_Unit unit)
{
    return ConvertWithQt(unit);
}

int CImageFileWriter::SaveImage(void* data, int width, int height, int stride, int imageType)
{
    return WriteBufferWithQt(data, width, height, stride, imageType, m_alwaysDescription);
}

int CImageFileWriter::Free()
{
    return 0;
}
