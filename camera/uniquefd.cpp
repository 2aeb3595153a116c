#include "uniquefd.h"

#include <unistd.h>

UniqueFD::~UniqueFD()
{
    reset();
}

UniqueFD& UniqueFD::operator=(UniqueFD&& other) noexcept
{
    if (this != &other) {
        reset(other.release());
    }
    return *this;
}

int UniqueFD::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void UniqueFD::reset(int fd)
{
    // Holding the same number twice would close a descriptor still in use.
    if (m_fd >= 0 && m_fd != fd) {
        close(m_fd);
    }
    m_fd = fd;
}
