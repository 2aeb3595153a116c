// JPEG streams into a libharu document with their bytes in one block.
// libharu's own loaders copy a stream byte by byte through 4 KiB heap blocks
// (from a file in 4 KiB reads) and copy it byte by byte again when writing,
// which made a fresh process's first document several times slower than later
// ones. Here libharu parses only the segments up to the frame header, and the
// stream's bytes are copied with memcpy when the document is written: from a
// block the document owns, or, for a file, straight from the file.
#pragma once

#include <hpdf.h>

#include <cstddef>
#include <cstdint>
#include <memory>

// The JPEG stream as the document's image, unchanged; the document takes the
// block. Null (libharu's error recorded through the document's handler) when
// libharu refuses it.
HPDF_Image LoadJpegBlock(HPDF_Doc pdf, std::unique_ptr<uint8_t[]> data, size_t size);

// The JPEG stream of a regular file (never blocking on a FIFO), unchanged.
// Only its frame header is read now; its bytes are read again when the
// document is written, in large reads and never held whole, so a document
// of many photographs stays small in memory. A file that is no longer the
// one loaded by then (another file, size or time of change) fails the
// document with a libharu file error instead of putting other bytes in it.
// Null when it cannot be read or libharu refuses it.
HPDF_Image LoadJpegFile(HPDF_Doc pdf, const char* path);
