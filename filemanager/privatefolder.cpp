/*
 * Builds and opens folders for temporary data by walking an absolute path one part at a time. A
 * part is accepted only when it is a real folder that belongs to this user, or that belongs to
 * root and is either closed to writes by group and others or sticky. EnsurePrivateFolder walks the
 * path text with lstat and creates missing parts at 0700. OpenPrivateFolder walks by descriptors
 * with openat, so no part is reached through a link, and it opens the last folder for reading only
 * when that folder is this user's.
 */
#include "privatefolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Ours, or root's and not open to others' changes (or sticky as /tmp is).
bool Trusted(const struct stat& st)
{
    if (st.st_uid == geteuid())
        return true;
    if (st.st_uid != 0)
        return false;
    // A root folder that group or others may write passes only with the sticky bit: /tmp at 1777
    // passes, a root folder at 0777 does not.
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

} // namespace

bool EnsurePrivateFolder(const std::string& folder)
{
    if (folder.empty() || folder[0] != '/')
        return false;
    std::string path = folder;
    // "/tmp/x/" and "/tmp/x" end on the same last part; a lone "/" is kept.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();

    size_t pos = 0;
    struct stat st;
    while (pos != std::string::npos) {
        // For "/tmp/a" the loop checks "/tmp" and then "/tmp/a"; "/" itself and the pieces left by
        // doubled slashes end in '/' and are skipped.
        size_t next = path.find('/', pos + 1);
        std::string part = path.substr(0, next);
        pos = next;
        if (part.empty() || part.back() == '/')
            continue;
        if (lstat(part.c_str(), &st) != 0) {
            // EEXIST is accepted because the part may appear between lstat and mkdir; the second
            // lstat then checks whatever is there.
            if (errno != ENOENT || (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST))
                return false;
            if (lstat(part.c_str(), &st) != 0)
                return false;
        }
        if (!S_ISDIR(st.st_mode) || !Trusted(st))
            return false;
    }
    // Parents may be root's, but the last folder must belong to this user.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    // All of the low 12 mode bits are compared, so a sticky or setgid bit also makes the mode be
    // reset to exactly 0700.
    if ((st.st_mode & 07777) != 0700 && chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

int OpenPrivateFolder(const std::string& folder)
{
    if (folder.empty() || folder[0] != '/')
        return -1;
    int current = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    size_t pos = 0;
    while (current >= 0) {
        while (pos < folder.size() && folder[pos] == '/')
            ++pos;
        if (pos == folder.size())
            break;
        size_t end = folder.find('/', pos);
        std::string part = folder.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? folder.size() : end;
        // O_NOFOLLOW makes a link in any part fail the open instead of leading somewhere else.
        int next = openat(current, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(current);
        current = next;
        struct stat st;
        if (current >= 0 && (fstat(current, &st) != 0 || !S_ISDIR(st.st_mode) || !Trusted(st))) {
            close(current);
            current = -1;
        }
    }
    if (current < 0)
        return -1;
    struct stat st;
    int readable = -1;
    // An O_PATH descriptor cannot be read from, so a readable one is opened through "." of the
    // folder that was just checked.
    if (fstat(current, &st) == 0 && st.st_uid == geteuid())
        readable = openat(current, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(current);
    return readable;
}

int CreateExclusiveFile(const std::string& path)
{
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}
