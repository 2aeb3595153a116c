// Writes one PDF document with one page per image file of its list, pages
// taken from the last unit of the list to the first.
#pragma once

#include "cdocumentwriter.h"

class MorvHPdf;

class CPDFWriter : public CDocumentWriter
{
public:
    CPDFWriter();
    ~CPDFWriter() override;

    int Free() override;
    // -213 for an empty list; 0 when the document is complete at the output
    // path; -227 without an output path; -217 when no file of the list could
    // be read or one that is there cannot go in whole (RefusedPage names it);
    // -216 when the document could not be made or written.
    int Save() override;
    // For a document that is read back at once and deleted (the OFD writer's
    // temporary PDF): it need not reach the disk, so it is not flushed there.
    void SetScratch(bool scratch) { m_scratch = scratch; }

protected:
    MorvHPdf* m_pdf;
    bool m_scratch = false;
};
