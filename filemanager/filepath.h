// A file path split once at its last '/' and its last '.': the folder, the
// name, the stem and the extension every writer and pipeline asks for.
#pragma once

#include <string>

class CFilePath
{
public:
    explicit CFilePath(const std::string& path);

    const std::string& Text() const { return m_text; }
    bool HasFolder() const; // a '/' in it
    bool HasDot() const;    // a '.' anywhere in it
    // Up to and including the last '/'; empty without one.
    std::string Folder() const;
    // The folder without its last '/' ("" for a file right under "/").
    std::string FolderWithoutSlash() const;
    // After the last '/'; the whole text without one.
    std::string Name() const;
    // The name's last '.' comes after the last '/'.
    bool NameHasDot() const;
    // After the last '.' anywhere; empty without one.
    std::string Extension() const;
    // The name up to its last '.'; the whole name when it has none.
    std::string Stem() const;

private:
    std::string m_text;
    size_t m_slash;
    size_t m_dot;
};
