#include "ccheckedwriter.h"

int CCheckedWriter::SetCompression(int quality)
{
    return CheckedSetCompression(quality);
}

int CCheckedWriter::SetFormat(std::string format)
{
    return CheckedSetFormat(format);
}

int CCheckedWriter::SetResolution(int xDpi, int yDpi)
{
    return CheckedSetResolution(xDpi, yDpi);
}

int CCheckedWriter::SetPaperSize(float width, float height)
{
    return CheckedSetPaperSize(width, height);
}
