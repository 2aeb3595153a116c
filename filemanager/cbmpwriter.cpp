/*
 * Builds the BMP writer by passing its format text to CImageFileWriter.
 */
#include "cbmpwriter.h"

CBMPWriter::CBMPWriter() : CImageFileWriter("bmp", true) {}
