// Reads what a JPEG file says about itself: the JFIF density and the quality
// its luminance quantisation table was made for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jpegprobe {

struct Density
{
    int units = -1; // 1: dots per inch
    int x = 0;
    int y = 0;
};

// Segments before the image data: marker -> payloads.
inline bool FindSegment(const std::string& jpeg, uint8_t marker, size_t skip, std::string* payload)
{
    if (jpeg.size() < 4 || (uint8_t)jpeg[0] != 0xFF || (uint8_t)jpeg[1] != 0xD8)
        return false;
    size_t pos = 2;
    while (pos + 4 <= jpeg.size()) {
        if ((uint8_t)jpeg[pos] != 0xFF)
            return false;
        uint8_t m = (uint8_t)jpeg[pos + 1];
        size_t length = ((uint8_t)jpeg[pos + 2] << 8) | (uint8_t)jpeg[pos + 3];
        if (m == 0xDA || length < 2 || pos + 2 + length > jpeg.size())
            return false;
        if (m == marker) {
            if (skip == 0) {
                *payload = jpeg.substr(pos + 4, length - 2);
                return true;
            }
            --skip;
        }
        pos += 2 + length;
    }
    return false;
}

inline Density DensityOf(const std::string& jpeg)
{
    Density d;
    std::string app0;
    if (!FindSegment(jpeg, 0xE0, 0, &app0) || app0.size() < 12 ||
        app0.compare(0, 5, std::string("JFIF\0", 5)) != 0)
        return d;
    d.units = (uint8_t)app0[7];
    d.x = ((uint8_t)app0[8] << 8) | (uint8_t)app0[9];
    d.y = ((uint8_t)app0[10] << 8) | (uint8_t)app0[11];
    return d;
}

// The standard luminance table scaled as the IJG library scales it.
inline std::vector<int> LuminanceTableFor(int quality)
{
    static const int base[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                 14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                 18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    std::vector<int> table(64);
    for (int i = 0; i < 64; ++i) {
        long v = ((long)base[i] * scale + 50) / 100;
        table[i] = v < 1 ? 1 : (v > 255 ? 255 : (int)v);
    }
    return table;
}

// The first quantisation table of the file in natural order, or empty.
inline std::vector<int> FirstTable(const std::string& jpeg)
{
    static const int zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    std::string dqt;
    if (!FindSegment(jpeg, 0xDB, 0, &dqt) || dqt.size() < 65 || ((uint8_t)dqt[0] >> 4) != 0)
        return {};
    std::vector<int> table(64);
    for (int i = 0; i < 64; ++i)
        table[zigzag[i]] = (uint8_t)dqt[1 + i];
    return table;
}

// The quality 1..100 whose standard table the file carries, or -1.
inline int QualityOf(const std::string& jpeg)
{
    std::vector<int> table = FirstTable(jpeg);
    if (table.empty())
        return -1;
    for (int q = 100; q >= 1; --q) {
        if (LuminanceTableFor(q) == table)
            return q;
    }
    return -1;
}

} // namespace jpegprobe
