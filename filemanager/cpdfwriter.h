// Writes one PDF document with one page per image file of its list, pages
// taken from the last unit of the list to the first.
#pragma once

#include "ccheckedwriter.h"

class MorvHPdf;

class CPDFWriter : public CCheckedWriter
{
public:
    CPDFWriter();
    ~CPDFWriter() override;

    int SetTempPath(std::string folder) override;
    int SetFilePath(std::string path) override;
    int SetFiles(std::list<_tagFile_Unit> files) override;
    int ClearFiles() override;
    // Makes a one-page document of the unit's file: the result of Save.
    int SetFile(_tagFile_Unit unit) override;
    // Writes the buffer as a temporary JPEG in the temp folder and makes a
    // one-page document of it through Save.
    int SaveImage(void* data, int width, int height, int stride, int imageType) override;
    int GetFile(_tagFile_Unit* unit) override;
    int Count() override;
    int Free() override;
    // -213 for an empty list; 0 when the document is complete at the output
    // path; -227 without an output path; -217 when no file of the list could
    // be read; -216 when the document could not be made or written.
    int Save() override;

protected:
    std::string m_outputPath;
    MorvHPdf* m_pdf;
};
