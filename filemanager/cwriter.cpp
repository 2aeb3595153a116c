/*
 * Holds the state every writer shares: settings stored by the setters, a list of page units with
 * the newest unit at the front, and a record of the page that made a Save fail. Output goes
 * through CQtHelper, and SetUpHelper copies resolution, compression, format, path and optionally
 * the description onto a fresh helper for each call. CheckOutputPath and the Checked setters hold
 * the validation that the concrete writers reuse. The base Save and Free do nothing and return 0.
 */
#include "cwriter.h"

#include "cqthelper.h"
#include "fileresultcode.h"
#include "filepath.h"
#include "general.h"
#include "writerformats.h"

#include <dirent.h>
#include <strings.h>

bool CWriter::OpensAsFolder(const std::string& folder)
{
    // The handle is only a test and is closed at once; nothing is read from the folder.
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    closedir(dir);
    return true;
}

// Strings start empty and m_refusedPageNumber starts at 0 from its in-class initializer, so a new
// writer reports no refused page.
CWriter::CWriter()
    : m_nXResolution(0), m_nYResolution(0), m_nPaperWidth(0), m_nPaperHeight(0), m_nOCR(0), m_nOCRThreads(0),
      m_nCompression(0)
{
}

CWriter::~CWriter() {}

int CWriter::SetResolution(int xDpi, int yDpi)
{
    m_nXResolution = xDpi;
    m_nYResolution = yDpi;
    return 0;
}

int CWriter::SetPaperSize(float width, float height)
{
    // The cast truncates toward zero, so a width of 210.9 is stored as 210.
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
    // The count is taken before the splice, which empties files. The given units go in front of
    // those already held, in their given order, so [A] followed by SetFiles([B, C]) becomes [B, C,
    // A].
    int given = (int)files.size();
    m_fileList.splice(m_fileList.begin(), files);
    return given;
}

int CWriter::ClearFiles()
{
    // Returns how many units were dropped, which is 0 for an empty list.
    int held = (int)m_fileList.size();
    m_fileList.clear();
    return held;
}

int CWriter::SetFile(_tagFile_Unit unit)
{
    // push_front keeps the newest unit at the front, which is the unit GetFile returns.
    m_fileList.push_front(unit);
    return 0;
}

int CWriter::SaveImage(void* data, int width, int height, int stride, int imageType)
{
    // Uses a fresh helper on which none of this writer's settings are set.
    CQtHelper helper;
    helper.SaveImageData(data, width, height, stride, imageType);
    return 0;
}

// Copies the front unit, the one added last, and leaves it in the list, so repeated calls return
// the same unit.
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
    // Page number 0 is the no-refusal marker that ForgetRefusedPage restores. Either out pointer
    // may be null.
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
    // A bare name such as "scan.pdf" has no '/' and is refused, so relative names need at least
    // one folder part.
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
    // The dot must lie in the name, so "a.d/file" is refused here even though Extension would
    // return "d/file".
    if (!parts.NameHasDot())
        return MORVFILE_ERR_PATH_UNUSABLE;
    // When no row matches, m_format itself is the extension. With m_format "pdf" and no row for
    // it, "out/Scan.PDF" passes because strcasecmp ignores case.
    const WriterFormat* row = FindWriterFormat(m_format);
    const char* extension = row ? row->extension : m_format.c_str();
    if (strcasecmp(parts.Extension().c_str(), extension) != 0)
        return MORVFILE_ERR_NO_WRITER;
    return 0;
}

void CWriter::SetUpHelper(CQtHelper* helper, bool description)
{
    // Width and height are not passed on; only resolution, compression, format, path and the
    // optional description are.
    helper->SetXResolution(m_nXResolution);
    helper->SetYResolution(m_nYResolution);
    helper->SetCompression(m_nCompression);
    helper->SetFormat(m_format);
    helper->SetFilePath(m_filePath);
    if (description)
        helper->SetDesription(m_description);
}

int CWriter::ConvertWithQt(const _tagFile_Unit& unit)
{
    CQtHelper helper;
    SetUpHelper(&helper, true);
    return helper.Save(unit.fileName);
}

int CWriter::WriteBufferWithQt(void* data, int width, int height, int stride, int imageType,
                               bool alwaysDescription)
{
    CQtHelper helper;
    // The description goes to the helper when the caller insists or when one has been set, so an
    // empty one is left out of buffer writes.
    SetUpHelper(&helper, alwaysDescription || !m_description.empty());
    return helper.SaveImageData(data, width, height, stride, imageType);
}

int CWriter::CheckedSetTempPath(const std::string& folder)
{
    // The qualified call runs the base setter even when a derived writer overrides SetTempPath. An
    // empty folder is refused.
    return folder.empty() ? MORVFILE_ERR_ARGUMENT : CWriter::SetTempPath(folder);
}

int CWriter::CheckedSetCompression(int quality)
{
    // Quality must be positive; 0 and below are refused.
    return quality <= 0 ? MORVFILE_ERR_ARGUMENT : CWriter::SetCompression(quality);
}

int CWriter::CheckedSetFormat(const std::string& format) const
{
    // Stores nothing; it only accepts a format equal, ignoring case, to the one already held.
    return strcasecmp(format.c_str(), m_format.c_str()) == 0 ? 0 : MORVFILE_ERR_NO_WRITER;
}

int CWriter::CheckedSetResolution(int xDpi, int yDpi)
{
    // Zero DPI passes, and only negative values are refused.
    return xDpi < 0 || yDpi < 0 ? MORVFILE_ERR_ARGUMENT : CWriter::SetResolution(xDpi, yDpi);
}

int CWriter::CheckedSetPaperSize(float width, float height)
{
    return width < 0 || height < 0 ? MORVFILE_ERR_ARGUMENT : CWriter::SetPaperSize(width, height);
}
