#include "cwriter.h"

#include "cqthelper.h"
#include "fileresultcode.h"
#include "filepath.h"
#include "general.h"
#include "temppage.h"
#include "writerformats.h"

#include <dirent.h>
#include <strings.h>

namespace {

bool OpensAsFolder(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    closedir(dir);
    return true;
}

} // namespace

CWriter::CWriter()
    : m_nXResolution(0), m_nYResolution(0), m_nPaperWidth(0), m_nPaperHeight(0), m_nOCR(0), m_nOCRThreads(0),
      m_nCompression(0)
{
}

CWriter::~CWriter() {}

int CWriter::SetTempPath(std::string folder)
{
    m_tempPath = folder;
    return 0;
}

int CWriter::SetFilePath(std::string path)
{
    m_filePath = path;
    return 0;
}

int CWriter::SetCompression(int quality)
{
    m_nCompression = quality;
    return 0;
}

int CWriter::SetFormat(std::string format)
{
    m_format = format;
    return 0;
}

int CWriter::SetDescription(std::string text)
{
    m_description = text;
    return 0;
}

int CWriter::SetResolution(int xDpi, int yDpi)
{
    m_nXResolution = xDpi;
    m_nYResolution = yDpi;
    return 0;
}

int CWriter::SetPaperSize(float width, float height)
{
    m_nPaperWidth = (int)width;
    m_nPaperHeight = (int)height;
    return 0;
}

int CWriter::SetOCR(bool flag, int threads)
{
    m_nOCR = flag ? 1 : 0;
    m_nOCRThreads = threads;
    return 0;
}

int CWriter::SetFiles(std::list<_tagFile_Unit> files)
{
    int given = (int)files.size();
    m_fileList.splice(m_fileList.begin(), files);
    return given;
}

int CWriter::ClearFiles()
{
    int held = (int)m_fileList.size();
    m_fileList.clear();
    return held;
}

int CWriter::SetFile(_tagFile_Unit unit)
{
    m_fileList.push_front(unit);
    return 0;
}

int CWriter::SaveImage(void* data, int width, int height, int stride, int imageType)
{
    CQtHelper helper;
    helper.SaveImageData(data, width, height, stride, imageType);
    return 0;
}

int CWriter::GetFile(_tagFile_Unit* unit)
{
    if (!unit)
        return MORVFILE_ERR_ARGUMENT;
    if (m_fileList.empty())
        return MORVFILE_ERR_LIST;
    *unit = m_fileList.front();
    return 0;
}

int CWriter::Count()
{
    return (int)m_fileList.size();
}

int CWriter::Free()
{
    return 0;
}

int CWriter::Save()
{
    return 0;
}

bool CWriter::RefusedPage(_tagFile_Unit* unit, int* pageNumber) const
{
    if (m_refusedPageNumber == 0)
        return false;
    if (unit)
        *unit = m_refusedPage;
    if (pageNumber)
        *pageNumber = m_refusedPageNumber;
    return true;
}

void CWriter::RefusePage(const _tagFile_Unit& unit, int pageNumber)
{
    m_refusedPage = unit;
    m_refusedPageNumber = pageNumber;
}

void CWriter::ForgetRefusedPage()
{
    m_refusedPage = _tagFile_Unit();
    m_refusedPageNumber = 0;
}

int CWriter::CheckOutputPath(const std::string& path) const
{
    if (path.empty())
        return MORVFILE_ERR_ARGUMENT;
    const CFilePath parts(path);
    if (!parts.HasFolder())
        return MORVFILE_ERR_PATH_UNUSABLE;
    const std::string folder = parts.FolderWithoutSlash();
    if (!OpensAsFolder(folder)) {
        // Mode 0: folders made on the way follow the umask, never world-writable by us.
        general::Morv_Config_Mkdir(folder.c_str(), 0);
        if (!OpensAsFolder(folder))
            return MORVFILE_ERR_FOLDER;
    }
    if (general::Morv_Config_Writable(folder.c_str()) != 0)
        return MORVFILE_ERR_PATH_UNUSABLE;
    if (general::Morv_Config_Readable(folder.c_str()) != 0)
        return MORVFILE_ERR_PATH_UNUSABLE;
    if (!parts.NameHasDot())
        return MORVFILE_ERR_PATH_UNUSABLE;
    const WriterFormat* row = FindWriterFormat(m_format);
    const char* extension = row ? row->extension : m_format.c_str();
    if (strcasecmp(parts.Extension().c_str(), extension) != 0)
        return MORVFILE_ERR_NO_WRITER;
    return 0;
}

int CWriter::ConvertWithQt(const _tagFile_Unit& unit)
{
    CQtHelper helper;
    helper.SetXResolution(m_nXResolution);
    helper.SetYResolution(m_nYResolution);
    helper.SetCompression(m_nCompression);
    helper.SetFormat(m_format);
    helper.SetFilePath(m_filePath);
    helper.SetDesription(m_description);
    return helper.Save(unit.fileName);
}

int CWriter::WriteBufferWithQt(void* data, int width, int height, int stride, int imageType,
                               bool alwaysDescription)
{
    CQtHelper helper;
    helper.SetXResolution(m_nXResolution);
    helper.SetYResolution(m_nYResolution);
    helper.SetCompression(m_nCompression);
    helper.SetFormat(m_format);
    helper.SetFilePath(m_filePath);
    if (alwaysDescription || !m_description.empty())
        helper.SetDesription(m_description);
    return helper.SaveImageData(data, width, height, stride, imageType);
}

int CWriter::SaveImageAsDocument(void* data, int width, int height, int stride, int imageType)
{
    CTemporaryPage page;
    const int written =
        page.Write(m_tempPath, data, width, height, stride, imageType, m_nXResolution, m_nYResolution);
    if (written != 0)
        return written;
    m_fileList.clear();
    m_fileList.push_back(_tagFile_Unit{page.Path(), 0, 0, 0});
    // The page goes whatever became of the document.
    return Save();
}

int CWriter::CheckedSetTempPath(const std::string& folder)
{
    if (folder.empty())
        return MORVFILE_ERR_ARGUMENT;
    m_tempPath = folder;
    return 0;
}

int CWriter::CheckedSetCompression(int quality)
{
    if (quality <= 0)
        return MORVFILE_ERR_ARGUMENT;
    m_nCompression = quality;
    return 0;
}

int CWriter::CheckedSetFormat(const std::string& format) const
{
    return strcasecmp(format.c_str(), m_format.c_str()) == 0 ? 0 : MORVFILE_ERR_NO_WRITER;
}

int CWriter::CheckedSetResolution(int xDpi, int yDpi)
{
    if (xDpi < 0 || yDpi < 0)
        return MORVFILE_ERR_ARGUMENT;
    m_nXResolution = xDpi;
    m_nYResolution = yDpi;
    return 0;
}

int CWriter::CheckedSetPaperSize(float width, float height)
{
    if (width < 0 || height < 0)
        return MORVFILE_ERR_ARGUMENT;
    m_nPaperWidth = (int)width;
    m_nPaperHeight = (int)height;
    return 0;
}
