/*
 * Finds the last '/' and the last '.' once at construction and derives every part by substring
 * from those two positions. Nothing changes after construction.
 */
#include "filepath.h"

CFilePath::CFilePath(const std::string& path) : m_text(path), m_slash(path.rfind('/')), m_dot(path.rfind('.'))
{
}

bool CFilePath::HasFolder() const
{
    return m_slash != std::string::npos;
}

bool CFilePath::HasDot() const
{
    return m_dot != std::string::npos;
}

std::string CFilePath::Folder() const
{
    return HasFolder() ? m_text.substr(0, m_slash + 1) : std::string();
}

std::string CFilePath::FolderWithoutSlash() const
{
    return HasFolder() ? m_text.substr(0, m_slash) : std::string();
}

std::string CFilePath::Name() const
{
    return HasFolder() ? m_text.substr(m_slash + 1) : m_text;
}

bool CFilePath::NameHasDot() const
{
    // A dot inside a folder name does not count. For "a.b/c", m_dot is 1 and m_slash is 3, so the
    // result is false.
    return HasDot() && (!HasFolder() || m_dot > m_slash);
}

std::string CFilePath::Extension() const
{
    return HasDot() ? m_text.substr(m_dot + 1) : std::string();
}

std::string CFilePath::Stem() const
{
    // For "/tmp/scan.jpg", start is 5 and m_dot is 9, which gives "scan". When the name has no
    // dot, the whole name is returned.
    const size_t start = HasFolder() ? m_slash + 1 : 0;
    return NameHasDot() ? m_text.substr(start, m_dot - start) : m_text.substr(start);
}
