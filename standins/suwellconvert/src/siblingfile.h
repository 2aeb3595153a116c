// A new file beside the document being written, put on disk and published by
// rename.
#pragma once

#include <string>

namespace suwell {

class SiblingFile
{
public:
    // Creates a new empty hidden file in target's folder, never one that
    // exists already. Throws std::runtime_error when none can be made.
    explicit SiblingFile(const std::string& target);
    // Removes the file unless it was published.
    ~SiblingFile();
    SiblingFile(const SiblingFile&) = delete;
    SiblingFile& operator=(const SiblingFile&) = delete;

    const std::string& Path() const { return m_path; }
    // Flushes the file to disk and renames it to the target. Throws
    // std::runtime_error on failure.
    void Publish();

private:
    std::string m_target;
    std::string m_path;
    bool m_published = false;
};

} // namespace suwell
