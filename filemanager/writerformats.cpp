/*
 * Finds a format's row in the writer table by a linear, case-sensitive scan and builds the writer
 * through that row's factory pointer; an unknown or differently cased text gives null.
 */
#include "writerformats.h"

#include "cbmpwriter.h"
#include "cjpgwriter.h"
#include "cofdwriter.h"
#include "cpdfwriter.h"

namespace {

template <class Writer> CWriter* Make()
{
    return new Writer();
}

const WriterFormat kFormats[] = {
    {"jpg", "jpg", &Make<CJPGWriter>, false},
    {"bmp", "bmp", &Make<CBMPWriter>, false},
    {"pdf", "pdf", &Make<CPDFWriter>, true},
    {"ofd", "ofd", &Make<COfdWriter>, true},
};

} // namespace

const char* const kDefaultTempFolder = "/tmp/.MORV/Solvane/MorvFile/";
const char* const kDocumentPageFormat = "jpg";

const WriterFormat* FindWriterFormat(const std::string& format)
{
    for (const WriterFormat& row : kFormats)
        if (format == row.format)
            return &row;
    return nullptr;
}

std::unique_ptr<CWriter> CreateWriter(const std::string& format)
{
    const WriterFormat* row = FindWriterFormat(format);
    // The caller owns the new writer; with no row the pointer is empty.
    return std::unique_ptr<CWriter>(row ? row->create() : nullptr);
}
