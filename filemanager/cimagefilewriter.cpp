#include "cimagefilewriter.h"

#include "fileresultcode.h"
#include "writerformats.h"

CImageFileWriter::CImageFileWriter(const char* format, bool alwaysDescription)
    : m_alwaysDescription(alwaysDescription)
{
    m_nXResolution = 200;
    m_nYResolution = 200;
    m_nCompression = 100;
    m_format = format;
    m_tempPath = kDefaultTempFolder;
}

CImageFileWriter::~CImageFileWriter()
{
    CImageFileWriter::Free();
}

int CImageFileWriter::SetTempPath(std::string folder)
{
    return CheckedSetTempPath(folder);
}

int CImageFileWriter::SetFilePath(std::string path)
{
    int result = CheckOutputPath(path);
    if (result == 0)
        m_filePath = path;
    return result;
}

int CImageFileWriter::SetOCR(bool, int)
{
    return 0;
}

int CImageFileWriter::SetFiles(std::list<_tagFile_Unit>)
{
    return MORVFILE_ERR_SINGLE_FILES;
}

int CImageFileWriter::ClearFiles()
{
    return CWriter::ClearFiles();
}

int CImageFileWriter::SetFile(_tagFile_Unit unit)
{
    return ConvertWithQt(unit);
}

int CImageFileWriter::SaveImage(void* data, int width, int height, int stride, int imageType)
{
    return WriteBufferWithQt(data, width, height, stride, imageType, m_alwaysDescription);
}

int CImageFileWriter::GetFile(_tagFile_Unit* unit)
{
    return CWriter::GetFile(unit);
}

int CImageFileWriter::Count()
{
    return CWriter::Count();
}

int CImageFileWriter::Free()
{
    return 0;
}
