#include "cjpgwriter.h"

// An empty description is not handed over; the helper starts without one.
CJPGWriter::CJPGWriter() : CImageFileWriter("jpg", false) {}
