// The OFD package (GB/T 33190-2016) of a document whose pages are images.
#pragma once

#include "pdfpages.h"

#include <string>
#include <vector>

namespace suwell {

// Millimetres from PDF points (1/72 inch).
inline double PointsToMm(double points)
{
    return points * 25.4 / 72.0;
}

// Writes the document into the zip archive at path, whose file exists and is
// replaced. Throws std::runtime_error when the archive cannot be written.
void WriteOfdPackage(const std::string& path, PdfPages& pages);

} // namespace suwell
