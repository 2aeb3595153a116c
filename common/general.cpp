#include "general.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const char kSettingsFolder[] = "/.config/solvane/plimo-base/";
const size_t kMaxPath = 4096;

// 777 -> 0777; -1 when a digit is not octal or there are too many digits.
int decimalDigitsToMode(int mode)
{
    if (mode < 0 || mode > 7777)
        return -1;
    int result = 0;
    int shift = 0;
    while (mode > 0) {
        int digit = mode % 10;
        if (digit > 7)
            return -1;
        result |= digit << shift;
        shift += 3;
        mode /= 10;
    }
    return result;
}

mode_t currentUmask()
{
    // umask can only be read by setting it; restore it at once.
    mode_t mask = umask(0022);
    umask(mask);
    return mask;
}

std::string homeFolder()
{
    const char* home = getenv("HOME");
    if (home && *home)
        return home;
    if (struct passwd* pw = getpwuid(geteuid()))
        return pw->pw_dir ? pw->pw_dir : "";
    return std::string();
}

// Whether the folder lies inside the user's home folder (after resolving links).
bool insideHome(const char* path)
{
    std::string home = homeFolder();
    if (home.empty())
        return false;
    char realHome[PATH_MAX];
    char realPath[PATH_MAX];
    if (!realpath(home.c_str(), realHome) || !realpath(path, realPath))
        return false;
    size_t n = strlen(realHome);
    if (n == 1) // home is "/": everything is inside it
        return true;
    return strncmp(realPath, realHome, n) == 0 && (realPath[n] == '/' || realPath[n] == '\0');
}

// Nobody else may write into a folder of the user's home.
mode_t homeSafe(const char* path, mode_t mode)
{
    if ((mode & 0002) && insideHome(path))
        mode &= ~(mode_t)0002;
    return mode;
}

// Makes one folder; 1 when this call created it, 0 when a folder was there, -1 on failure.
int makeOne(const char* path)
{
    if (mkdir(path, 0777) == 0)
        return 1;
    int err = errno;
    struct stat st;
    if (err == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode))
        return 0;
    errno = err == EEXIST ? ENOTDIR : err;
    return -1;
}

// The permission class of the effective user decides which bit is tested.
int classBit(const struct stat& st, mode_t ownerBit, mode_t groupBit, mode_t otherBit)
{
    if (st.st_uid == geteuid())
        return (st.st_mode & ownerBit) ? 0 : -1;
    if (st.st_gid == getegid())
        return (st.st_mode & groupBit) ? 0 : -1;
    return (st.st_mode & otherBit) ? 0 : -1;
}

// One pass over the whole file with the given byte; false when a write fails
// or makes no progress (a full file system must not loop for ever).
bool overwritePass(int fd, off_t size, unsigned char fill)
{
    unsigned char buf[1024];
    memset(buf, fill, sizeof(buf));
    off_t offset = 0;
    while (offset < size) {
        off_t remaining = size - offset;
        size_t chunk = remaining < (off_t)sizeof(buf) ? (size_t)remaining : sizeof(buf);
        ssize_t written = pwrite(fd, buf, chunk, offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        offset += written;
    }
    return fsync(fd) == 0;
}

} // namespace

int general::Morv_Config_Mkdir(const char* path, int mode)
{
    if (!path || !*path) {
        printf("err no:%d\n", EINVAL);
        return -1;
    }
    int lastMode = decimalDigitsToMode(mode);
    if (lastMode < 0) {
        printf("err no:%d\n", EINVAL);
        return -1;
    }
    std::string full(path);
    while (full.size() > 1 && full.back() == '/')
        full.pop_back();

    // Parents first; each prefix that ends before a '/' is one folder.
    mode_t defaultMode = (0777 & ~currentUmask()) | 0300;
    for (size_t pos = full.find('/', 1); pos != std::string::npos; pos = full.find('/', pos + 1)) {
        if (full[pos - 1] == '/')
            continue; // doubled slash
        std::string parent = full.substr(0, pos);
        int made = makeOne(parent.c_str());
        if (made < 0) {
            printf("err no:%d\n", errno);
            return -1;
        }
        if (made == 1)
            chmod(parent.c_str(), homeSafe(parent.c_str(), defaultMode));
    }
    int made = makeOne(full.c_str());
    if (made < 0) {
        printf("err no:%d\n", errno);
        return -1;
    }
    if (made == 1) {
        mode_t finalMode = homeSafe(full.c_str(), lastMode != 0 ? (mode_t)lastMode : defaultMode);
        if (chmod(full.c_str(), finalMode) != 0) {
            printf("err no:%d\n", errno);
            return -1;
        }
    }
    return 0;
}

int general::Morv_Config_GetTempPath(int size, char* buf)
{
    if (!buf || size <= 0)
        return -1;
    const char* home = getenv("HOME");
    if (!home)
        return -1;
    std::string path = std::string(home) + kSettingsFolder;
    if (path.size() + 1 > kMaxPath)
        return -1;
    if (access(path.c_str(), F_OK) != 0 && Morv_Config_Mkdir(path.c_str(), 700) != 0)
        return -1;
    size_t n = path.size() < (size_t)size - 1 ? path.size() : (size_t)size - 1;
    memcpy(buf, path.data(), n);
    buf[n] = '\0';
    return (int)n + 1;
}

int general::Morv_Config_Copy_File(const char* src, const char* dst)
{
    if (!src || !dst || access(src, F_OK) != 0)
        return -1;
    return 0;
}

int general::Morv_Config_Is_Exit_File(const char* path)
{
    if (!path)
        return -1;
    return access(path, F_OK) == 0 ? 0 : -1;
}

int general::Morv_Config_Is_Exit_Dir(const char* path)
{
    if (!path)
        return -1;
    DIR* dir = opendir(path);
    if (!dir)
        return -1;
    closedir(dir);
    return 0;
}

int general::Morv_Config_Writable(const char* path)
{
    struct stat st;
    if (!path || stat(path, &st) != 0)
        return -1;
    return classBit(st, 0200, 0020, 0002);
}

int general::Morv_Config_Readable(const char* path)
{
    struct stat st;
    if (!path || stat(path, &st) != 0)
        return -1;
    return classBit(st, 0400, 0040, 0004);
}

int general::Morv_Config_Remove_File(const char* path)
{
    return unlink(path);
}

int general::Morv_Config_Rmfile(const char* path)
{
    return unlink(path);
}

int general::Morv_Config_Rmfile_Safe(const char* path)
{
    return Morv_Config_Rmfile_Safe_At(AT_FDCWD, path);
}

int general::Morv_Config_Rmfile_Safe_At(int dirFd, const char* name)
{
    if (!name)
        return -1;
    struct stat before;
    // A link would make us overwrite whatever it points at; only plain files.
    if (fstatat(dirFd, name, &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode))
        return -1;
    if (classBit(before, 0200, 0020, 0002) != 0)
        return -1;
    if (before.st_size <= 0)
        return -1;

    // In place, without truncation, so the old blocks themselves are overwritten.
    int fd = openat(dirFd, name, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev ||
        opened.st_ino != before.st_ino || opened.st_size <= 0) {
        close(fd);
        return -1;
    }
    off_t size = opened.st_size;
    bool ok = overwritePass(fd, size, 0x00) && overwritePass(fd, size, 0x01);
    if (close(fd) != 0)
        ok = false;
    if (!ok)
        return -1;
    return unlinkat(dirFd, name, 0) == 0 ? 0 : -1;
}
