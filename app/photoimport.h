// Import of an outside picture into the strip: a copy under the next preview
// file name. Only regular files are read, so a FIFO or a device chosen through
// the "All" filter can neither block the program nor fill the disk; and only
// pictures that decode, of a size read from the file's header before any
// decode, so a small file that claims a huge picture is never unpacked. A
// JPEG is copied as it is; another picture is kept as a JPG.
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
        NotPicture = -4, // empty, or no picture a decoder reads to its end
        TooLarge = -5,   // more pixels than kMaxPixels, or a side over kMaxSide
    };

    // 64 megapixels: four times the frame of a 16-megapixel document camera
    // and as much as the image library holds, while its decode stays under a
    // second and a quarter of a gigabyte.
    static const qint64 kMaxPixels = qint64(1) << 26;
    // A PDF page holds at most 14400 points a side, and a picture without a
    // resolution is laid out at least a point a pixel: longer sides fail there.
    static const int kMaxSide = 14400;

    // Checks source and copies it to target; an existing target is never
    // replaced, and a half-written target is removed.
    static Result Copy(const QString& source, const QString& target);

    // Why a result refused the file, as the window says it.
    static QString Reason(Result result);
};
