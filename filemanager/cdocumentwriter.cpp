/*
 * Routes a single unit or pixel buffer into the shared Save by replacing the page list with one
 * entry.
 */
#include "cdocumentwriter.h"

#include "temppage.h"

int CDocumentWriter::SetFile(_tagFile_Unit unit)
{
    m_fileList.clear();
    m_fileList.push_back(unit);
    return Save();
}

int CDocumentWriter::SaveImage(void* data, int width, int height, int stride, int imageType)
{
    CTemporaryPage page;
    const int written =
        page.Write(m_tempPath, data, width, height, stride, imageType, m_nXResolution, m_nYResolution);
    if (written != 0)
        return written;
    m_fileList.clear();
    // The unit carries the page's path and zero numbers, and it replaces whatever list came
    // before.
    m_fileList.push_back(_tagFile_Unit{page.Path(), 0, 0, 0});
    return Save();
}
