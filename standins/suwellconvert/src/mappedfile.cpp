/*
 * Maps a regular, non-empty file read-only into memory for the object's lifetime and unmaps it in
 * the destructor. The descriptor is closed as soon as the mapping exists, because the mapping
 * keeps its own reference to the file.
 */
#include "mappedfile.h"

#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace suwell {

MappedFile::MappedFile(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open the file");
    struct stat st;
    // A directory, device or empty file is refused here; mmap would reject a zero length anyway.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        close(fd);
        throw std::runtime_error("not a readable file");
    }
    m_size = static_cast<size_t>(st.st_size);
    // Read in bulk up front: the images are read once, in order.
    m_data = mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    close(fd);
    if (m_data == MAP_FAILED) {
        m_data = nullptr;
        throw std::runtime_error("cannot map the file");
    }
}

MappedFile::~MappedFile()
{
    if (m_data)
        munmap(m_data, m_size);
}

} // namespace suwell
