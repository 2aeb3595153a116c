// The image file manager's single route to Qt's image classes.
#pragma once

#include "bgrjpegencoder.h"
#include "morvfilerecords.h"

#include <cstdint>
#include <string>
#include <vector>

class CQtHelper
{
public:
    CQtHelper();

    int SetXResolution(int value);
    int SetYResolution(int value);
    int SetWidth(int value);
    int SetHeight(int value);
    int SetCompression(int value);
    int SetFormat(std::string& format);
    int SetFilePath(std::string& path);
    int SetDesription(std::string& description);

    int GetXResolution(int* value);
    int GetYResolution(int* value);
    int GetWidth(int* value);
    int GetHeight(int* value);
    int GetCompression(int* value);
    int GetFormat(std::string& format);
    int GetFilePath(std::string& path);
    int GetDesription(std::string& description);

    int CheckFileParameter();
    int GetImageInfo(std::string path, _tag_image_info* info);
    // Re-encodes an image file into the configured format and path.
    int Save(std::string sourcePath);
    // Encodes a raw pixel buffer described by an imageType code.
    int SaveImageData(void* data, int width, int height, int stride, int imageType);
    // Encodes a raw pixel buffer as JPEG bytes of the given quality and
    // resolution, for a caller that writes them itself: 0, -200, -226, -216.
    static int EncodeJpegData(const void* data, int width, int height, int stride, int imageType, int quality,
                              int xDpi, int yDpi, std::vector<uint8_t>* jpeg);
    // Stacks image files into one JPEG (type 0 side by side, else one below the other).
    int MergeImage(std::vector<std::string> files, int rows, int cols, int type, std::string outPath);

private:
    int m_nXResolution;
    int m_nYResolution;
    int m_nWidth;
    int m_nHeight;
    int m_nCompression;
    std::string m_format;
    std::string m_description;
    std::string m_filePath;
    CBgrJpegEncoder m_encoder;
};
