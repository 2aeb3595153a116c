/*
 * Opens the PDF source as a regular file without risking a hang, then serves it both as a stdio
 * stream and as positioned reads. Once fdopen succeeds, the FILE owns the descriptor, so the
 * destructor's fclose is what closes it.
 */
#include "sourcefile.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace suwell {

SourceFile::SourceFile(const char* path)
{
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open the file");
    struct stat st;
    // O_NONBLOCK is cleared only after the file is known to be regular and non-empty, so later
    // reads wait for data as usual.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        throw std::runtime_error("not a readable file");
    }
    m_stream = fdopen(fd, "rb");
    if (!m_stream) {
        close(fd);
        throw std::runtime_error("cannot read the file");
    }
}

SourceFile::~SourceFile()
{
    fclose(m_stream);
}

long long SourceFile::ReadAt(unsigned long long offset, char* buffer, size_t length) const
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n =
            pread(fileno(m_stream), buffer + done, length - done, static_cast<off_t>(offset + done));
        // A read cut short by a signal is retried; a zero read means the file's end, and the
        // shorter count is answered.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<long long>(done);
}

std::string SourceFile::ReopenPath() const
{
    return "/proc/self/fd/" + std::to_string(fileno(m_stream));
}

} // namespace suwell
