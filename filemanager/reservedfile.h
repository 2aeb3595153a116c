// A temporary file name reserved for one writer alone (the OFD writer's
// temporary PDF, the writers' temporary pages), so that no file of anyone
// else is written through or deleted. The file is found again through its
// folder's descriptor: a folder renamed meanwhile still has it removed.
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
    // extension (its stem cut to keep the name within the folder's limit).
    // False when no name could be reserved.
    bool Reserve(const std::string& wanted);
    const std::string& Path() const { return m_path; }
    // The open file, for writing into it; -1 when nothing is reserved.
    int Descriptor() const { return m_fd; }
    // Deletes the file, unless something else has taken its place.
    void Remove();

private:
    bool Create(const std::string& name);

    std::string m_path;
    std::string m_name; // within m_folder
    int m_folder = -1;  // the folder the name was reserved in
    int m_fd = -1;      // kept open: it tells our file from one put in its place
};
