// Private working folders and exclusively created files for temporary data
// in shared places such as /tmp, where other local users may plant links.
#pragma once

#include <string>

// Makes folder and its missing parents (mode 0700) and answers true when every
// part of it is a real folder that belongs to this user or to root (a shared
// root folder must be sticky, like /tmp); the last folder must be ours and is
// kept to 0700.
bool EnsurePrivateFolder(const std::string& folder);

// Opens folder for reading (O_DIRECTORY, close-on-exec) when the checks of
// EnsurePrivateFolder hold, without making anything: each part is opened below
// the one before it without following links. -1 when absent or not to be trusted.
int OpenPrivateFolder(const std::string& folder);

// Creates path anew with mode 0600, never through a symlink; the open file
// descriptor, or -1 with errno set (EEXIST when any entry has that name).
int CreateExclusiveFile(const std::string& path);
