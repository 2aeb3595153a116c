// The output formats of the file manager, one row per writer. The file
// server, its pipelines and the writers all read this table, so a new output
// format is one row here and its writer class.
#pragma once

#include <memory>
#include <string>

class CWriter;

struct WriterFormat
{
    const char* format;    // exact lower-case text that selects the writer
    const char* extension; // extension of its output files, without the dot
    CWriter* (*create)();  // a new writer for one operation
    bool takesFileList;    // writes one document from a list (SetFiles, then Save)
};

// The row whose format text equals format exactly (case-sensitive), or null.
const WriterFormat* FindWriterFormat(const std::string& format);

// A new writer for the exact format text, or null when no row names it.
std::unique_ptr<CWriter> CreateWriter(const std::string& format);

// The format of the pages that the document writers take.
extern const char* const kDocumentPageFormat;

// The temporary folder of the server and of every writer until told otherwise.
extern const char* const kDefaultTempFolder;
