// Base of the output writers, one per format. A writer lives for one operation.
#pragma once

#include "morvfilerecords.h"

#include <list>
#include <string>

class CWriter
{
public:
    CWriter();
    virtual ~CWriter();

    // The base takes every setting as given.
    virtual int SetTempPath(std::string folder) { return Keep(&m_tempPath, folder); }
    virtual int SetFilePath(std::string path) { return Keep(&m_filePath, path); }
    virtual int SetCompression(int quality) { return Keep(&m_nCompression, quality); }
    virtual int SetFormat(std::string format) { return Keep(&m_format, format); }
    virtual int SetDescription(std::string text) { return Keep(&m_description, text); }
    virtual int SetResolution(int xDpi, int yDpi);
    virtual int SetPaperSize(float width, float height);
    virtual int SetOCR(bool flag, int threads);
    virtual int SetFiles(std::list<_tagFile_Unit> files);
    virtual int ClearFiles();
    virtual int SetFile(_tagFile_Unit unit);
    virtual int SaveImage(void* data, int width, int height, int stride, int imageType);
    virtual int GetFile(_tagFile_Unit* unit);
    virtual int Count();
    virtual int Free();
    virtual int Save();

    // The page that made the last Save fail: its unit and its number in the
    // document (1 for the first page, which is the list's last unit); false
    // when no page did.
    bool RefusedPage(_tagFile_Unit* unit, int* pageNumber) const;

protected:
    template <typename T> static int Keep(T* field, const T& value)
    {
        *field = value;
        return 0;
    }
    void RefusePage(const _tagFile_Unit& unit, int pageNumber);
    void ForgetRefusedPage();

    // The output path rules shared by the writers: 0 when path may be written
    // (its folder is created when missing), else the refusal code.
    int CheckOutputPath(const std::string& path) const;
    // Conversion and raw-buffer writes through the Qt image helper.
    int ConvertWithQt(const _tagFile_Unit& unit);
    int WriteBufferWithQt(void* data, int width, int height, int stride, int imageType,
                          bool alwaysDescription);
    // True when folder can be opened as a folder.
    static bool OpensAsFolder(const std::string& folder);
    // Hands the writer's settings to the Qt image helper (the description
    // only when asked to).
    void SetUpHelper(class CQtHelper* helper, bool description);
    // Shared validating setters of the concrete writers.
    int CheckedSetTempPath(const std::string& folder);
    int CheckedSetCompression(int quality);
    int CheckedSetFormat(const std::string& format) const;
    int CheckedSetResolution(int xDpi, int yDpi);
    int CheckedSetPaperSize(float width, float height);

    std::list<_tagFile_Unit> m_fileList;
    int m_nXResolution;
    int m_nYResolution;
    int m_nPaperWidth;
    int m_nPaperHeight;
    int m_nOCR;
    int m_nOCRThreads;
    int m_nCompression;
    std::string m_format;
    std::string m_description;
    std::string m_tempPath;
    std::string m_tempFilePath;
    std::string m_tempFileName;
    std::string m_tempFileFormat;
    std::string m_filePath;
    _tagFile_Unit m_refusedPage;
    int m_refusedPageNumber = 0; // 0: no page refused
};
