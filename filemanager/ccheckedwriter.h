// The setters every output writer checks the same way: quality, format text,
// resolution and paper size are refused out of range (the base writer takes
// them as given), and so is an OCR thread count below one (more than four are
// cut to four). The description is taken as it is, as the base does.
#pragma once

#include "cwriter.h"

class CCheckedWriter : public CWriter
{
public:
    int SetCompression(int quality) override;
    int SetFormat(std::string format) override;
    int SetResolution(int xDpi, int yDpi) override;
    int SetPaperSize(float width, float height) override;
    int SetOCR(bool flag, int threads) override;
};
