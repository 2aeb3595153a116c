// The setters every output writer checks the same way: an empty temp folder,
// quality, format text, resolution and paper size are refused out of range
// (the base writer takes them as given), and so is an OCR thread count below
// one (more than four are cut to four). The description is taken as it is,
// as the base does. A writer starts at 200 x 200 dpi, compression 100, with
// the default temporary folder.
#pragma once

#include "cwriter.h"

class CCheckedWriter : public CWriter
{
public:
    int SetTempPath(std::string folder) override;
    // The output path rules (CheckOutputPath); the path is kept when they pass.
    int SetFilePath(std::string path) override;
    int SetCompression(int quality) override;
    int SetFormat(std::string format) override;
    int SetResolution(int xDpi, int yDpi) override;
    int SetPaperSize(float width, float height) override;
    int SetOCR(bool flag, int threads) override;

protected:
    // format: the writer's own format text.
    explicit CCheckedWriter(const char* format);
};
