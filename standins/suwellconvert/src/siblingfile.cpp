#include "siblingfile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace suwell {

SiblingFile::SiblingFile(const std::string& target) : m_target(target)
{
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A short name of its own, so that a document name as long as the
        // folder allows still has room for its sibling.
        char name[48];
        std::snprintf(name, sizeof name, ".ofd-%d-%08x.part", static_cast<int>(::getpid()),
                      static_cast<unsigned>(random()));
        const std::string path = folder + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            m_path = path;
            return;
        }
        if (errno != EEXIST)
            break;
    }
    throw std::runtime_error("cannot create a file beside the document");
}

SiblingFile::~SiblingFile()
{
    if (!m_published)
        ::unlink(m_path.c_str());
}

void SiblingFile::Publish()
{
    // On disk before it takes the document's name, so that a crash cannot
    // leave an empty or partial document under that name.
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot reopen the document");
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced)
        throw std::runtime_error("cannot write the document to disk");
    if (::rename(m_path.c_str(), m_target.c_str()) != 0)
        throw std::runtime_error("cannot put the document in place");
    m_published = true;
}

} // namespace suwell
