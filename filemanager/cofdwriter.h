// Writes one OFD document with one page per JPEG file: the pages go into a
// hidden temporary PDF, which the OFD bridge converts into the document.
#pragma once

#include "ccheckedwriter.h"

#include <memory>

class COFD_SuWell_Loader;

class COfdWriter : public CCheckedWriter
{
public:
    COfdWriter();
    ~COfdWriter() override;

    int SetTempPath(std::string folder) override;
    // Checks the output path and names the temporary PDF after it.
    int SetFilePath(std::string path) override;
    int SetFiles(std::list<_tagFile_Unit> files) override;
    int ClearFiles() override;
    // Writes a one-page document of the unit: Save's result.
    int SetFile(_tagFile_Unit unit) override;
    int SaveImage(void* data, int width, int height, int stride, int imageType) override;
    int GetFile(_tagFile_Unit* unit) override;
    int Count() override;
    // Releases the inner PDF writer and the loader, which closes the bridge.
    int Free() override;
    // 0 when the OFD document was written; -213 for an empty list; -216 when
    // no document came of it (nothing is left behind then).
    int Save() override;

protected:
    std::string m_ofdPath;
    std::unique_ptr<CWriter> m_pdfWriter; // writes the temporary PDF
    std::unique_ptr<COFD_SuWell_Loader> m_loader;
};
