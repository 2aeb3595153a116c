// Results of the image file manager: 0 for success, else one of these.
#pragma once

enum FileResultCode
{
    MORVFILE_OK = 0,
    MORVFILE_ERR_ARGUMENT = -200,       // argument empty, null or out of range
    MORVFILE_ERR_NO_WRITER = -201,      // no extension/folder, or no writer for it
    MORVFILE_ERR_SINGLE_FILES = -203,   // the writer writes single files, not lists
    MORVFILE_ERR_CLOSING = -204,        // lock wait given up: the server is closing
    MORVFILE_ERR_PATH_FORM = -210,      // output path lacks a folder or extension
    MORVFILE_ERR_PATH_UNUSABLE = -211,  // output path not usable
    MORVFILE_ERR_FOLDER = -212,         // folder cannot be opened / no temporary name
    MORVFILE_ERR_LIST = -213,           // list empty, or oldest unit not the expected
    MORVFILE_ERR_NOT_CONTIGUOUS = -214, // file numbers of the list have gaps
    MORVFILE_ERR_WRITE = -216,          // format cannot be written / write failed
    MORVFILE_ERR_READ = -217,           // source image cannot be read
    MORVFILE_ERR_SAFE_DELETE = -218,    // secure deletion failed
    MORVFILE_ERR_IMAGE = -226,          // no image can be made of the pixel buffer
    MORVFILE_ERR_SETTINGS = -227,       // writer settings incomplete or out of range
    MORVFILE_ERR_TEMP_MISSING = -236,   // temporary file missing after its write
    MORVFILE_ERR_DUPLICATE = -237,      // unit with the same numbers already listed
};
