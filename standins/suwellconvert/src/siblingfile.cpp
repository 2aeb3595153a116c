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
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
        const std::string path = folder + "." + name + suffix;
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
    if (::rename(m_path.c_str(), m_target.c_str()) != 0)
        throw std::runtime_error("cannot put the document in place");
    m_published = true;
}

} // namespace suwell
