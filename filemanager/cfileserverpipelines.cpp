// The four operations the camera library calls: conversion, raw-buffer save,
// and the queue and writing of a multi-page document.
#include "cfileserver.h"

#include "cwriter.h"
#include "fileresultcode.h"
#include "writerformats.h"

#include <cstdint>
#include <list>
#include <memory>

namespace {

struct PathParts
{
    bool hasDot = false;
    bool hasSlash = false;
    std::string extension; // after the last '.'
    std::string folder;    // up to and including the last '/'
};

PathParts Split(const char* path)
{
    PathParts parts;
    if (!path)
        return parts;
    std::string text(path);
    size_t dot = text.rfind('.');
    size_t slash = text.rfind('/');
    parts.hasDot = dot != std::string::npos;
    parts.hasSlash = slash != std::string::npos;
    if (parts.hasDot)
        parts.extension = text.substr(dot + 1);
    if (parts.hasSlash)
        parts.folder = text.substr(0, slash + 1);
    return parts;
}

_tagFile_Unit UnitOf(const std::string& path)
{
    return _tagFile_Unit{path, 0, 0, 0};
}

} // namespace

int CFileServer::ConvertImagetoImage(const char* src, const char* dst)
{
    PathParts parts = Split(dst);
    if (!parts.hasDot || !parts.hasSlash)
        return MORVFILE_ERR_NO_WRITER;
    if (!src)
        return MORVFILE_ERR_ARGUMENT;
    std::unique_ptr<CWriter> writer = CreateWriter(parts.extension);
    if (!writer)
        return MORVFILE_ERR_NO_WRITER;
    writer->SetCompression(m_nCompression);
    writer->SetTempPath(parts.folder);
    writer->SetFormat(parts.extension);
    writer->SetResolution(m_nXResolution, m_nYResolution);
    writer->SetDescription(m_description);
    writer->SetFilePath(dst);
    m_refusedPageNumber = 0;
    const int result = writer->SetFile(UnitOf(src));
    KeepRefusedPage(writer.get(), result);
    return result;
}

int CFileServer::SaveRGB888Image(char* data, int width, int height, int imageType, const char* path)
{
    PathParts parts = Split(path);
    // Single-file writers only: a document writer takes no pixel buffer here.
    const WriterFormat* row = parts.hasDot ? FindWriterFormat(parts.extension) : nullptr;
    if (!row || row->takesFileList)
        return MORVFILE_ERR_NO_WRITER;
    std::unique_ptr<CWriter> writer = CreateWriter(parts.extension);
    if (!writer)
        return MORVFILE_ERR_NO_WRITER;
    writer->SetCompression(m_nCompression);
    writer->SetFormat(parts.extension);
    writer->SetResolution(m_nXResolution, m_nYResolution);
    writer->SetDescription(m_description);
    writer->SetFilePath(path);
    // Computed wide: a row longer than an int can describe is out of range.
    int64_t stride = (int64_t)width * ((imageType >> 4) & 0x1FF);
    if (stride > INT32_MAX)
        return MORVFILE_ERR_ARGUMENT;
    return writer->SaveImage(data, width, height, (int)stride, imageType);
}

int CFileServer::AddImageFiletoMultiFile(const char* path)
{
    PathParts parts = Split(path);
    if (!parts.hasDot || !parts.hasSlash || parts.extension != kDocumentPageFormat)
        return MORVFILE_ERR_NO_WRITER;
    m_multiFiles.push_back(path);
    return 0;
}

int CFileServer::CombineMultiFile(const char* path)
{
    PathParts parts = Split(path);
    const WriterFormat* row = parts.hasDot && parts.hasSlash ? FindWriterFormat(parts.extension) : nullptr;
    if (!row || !row->takesFileList)
        return MORVFILE_ERR_NO_WRITER;
    std::unique_ptr<CWriter> writer = CreateWriter(parts.extension);
    if (!writer)
        return MORVFILE_ERR_NO_WRITER;
    // Newest at the head, as in the server's own list: page 1 is the first queued.
    std::list<_tagFile_Unit> units;
    for (auto it = m_multiFiles.rbegin(); it != m_multiFiles.rend(); ++it)
        units.push_back(UnitOf(*it));
    writer->SetCompression(m_nCompression);
    writer->SetTempPath(parts.folder);
    writer->SetFormat(parts.extension);
    writer->SetResolution(m_nXResolution, m_nYResolution);
    writer->SetDescription(m_description);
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
