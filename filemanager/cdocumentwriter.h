// Shared base of the writers that make one document of a list of pages (PDF
// and OFD): one page of a unit or of a pixel buffer goes through the same
// Save as a whole list.
#pragma once

#include "ccheckedwriter.h"

class CDocumentWriter : public CCheckedWriter
{
public:
    // Makes a one-page document of the unit and keeps it as the list: Save's result.
    int SetFile(_tagFile_Unit unit) override;
    // Writes the buffer as a temporary page in the temp folder, which must be
    // ours alone (-212 otherwise), and makes a one-page document of it through
    // Save; the page is removed afterwards whatever became of the document.
    int SaveImage(void* data, int width, int height, int stride, int imageType) override;

protected:
    using CCheckedWriter::CCheckedWriter;
};
