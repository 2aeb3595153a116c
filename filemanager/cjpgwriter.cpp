#include "cjpgwriter.h"

#include "fileresultcode.h"

CJPGWriter::CJPGWriter()
{
    m_nXResolution = 200;
    m_nYResolution = 200;
    m_nCompression = 100;
    m_format = "jpg";
    m_tempPath = "/tmp/.MORV/Solvane/MorvFile/";
}

CJPGWriter::~CJPGWriter()
{
    CJPGWriter::Free();
}

int CJPGWriter::SetTempPath(std::string folder)
{
    return CheckedSetTempPath(folder);
}

int CJPGWriter::SetFilePath(std::string path)
{
    int result = CheckOutputPath(path);
    if (result == 0)
        m_filePath = path;
    return result;
}

int CJPGWriter::SetCompression(int quality)
{
    return CheckedSetCompression(quality);
}

int CJPGWriter::SetFormat(std::string format)
{
    return CheckedSetFormat(format);
}

int CJPGWriter::SetDescription(std::string text)
{
    m_description = text;
    return 0;
}

int CJPGWriter::SetResolution(int xDpi, int yDpi)
{
    return CheckedSetResolution(xDpi, yDpi);
}

int CJPGWriter::SetPaperSize(float width, float height)
{
    return CheckedSetPaperSize(width, height);
}

int CJPGWriter::SetOCR(bool, int)
{
    return 0;
}

int CJPGWriter::SetFiles(std::list<_tagFile_Unit>)
{
    return MORVFILE_ERR_SINGLE_FILES;
}

int CJPGWriter::ClearFiles()
{
    return CWriter::ClearFiles();
}

int CJPGWriter::SetFile(_tagFile_Unit unit)
{
    return ConvertWithQt(unit);
}

int CJPGWriter::SaveImage(void* data, int width, int height, int stride, int imageType)
{
    return WriteBufferWithQt(data, width, height, stride, imageType, false);
}

int CJPGWriter::GetFile(_tagFile_Unit* unit)
{
    return CWriter::GetFile(unit);
}

int CJPGWriter::Count()
{
    return CWriter::Count();
}

int CJPGWriter::Free()
{
    return 0;
}
