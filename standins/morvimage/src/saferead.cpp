#include "saferead.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace morvimage {

namespace {
constexpr size_t kChunkPages = 16;

// Fallback where process_vm_readv is not allowed: a write into a pipe fails
// with EFAULT on an unreadable page instead of faulting.
bool PageReadable(uintptr_t page)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    ssize_t n = write(fds[1], reinterpret_cast<const void*>(page), 1);
    close(fds[0]);
    close(fds[1]);
    return n == 1;
}
} // namespace

SafeReader::SafeReader(const void* start)
    : m_start(reinterpret_cast<uintptr_t>(start)), m_pageSize(static_cast<size_t>(sysconf(_SC_PAGESIZE)))
{
}

size_t SafeReader::ReadChunk(uintptr_t address, uint8_t* out, size_t length)
{
    struct iovec local = {out, length};
    struct iovec remote = {reinterpret_cast<void*>(address), length};
    ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (n >= 0)
        return static_cast<size_t>(n);
    if (errno == EFAULT)
        return 0;
    // Not permitted here: probe page by page.
    size_t done = 0;
    while (done < length) {
        uintptr_t at = address + done;
        uintptr_t page = at & ~(static_cast<uintptr_t>(m_pageSize) - 1);
        if (!PageReadable(page))
            break;
        size_t inPage = page + m_pageSize - at;
        size_t take = inPage < length - done ? inPage : length - done;
        const uint8_t* src = reinterpret_cast<const uint8_t*>(at);
        for (size_t i = 0; i < take; ++i)
            out[done + i] = src[i];
        done += take;
    }
    return done;
}

size_t SafeReader::Fill(size_t count)
{
    while (m_copy.size() < count && !m_exhausted) {
        uintptr_t at = m_start + m_copy.size();
        // Read up to a page boundary so that one chunk never straddles a page
        // that may be unmapped.
        uintptr_t end = (at & ~(static_cast<uintptr_t>(m_pageSize) - 1)) + kChunkPages * m_pageSize;
        size_t want = end - at;
        size_t old = m_copy.size();
        m_copy.resize(old + want);
        size_t got = ReadChunk(at, m_copy.data() + old, want);
        m_copy.resize(old + got);
        if (got < want)
            m_exhausted = true;
    }
    return m_copy.size();
}

} // namespace morvimage
