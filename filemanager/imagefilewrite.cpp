/*
 * Writes a file by creating a hidden, uniquely named file in the destination's folder and letting
 * a callback fill its descriptor. The file is renamed over the destination only when the callback
 * reports success. CreateSiblingFile picks the name and opens it exclusively. WriteThroughSibling
 * owns the descriptor: it copies an existing file's mode, closes the descriptor and unlinks the
 * temporary on every failure. WriteImageFile is one such callback, encoding a QImage through
 * QImageWriter.
 */
#include "imagefilewrite.h"

#include "fileresultcode.h"
#include "filepath.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Atomic, so concurrent calls in one process never draw the same number.
std::atomic<unsigned> g_sequence{0};

} // namespace

// The name is short and of its own (not path's name plus a suffix), so that any
// name a folder takes (up to 255 bytes) can be written this way. The kernel
// applies the umask to 0666 as for any new file.
int CreateSiblingFile(const std::string& path, std::string* created)
{
    const std::string folder = CFilePath(path).Folder();
    // Up to 100 names are tried, and only while the name is taken (EEXIST); any other open error
    // ends at once, leaving errno for the caller's message.
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        char name[64];
        // pid, sequence and the low 20 bits of the nanoseconds, e.g. ".morv-4121-7-3a7f2.part".
        snprintf(name, sizeof(name), ".morv-%d-%u-%lx.part", (int)getpid(), g_sequence.fetch_add(1),
                 (unsigned long)(ts.tv_nsec & 0xFFFFF));
        std::string candidate = folder + name;
        int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *created = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

int WriteThroughSibling(const std::string& path, const char* format,
                        const std::function<SiblingWrite(int fd, std::string* error)>& write)
{
    std::string temp;
    int fd = CreateSiblingFile(path, &temp);
    if (fd < 0) {
        printf("\n-----------Creatfile:cannot create a file in the folder of %s: %s -------\n", path.c_str(),
               strerror(errno));
        return MORVFILE_ERR_WRITE;
    }
    // Replacing a file keeps its permissions (a private temporary stays private).
    struct stat existing;
    // lstat does not follow a symlink at path, so only a regular file passes on its mode.
    if (lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        fchmod(fd, existing.st_mode & 07777);

    std::string writeError;
    SiblingWrite outcome = write(fd, &writeError);
    // A close error counts only when the callback reported success; otherwise the callback's own
    // reason is kept.
    if (close(fd) != 0 && outcome == SiblingWrite::Written) {
        outcome = SiblingWrite::Failed;
        writeError = strerror(errno);
    }
    if (outcome == SiblingWrite::Unsupported) {
        unlink(temp.c_str());
        printf("\n-----------Creatfile:unsupport %s -------\n", format);
        return MORVFILE_ERR_WRITE;
    }
    if (outcome != SiblingWrite::Written) {
        unlink(temp.c_str());
        printf("\n-----------Creatfile:write failed %s: %s -------\n", path.c_str(), writeError.c_str());
        return MORVFILE_ERR_WRITE;
    }
    // Renaming within one folder replaces path in one step: readers see either the old file or the
    // complete new one.
    if (rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        unlink(temp.c_str());
        printf("\n-----------Creatfile:cannot rename into %s: %s -------\n", path.c_str(), strerror(err));
        return MORVFILE_ERR_WRITE;
    }
    printf("\n------------Creatfile:support %s ----------\n", format);
    return 0;
}

int WriteImageFile(const QImage& image, const std::string& path, const ImageFileWrite& how)
{
    return WriteThroughSibling(path, how.format.c_str(), [&](int fd, std::string* writeError) {
        QFile file;
        // DontCloseHandle leaves the close to WriteThroughSibling, which closes fd after this
        // lambda returns and QFile is gone.
        if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            *writeError = file.errorString().toStdString();
            return SiblingWrite::Failed;
        }
        QImageWriter writer(&file, QByteArray(how.format.c_str()));
        writer.setQuality(how.quality);
        if (how.setCompression)
            writer.setCompression(how.quality);
        if (!how.description.empty()) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            writer.setDescription(QString::fromUtf8(how.description.c_str()));
#pragma GCC diagnostic pop
        }
        // Checked before writing, so an unwritable format leaves only an empty temporary, which
        // the caller unlinks.
        if (!writer.canWrite())
            return SiblingWrite::Unsupported;
        // The flush pushes QFile's buffered bytes to fd before the descriptor is closed. On
        // failure, the file's error text is preferred over the writer's.
        if (writer.write(image) && file.flush() && file.error() == QFileDevice::NoError)
            return SiblingWrite::Written;
        *writeError = file.error() != QFileDevice::NoError ? file.errorString().toStdString()
                                                           : writer.errorString().toStdString();
        return SiblingWrite::Failed;
    });
}
