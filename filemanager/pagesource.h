// What a document page is made of: a JPEG whose data goes into the document
// unchanged, or any other image Qt reads, embedded from its decoded pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PageSource
{
    bool jpeg = false; // embed the file's JPEG data as it is
    int width = 0;     // pixels
    int height = 0;
    int xDpi = 0; // dots per inch, as the Qt image helper reads them
    int yDpi = 0;
};

// 0 with page filled, or -217 when the file is no image we can read. A JPEG
// is only read up to its image data; its resolution is the one the Qt image
// helper gives it, and a resolution of 0 or below becomes DefaultImageDpi().
int ReadPageSource(const std::string& path, PageSource* page);

// The resolution the Qt image helper reads from an image that records none.
int DefaultImageDpi();

// The decoded pixels of a page that is not an embeddable JPEG, rows packed
// without padding: one grey byte or three RGB bytes per pixel; transparent
// parts are laid on white. False when Qt cannot read the file.
bool DecodePagePixels(const std::string& path, std::vector<uint8_t>* pixels, int* width, int* height,
                      bool* grey);
