// Import of an outside picture into the strip: a copy under the next preview
// file name. Only regular files are read, so a FIFO or a device chosen through
// the "All" filter can neither block the program nor fill the disk.
#pragma once

#include <QString>

class PhotoImport
{
public:
    enum Result
    {
        Copied = 0,
        NotRegular = -1, // a FIFO, a device, a folder, a socket
        Unreadable = -2,
        NotWritten = -3, // the target exists already or could not be written
    };

    // Copies source to target; an existing target is never replaced, and a
    // half-written target is removed.
    static Result Copy(const QString& source, const QString& target);
};
