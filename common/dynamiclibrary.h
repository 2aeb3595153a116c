// A shared library opened at run time with dlopen.
//
// Ownership: a DynamicLibrary owns at most one handle. Close() and the
// destructor give it back with dlclose, so a library opened with
// Closing::OnRelease lives exactly as long as its object (moves pass the
// handle on; copies are not allowed). A library opened with Closing::Never is
// left loaded until the process ends: Close() and the destructor only forget
// the handle. Use Never for libraries that must not be unloaded once they ran
// (their own threads, atexit handlers or static state outlive any caller).
//
// Entry points resolved from a library are valid only while it stays loaded;
// whoever keeps them must close the library after dropping them.
//
// Error() holds the loader's text of the last failed Open() or Resolve(), as
// dlerror() gave it; it is empty after a successful Open(). Not thread-safe:
// one object is used by one thread at a time.
#pragma once

#include <dlfcn.h>

#include <string>

namespace solvane {

class DynamicLibrary
{
public:
    enum class Closing
    {
        OnRelease, // dlclose in Close() and in the destructor
        Never      // stays loaded until the process ends
    };

    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    // Opens path (closing whatever this object held first). False when the
    // loader refuses it; Error() then says why.
    bool Open(const char* path, int flags = RTLD_NOW, Closing closing = Closing::OnRelease);
    // Gives the handle back (dlclose unless opened with Closing::Never).
    // Safe when nothing is open.
    void Close();

    bool IsOpen() const { return m_handle != nullptr; }
    void* Handle() const { return m_handle; }
    const std::string& Error() const { return m_error; }

    // The address of name, or null (Error() then says why).
    void* Symbol(const char* name);
    // Stores the address of name in entry as the entry point's own type;
    // false and a null entry when the name is missing.
    template <typename Fn> bool Resolve(const char* name, Fn& entry)
    {
        entry = reinterpret_cast<Fn>(Symbol(name));
        return entry != nullptr;
    }

private:
    void* m_handle = nullptr;
    Closing m_closing = Closing::OnRelease;
    std::string m_error;
};

} // namespace solvane
