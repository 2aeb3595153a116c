// Static file helpers shared by the program and the image file manager.
// Every member takes C paths and answers an int: 0 yes or done, -1 no or failed.
#pragma once

class general
{
public:
    general() {}

    // Makes path and its missing parents. mode holds octal permission digits
    // written in decimal (777 for rwxrwxrwx); 0 asks for the default (umask).
    static int Morv_Config_Mkdir(const char* path, int mode);
    // The settings folder ($HOME/.config/solvane/plimo-base/), made when missing.
    // Answers the length of the text in buf plus its terminator, or -1.
    static int Morv_Config_GetTempPath(int size, char* buf);
    static int Morv_Config_Copy_File(const char* src, const char* dst);
    static int Morv_Config_Is_Exit_File(const char* path);
    static int Morv_Config_Is_Exit_Dir(const char* path);
    static int Morv_Config_Writable(const char* path);
    static int Morv_Config_Readable(const char* path);
    static int Morv_Config_Remove_File(const char* path);
    static int Morv_Config_Rmfile(const char* path);
    // Overwrites a regular file in place twice, then unlinks it.
    static int Morv_Config_Rmfile_Safe(const char* path);
    // The same for name in the folder open as dirFd (AT_FDCWD: relative to the
    // working folder), so a checked folder cannot be swapped under the call.
    static int Morv_Config_Rmfile_Safe_At(int dirFd, const char* name);
};
