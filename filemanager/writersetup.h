// The settings a writer is given before its one operation, always in the same
// order and without examining the answers (a writer refuses what is not its).
#pragma once

#include <string>

class CWriter;

struct WriterSetUp
{
    std::string tempPath; // empty: the writer keeps its own
    int compression = 0;
    std::string format;
    bool paperSize = false; // hand the paper size over
    float paperWidth = 0;
    float paperHeight = 0;
    int xDpi = 0;
    int yDpi = 0;
    bool description = true; // hand the description over
    std::string descriptionText;

    // Temp folder, compression, format, paper size, resolution, description.
    void ApplyTo(CWriter* writer) const;
};
