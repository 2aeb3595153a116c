// Records shared by the image file manager and its callers.
#pragma once

#include <string>

// One image file of the numbered file list.
struct _tagFile_Unit
{
    std::string fileName;
    int fileNo = 0;
    int subFileNo = 0;
    int originFileNo = 0;
};

struct _tagFile_No
{
    int fileNo = 0;
    int subFileNo = 0;
};

// Naming settings from which output and temporary names are built.
struct _tag_file_Name
{
    std::string format; // extension without the dot; also picks the writer
    std::string prefix;
    std::string separator;
    std::string path;     // output folder
    int nameStrategy = 0; // bit 0: overwrite allowed; bits 1-3: kind of name
    int timeType = 0;
    int subNameType = 0;
    std::string dataHead; // current serial number in decimal
    int maxDataWidth = 0;
    int maxDataMethod = 0;
    bool fileHide = false;
};

struct _tag_image_info
{
    int width = 0;
    int height = 0;
    int xDpi = 0;
    int yDpi = 0;
};

struct _tagSnapshot
{
    std::string second; // decimal seconds since the epoch
    std::string usec;   // decimal microseconds within that second
    int snapshotNo = 0;
};
