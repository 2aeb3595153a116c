// Writes one BMP file per call (a converted image file or a raw pixel buffer).
#pragma once

#include "cwriter.h"

class CBMPWriter : public CWriter
{
public:
    CBMPWriter();
    ~CBMPWriter() override;

    int SetTempPath(std::string folder) override;
    int SetFilePath(std::string path) override;
    int SetCompression(int quality) override;
    int SetFormat(std::string format) override;
    int SetDescription(std::string text) override;
    int SetResolution(int xDpi, int yDpi) override;
    int SetPaperSize(float width, float height) override;
    int SetOCR(bool flag, int threads) override;
    // Takes no list: answers -203 so that the caller writes unit by unit.
    int SetFiles(std::list<_tagFile_Unit> files) override;
    int ClearFiles() override;
    int SetFile(_tagFile_Unit unit) override;
    int SaveImage(void* data, int width, int height, int stride, int imageType) override;
    int GetFile(_tagFile_Unit* unit) override;
    int Count() override;
    int Free() override;
};
