// The OFD writer's temporary PDF: a file name reserved for this writer alone,
// so that no file of anyone else is written through or deleted.
#pragma once

#include <string>

class CReservedFile
{
public:
    CReservedFile() = default;
    // Removes the file when it is still the one reserved.
    ~CReservedFile();
    CReservedFile(const CReservedFile&) = delete;
    CReservedFile& operator=(const CReservedFile&) = delete;

    // Creates a new empty file (mode 0600, no link followed) at wanted, or
    // when that name is taken at a unique name beside it with the same
    // extension. False when no name could be reserved.
    bool Reserve(const std::string& wanted);
    const std::string& Path() const { return m_path; }
    // After a writer has put a new file of its own in place of the reserved
    // one (written beside it, renamed over it): that file is ours from now.
    // Only a regular file of this user is taken.
    void Adopt();
    // Deletes the file, unless something else has taken its place.
    void Remove();

private:
    std::string m_path;
    int m_fd = -1; // kept open: it tells our file from one put in its place
};
