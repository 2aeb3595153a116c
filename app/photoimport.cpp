#include "photoimport.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Closes the descriptor when QFile did not take it over.
struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
};
} // namespace

PhotoImport::Result PhotoImport::Copy(const QString& source, const QString& target)
{
    // Non-blocking, so opening a FIFO without a writer returns at once; the
    // type is checked on the opened file, not on a name that could change.
    Descriptor in{open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (in.fd < 0)
        return Unreadable;
    struct stat st;
    if (fstat(in.fd, &st) != 0)
        return Unreadable;
    if (!S_ISREG(st.st_mode))
        return NotRegular;
    const int flags = fcntl(in.fd, F_GETFL);
    if (flags < 0 || fcntl(in.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Unreadable;

    QFile reader;
    if (!reader.open(in.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return Unreadable;
    in.fd = -1;
    QFile writer(target);
    if (!writer.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return NotWritten;
    char block[64 * 1024];
    for (;;) {
        const qint64 n = reader.read(block, sizeof block);
        if (n == 0)
            break;
        if (n < 0 || writer.write(block, n) != n) {
            writer.remove();
            return n < 0 ? Unreadable : NotWritten;
        }
    }
    if (!writer.flush()) {
        writer.remove();
        return NotWritten;
    }
    writer.close();
    if (writer.error() != QFileDevice::NoError) {
        writer.remove();
        return NotWritten;
    }
    return Copied;
}
