// The four operations the camera library calls: conversion, raw-buffer save,
// and the queue and writing of a multi-page document.
#include "cfileserver.h"

#include "cwriter.h"
#include "fileresultcode.h"
#include "filepath.h"
#include "writerformats.h"

#include <cstdint>
#include <list>
#include <memory>

namespace {

_tagFile_Unit UnitOf(const std::string& path)
{
    return _tagFile_Unit{path, 0, 0, 0};
}

} // namespace

int CFileServer::ConvertImagetoImage(const char* src, const char* dst)
{
    const CFilePath path(dst ? dst : "");
    if (!path.HasDot() || !path.HasFolder())
        return MORVFILE_ERR_NO_WRITER;
    if (!src)
        return MORVFILE_ERR_ARGUMENT;
    std::unique_ptr<CWriter> writer = CreateWriter(path.Extension());
    if (!writer)
        return MORVFILE_ERR_NO_WRITER;
    SetUpFor(path.Extension(), path.Folder()).ApplyTo(writer.get());
    writer->SetFilePath(dst);
    m_refusedPageNumber = 0;
    const int result = writer->SetFile(UnitOf(src));
    KeepRefusedPage(writer.get(), result);
    return result;
}

int CFileServer::SaveRGB888Image(char* data, int width, int height, int imageType, const char* path)
{
    const CFilePath parts(path ? path : "");
    // Single-file writers only: a document writer takes no pixel buffer here.
    const WriterFormat* row = parts.HasDot() ? FindWriterFormat(parts.Extension()) : nullptr;
    if (!row || row->takesFileList)
        return MORVFILE_ERR_NO_WRITER;
    std::unique_ptr<CWriter> writer = CreateWriter(parts.Extension());
    if (!writer)
        return MORVFILE_ERR_NO_WRITER;
    // The writer keeps its own temp folder: a single file needs none.
    SetUpFor(parts.Extension(), std::string()).ApplyTo(writer.get());
    writer->SetFilePath(path);
    // Computed wide: a row longer than an int can describe is out of range.
    int64_t stride = (int64_t)width * ((imageType >> 4) & 0x1FF);
    if (stride > INT32_MAX)
        return MORVFILE_ERR_ARGUMENT;
    return writer->SaveImage(data, width, height, (int)stride, imageType);
}

int CFileServer::AddImageFiletoMultiFile(const char* path)
{
    const CFilePath parts(path ? path : "");
    if (!parts.HasDot() || !parts.HasFolder() || parts.Extension() != kDocumentPageFormat)
        return MORVFILE_ERR_NO_WRITER;
    m_multiFiles.push_back(path);
    return 0;
}

int CFileServer::CombineMultiFile(const char* path)
{
    const CFilePath parts(path ? path : "");
    const WriterFormat* row =
        parts.HasDot() && parts.HasFolder() ? FindWriterFormat(parts.Extension()) : nullptr;
    if (!row || !row->takesFileList)
        return MORVFILE_ERR_NO_WRITER;
    std::unique_ptr<CWriter> writer = CreateWriter(parts.Extension());
    if (!writer)
        return MORVFILE_ERR_NO_WRITER;
    // Newest at the head, as in the server's own list: page 1 is the first queued.
    std::list<_tagFile_Unit> units;
    for (auto it = m_multiFiles.rbegin(); it != m_multiFiles.rend(); ++it)
        units.push_back(UnitOf(*it));
    SetUpFor(parts.Extension(), parts.Folder()).ApplyTo(writer.get());
    writer->SetFilePath(path);
    writer->SetFiles(units);
    m_refusedPageNumber = 0;
    const int result = KeepRefusedPage(writer.get(), writer->Save());
    writer.reset();
    m_multiFiles.clear();
    return result;
}

int CFileServer::RefusedPage(std::string* path) const
{
    if (path)
        *path = m_refusedPageNumber > 0 ? m_refusedPage : std::string();
    return m_refusedPageNumber;
}

int CFileServer::KeepRefusedPage(CWriter* writer, int result)
{
    _tagFile_Unit unit;
    int page = 0;
    if (writer->RefusedPage(&unit, &page)) {
        m_refusedPage = unit.fileName;
        m_refusedPageNumber = page;
    }
    return result;
}
