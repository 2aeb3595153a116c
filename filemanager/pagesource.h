// A document page read from outside: a whole JPEG stream the document embeds
// as it is (standard tables added where the camera left them out), or the
// decoded pixels of any other image that decodes whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PageSource
{
    bool jpeg = false;         // data is a JPEG stream to embed unchanged
    std::vector<uint8_t> data; // the JPEG stream (empty when file is set), or packed pixel rows
    bool grey = false;         // pixels: one grey byte each, else three RGB bytes
    int width = 0;             // pixels
    int height = 0;
    int xDpi = 0; // dots per inch, as the Qt image helper reads them
    int yDpi = 0;
    // A JPEG whose stream is the input exactly as read (nothing added or cut).
    bool asRead = false;
    // Set by ReadPageFile for an asRead JPEG: the file that holds the stream,
    // so a document may read it again from there instead of holding it, and
    // what that file was when it was read.
    std::string file;
    unsigned long long fileDevice = 0, fileInode = 0, fileSize = 0, fileChanged = 0;
};

// The largest page file read, and the most pixels a page is decoded to.
const size_t kMaxPageFileBytes = size_t(512) << 20;
const long long kMaxDecodedPagePixels = 150LL * 1000 * 1000;

// 0 with page filled, or -217 when the bytes are no image that can be
// embedded whole. A JPEG goes in unchanged only when its stream is whole;
// any other image (a cut JPEG included) must decode without a warning. A
// resolution of 0 or below becomes DefaultImageDpi().
int ReadPageBytes(const uint8_t* bytes, size_t size, PageSource* page);

// The whole of a regular file, opened without blocking (a FIFO, a device or a
// folder is refused, as is a file over max bytes): 0, or -217.
int ReadRegularFile(const std::string& path, size_t max, std::vector<uint8_t>* bytes,
                    struct stat* info = nullptr);

// True while page.file is still the file that page was read from (the same
// file, size and time of change).
bool PageFileUnchanged(const PageSource& page);

// ReadPageBytes over a file opened without blocking: -217 as well for
// anything but a regular file (a FIFO, a device, a folder) and for a file
// over kMaxPageFileBytes.
int ReadPageFile(const std::string& path, PageSource* page);

// The resolution the Qt image helper reads from an image that records none.
int DefaultImageDpi();
