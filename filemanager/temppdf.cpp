/*
 * Reserves a temporary file by its full path. It first tries an exclusive create at the wanted
 * path, and otherwise makes up to 100 tries with a random "-xxxxxxxx" inserted before the
 * extension. The descriptor kept open lets Remove unlink the path only while it names the same
 * file. Adopt moves that descriptor to a new file that a writer renamed over the path.
 */
#include "temppdf.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int CreateExclusive(const std::string& path)
{
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

} // namespace

CReservedFile::~CReservedFile()
{
    Remove();
}

bool CReservedFile::Reserve(const std::string& wanted)
{
    Remove();
    if (wanted.empty())
        return false;
    m_fd = CreateExclusive(wanted);
    if (m_fd >= 0) {
        m_path = wanted;
        return true;
    }
    if (errno != EEXIST)
        return false;
    // The name is taken (maybe by a file of the user's): pick another beside it.
    const size_t slash = wanted.rfind('/');
    const size_t dot = wanted.rfind('.');
    // The cut falls at the last dot only when that dot lies after the last slash and does not
    // begin the name. So "/t/out.pdf" gets "/t/out-1a2b3c4d.pdf", while "/t/.hidden" gets
    // "/t/.hidden-1a2b3c4d".
    const size_t cut =
        dot != std::string::npos && (slash == std::string::npos || dot > slash + 1) ? dot : wanted.size();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        snprintf(suffix, sizeof suffix, "-%08x", (unsigned)random());
        const std::string path = wanted.substr(0, cut) + suffix + wanted.substr(cut);
        m_fd = CreateExclusive(path);
        if (m_fd >= 0) {
            m_path = path;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void CReservedFile::Adopt()
{
    if (m_fd < 0)
        return;
    const int fd = open(m_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    // Only a regular file of this user replaces the kept descriptor; otherwise the old one stays,
    // and Remove then leaves the path alone.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) {
        close(m_fd);
        m_fd = fd;
        return;
    }
    close(fd);
}

void CReservedFile::Remove()
{
    if (m_fd < 0)
        return;
    struct stat ours, now;
    if (fstat(m_fd, &ours) == 0 && lstat(m_path.c_str(), &now) == 0 && S_ISREG(now.st_mode) &&
        now.st_dev == ours.st_dev && now.st_ino == ours.st_ino)
        unlink(m_path.c_str());
    close(m_fd);
    m_fd = -1;
    m_path.clear();
}
