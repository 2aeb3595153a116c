// Writes one JPG file per call (a converted image file or a raw pixel buffer).
#pragma once

#include "cimagefilewriter.h"

class CJPGWriter : public CImageFileWriter
{
public:
    CJPGWriter();
};
