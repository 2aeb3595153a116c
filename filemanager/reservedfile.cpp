/*
 * Reserves a fresh file inside a folder that is held open by descriptor. Reserve opens the folder
 * and tries an exclusive create of the wanted name; when that name clashes, it tries randomly
 * suffixed names. Remove unlinks the entry only while it still names the inode behind the kept
 * descriptor, and then closes both descriptors. Every step goes through m_folder, so a rename of
 * the folder meanwhile does not lose the file.
 */
#include "reservedfile.h"

#include "filepath.h"
#include "utf8cut.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

CReservedFile::~CReservedFile()
{
    Remove();
}

bool CReservedFile::Create(const std::string& name)
{
    m_fd = openat(m_folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return false;
    m_name = name;
    return true;
}

bool CReservedFile::Reserve(const std::string& wanted)
{
    Remove();
    if (wanted.empty())
        return false;
    const CFilePath path(wanted);
    const std::string folder = path.HasFolder() ? path.Folder() : "./";
    m_folder = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // ENAMETOOLONG is retried as well, because the loop cuts the stem so that stem, suffix and
    // extension fit within NAME_MAX.
    if (m_folder >= 0 && !Create(path.Name()) && (errno == EEXIST || errno == ENAMETOOLONG)) {
        // The name is taken (maybe by a file of the user's): pick another beside it.
        // A leading '.' hides the file; it starts no extension.
        const bool extended = path.NameHasDot() && !path.Stem().empty();
        const std::string extension = extended ? "." + path.Extension() : std::string();
        std::string stem = extended ? path.Stem() : path.Name();
        std::random_device random;
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            char suffix[16];
            snprintf(suffix, sizeof suffix, "-%08x", (unsigned)random());
            // With a nine-byte suffix such as "-0000002a" and the extension ".pdf", the stem keeps
            // at most NAME_MAX - 13 bytes, cut on a UTF-8 boundary.
            const size_t room = NAME_MAX - std::string(suffix).size() - extension.size();
            stem.resize(solvane::Utf8CutLength(stem.data(), stem.size(), room));
            // Only a clash keeps the loop going; any other error ends it, and 100 clashes in a row
            // leave m_fd below 0.
            if (!Create(stem + suffix + extension) && errno != EEXIST)
                break;
        }
    }
    if (m_fd < 0) {
        Remove();
        return false;
    }
    m_path = path.Folder() + m_name;
    return true;
}

void CReservedFile::Remove()
{
    if (m_fd >= 0) {
        struct stat ours, now;
        // Without following links, the name must still be a regular file with the device and inode
        // of our descriptor; otherwise whatever took its place is left alone.
        if (fstat(m_fd, &ours) == 0 && fstatat(m_folder, m_name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(now.st_mode) && now.st_dev == ours.st_dev && now.st_ino == ours.st_ino)
            unlinkat(m_folder, m_name.c_str(), 0);
        close(m_fd);
        m_fd = -1;
    }
    if (m_folder >= 0)
        close(m_folder);
    m_folder = -1;
    m_path.clear();
    m_name.clear();
}
