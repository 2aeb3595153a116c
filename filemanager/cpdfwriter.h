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
    // temporary PDF): Save writes it into fd, the open, empty file reserved
    // at the output path, and leaves it to the page cache (no new file, no
    // rename, no sync). -1: a new file at the path, on the disk when Save ends.
    void SetScratchFile(int fd) { m_scratchFd = fd; }

protected:
    MorvHPdf* m_pdf;
    int m_scratchFd = -1;
};
