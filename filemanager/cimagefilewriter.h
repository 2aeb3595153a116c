// Shared base of the writers that write one image file per call through the
// Qt image helper (a converted image file or a raw pixel buffer).
#pragma once

#include "ccheckedwriter.h"

class CImageFileWriter : public CCheckedWriter
{
public:
    ~CImageFileWriter() override;

    int SetOCR(bool flag, int threads) override;
    // Takes no list: answers -203 so that the caller writes unit by unit.
    int SetFiles(std::list<_tagFile_Unit> files) override;
    int SetFile(_tagFile_Unit unit) override;
    int SaveImage(void* data, int width, int height, int stride, int imageType) override;
    int Free() override;

protected:
    // format: the writer's row in the format table. alwaysDescription: hand
    // the description to the helper even when it is empty.
    CImageFileWriter(const char* format, bool alwaysDescription);

private:
    bool m_alwaysDescription;
};
