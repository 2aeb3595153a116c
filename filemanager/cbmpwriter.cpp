#include "cbmpwriter.h"

#include "fileresultcode.h"

CBMPWriter::CBMPWriter()
{
    m_nXResolution = 200;
    m_nYResolution = 200;
    m_nCompression = 100;
    m_format = "bmp";
    m_tempPath = "/tmp/.MORV/Solvane/MorvFile/";
}

CBMPWriter::~CBMPWriter()
{
    CBMPWriter::Free();
}

int CBMPWriter::SetTempPath(std::string folder)
{
    return CheckedSetTempPath(folder);
}

int CBMPWriter::SetFilePath(std::string path)
{
    int result = CheckOutputPath(path);
    if (result == 0)
        m_filePath = path;
    return result;
}

int CBMPWriter::SetCompression(int quality)
{
    return CheckedSetCompression(quality);
}

int CBMPWriter::SetFormat(std::string format)
{
    return CheckedSetFormat(format);
}

int CBMPWriter::SetDescription(std::string text)
{
    m_description = text;
    return 0;
}

int CBMPWriter::SetResolution(int xDpi, int yDpi)
{
    return CheckedSetResolution(xDpi, yDpi);
}

int CBMPWriter::SetPaperSize(float width, float height)
{
    return CheckedSetPaperSize(width, height);
}

int CBMPWriter::SetOCR(bool, int)
{
    return 0;
}

int CBMPWriter::SetFiles(std::list<_tagFile_Unit>)
{
    return MORVFILE_ERR_SINGLE_FILES;
}

int CBMPWriter::ClearFiles()
{
    return CWriter::ClearFiles();
}

int CBMPWriter::SetFile(_tagFile_Unit unit)
{
    return ConvertWithQt(unit);
}

int CBMPWriter::SaveImage(void* data, int width, int height, int stride, int imageType)
{
    return WriteBufferWithQt(data, width, height, stride, imageType, true);
}

int CBMPWriter::GetFile(_tagFile_Unit* unit)
{
    return CWriter::GetFile(unit);
}

int CBMPWriter::Count()
{
    return CWriter::Count();
}

int CBMPWriter::Free()
{
    return 0;
}
