// Writes one BMP file per call (a converted image file or a raw pixel buffer).
#pragma once

#include "cimagefilewriter.h"

class CBMPWriter : public CImageFileWriter
{
public:
    CBMPWriter();
};
