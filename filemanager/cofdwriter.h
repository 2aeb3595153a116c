// Writes one OFD document with one page per JPEG file: the pages go into a
// hidden temporary PDF, which the OFD bridge converts into the document.
#pragma once

#include "cdocumentwriter.h"

#include <memory>

class COFD_SuWell_Loader;
class CPDFWriter;

class COfdWriter : public CDocumentWriter
{
public:
    COfdWriter();
    ~COfdWriter() override;

    // Checks the output path and names the temporary PDF after it.
    int SetFilePath(std::string path) override;
    // Releases the inner PDF writer and the loader, which closes the bridge.
    int Free() override;
    // 0 when the OFD document was written; -213 for an empty list; the PDF
    // writer's code when the pages could not be made a PDF (-217: a page
    // cannot go in whole, RefusedPage names it); -216 when no document came
    // of the conversion. Nothing is left behind but the document.
    int Save() override;

protected:
    std::string m_ofdPath;
    std::unique_ptr<CPDFWriter> m_pdfWriter; // writes the temporary PDF
    std::unique_ptr<COFD_SuWell_Loader> m_loader;
};
