// Encodes a pixel buffer straight into a JPG file in the byte order it already
// has (grey; B,G,R; B,G,R,A), as Qt's image writer would write it from the
// same pixels: baseline, 4:2:0, JFIF with the resolution in dots per inch.
// No intermediate picture is made.
#pragma once

#include <string>
#include <vector>

class CBgrJpegEncoder
{
public:
    struct Settings
    {
        int quality; // 1..100
        int xDpi;
        int yDpi;
    };

    // bytesPerPixel 1, 3 or 4; rows stride bytes apart, the top row first.
    static bool Supports(int bytesPerPixel);
    // Writes the whole stream to fd; false with a reason when the encoder
    // refused the pixels or the descriptor did not take every byte.
    bool Write(int fd, const void* pixels, int width, int height, int stride, int bytesPerPixel,
               const Settings& settings, std::string* error);

private:
    // The output block handed to the encoder, kept between calls on one object.
    std::vector<unsigned char> m_block;
};
