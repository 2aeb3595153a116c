#include "cpdfwriter.h"

#include "cjpgwriter.h"
#include "cnamehelper.h"
#include "fileresultcode.h"
#include "morvhpdf.h"
#include "pagesource.h"
#include "privatefolder.h"

#include <cstdio>
#include <unistd.h>

CPDFWriter::CPDFWriter() : m_pdf(nullptr)
{
    m_nXResolution = 200;
    m_nYResolution = 200;
    m_nCompression = 100;
    m_format = "pdf";
    m_tempPath = "/tmp/.MORV/Solvane/MorvFile/";
}

CPDFWriter::~CPDFWriter()
{
    CPDFWriter::Free();
}

int CPDFWriter::SetTempPath(std::string folder)
{
    return CheckedSetTempPath(folder);
}

int CPDFWriter::SetFilePath(std::string path)
{
    int result = CheckOutputPath(path);
    if (result == 0)
        m_outputPath = path;
    return result;
}

int CPDFWriter::SetFiles(std::list<_tagFile_Unit> files)
{
    return CWriter::SetFiles(files);
}

int CPDFWriter::ClearFiles()
{
    return CWriter::ClearFiles();
}

int CPDFWriter::SetFile(_tagFile_Unit unit)
{
    m_fileList.clear();
    m_fileList.push_back(unit);
    return Save();
}

int CPDFWriter::GetFile(_tagFile_Unit* unit)
{
    return CWriter::GetFile(unit);
}

int CPDFWriter::Count()
{
    return CWriter::Count();
}

int CPDFWriter::Free()
{
    delete m_pdf;
    m_pdf = nullptr;
    return 0;
}

int CPDFWriter::Save()
{
    if (m_fileList.empty())
        return MORVFILE_ERR_LIST;
    if (m_outputPath.empty()) {
        // Without an output path the document could not be kept anywhere.
        printf("error: no output path\n");
        return MORVFILE_ERR_SETTINGS;
    }
    if (!m_pdf)
        m_pdf = new MorvHPdf();
    bool begun = false;
    for (auto it = m_fileList.rbegin(); it != m_fileList.rend(); ++it) {
        const char* name = it->fileName.c_str();
        if (access(name, F_OK) != 0) {
            printf("file had been deleted : path:%s\n", name);
            continue;
        }
        PageSource page;
        if (ReadPageSource(it->fileName, &page) != 0) {
            printf("file cannot be read : path:%s\n", name);
            continue;
        }
        if (!begun)
            m_pdf->Save(name, page.xDpi, page.yDpi);
        else
            m_pdf->SaveAdd(name, page.xDpi, page.yDpi);
        begun = true;
    }
    int written = m_pdf->EndSave(m_outputPath.c_str());
    if (!begun)
        return MORVFILE_ERR_READ;
    if (written != 0 || access(m_outputPath.c_str(), F_OK) != 0)
        return MORVFILE_ERR_WRITE;
    return 0;
}

int CPDFWriter::SaveImage(void* data, int width, int height, int stride, int imageType)
{
    _tag_file_Name record;
    record.format = "jpg";
    record.prefix = "zuzuzuvora";
    record.separator = "-morv-";
    record.path = m_tempPath;
    record.nameStrategy = 0;
    record.fileHide = true;
    // The page passes through this folder: it must be ours alone.
    if (!EnsurePrivateFolder(m_tempPath))
        return MORVFILE_ERR_FOLDER;
    std::string temp =
        CNameHelper::OrganizeFileFromInfo(&record, CNameHelper::GetTimeFromSysClock(1, "-morv-"), 0);
    CJPGWriter jpg;
    jpg.SetTempPath(m_tempPath);
    jpg.SetCompression(95);
    jpg.SetFormat("jpg");
    jpg.SetResolution(m_nXResolution, m_nYResolution);
    jpg.SetFilePath(temp);
    int result = jpg.SaveImage(data, width, height, stride, imageType);
    if (result != 0)
        return result;
    m_fileList.clear();
    m_fileList.push_back(_tagFile_Unit{temp, 0, 0, 0});
    result = Save();
    // The temporary page is gone whatever became of the document.
    unlink(temp.c_str());
    return result;
}
