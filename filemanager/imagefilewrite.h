// Writes a QImage to a file so that no reader ever sees a half-written file:
// the image goes to a fresh name in the same folder and is renamed into place.
#pragma once

#include <functional>
#include <string>

class QImage;

struct ImageFileWrite
{
    std::string format;      // Qt format name, e.g. "jpg"
    int quality;             // handed to the writer as its quality
    bool setCompression;     // also hand the quality over as the compression
    std::string description; // empty: none
};

// Creates a new file beside path (same folder, hidden name), exclusively and
// never through a link; the open descriptor with the name in created, or -1.
int CreateSiblingFile(const std::string& path, std::string* created);

enum class SiblingWrite
{
    Written,
    Unsupported, // the format cannot be written: nothing was
    Failed,      // with the reason in the error text
};

// Runs write on a new sibling file (see CreateSiblingFile) and renames it to
// path once it is complete: 0, or -216 with nothing left behind (an earlier
// file at path stays). format names the output in the trace lines.
int WriteThroughSibling(const std::string& path, const char* format,
                        const std::function<SiblingWrite(int fd, std::string* error)>& write);

// 0 when the file is complete at path; -216 when the format cannot be written
// or the write failed (nothing is then left behind, an earlier file stays).
int WriteImageFile(const QImage& image, const std::string& path, const ImageFileWrite& how);
