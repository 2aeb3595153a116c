// Where a PDF stream's bytes lie in its file, so that a page's JPEG can be
// copied from the file straight into the package instead of through the PDF
// reader's buffers.
#pragma once

#include <cstdint>
#include <optional>

namespace suwell {

class SourceFile;

struct FileRange
{
    uint64_t offset = 0;
    uint64_t length = 0;
};

// The data of the stream object that starts at objectOffset ("N G obj"),
// given the length its dictionary states. Found only when the bytes there are
// exactly what qpdf reads for the stream: the dictionary closed by "stream"
// and one line end, then length bytes, then "endstream". Anything else (a
// length qpdf would have to recover, a stray line end) answers nothing, and
// the stream is read through qpdf.
std::optional<FileRange> LocateStreamData(const SourceFile& file, uint64_t objectOffset, uint64_t length);

} // namespace suwell
