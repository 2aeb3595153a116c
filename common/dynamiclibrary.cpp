/*
 * Owns at most one dlopen handle. Open releases whatever was held before loading, Symbol and
 * Resolve look names up through the handle, and Close or the destructor call dlclose only for
 * Closing::OnRelease. Moves hand the handle over and leave the source null, so the source's end
 * closes nothing. The loader's dlerror text is kept in m_error.
 */
#include "dynamiclibrary.h"

#include <utility>

namespace solvane {

DynamicLibrary::~DynamicLibrary()
{
    Close();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_closing(other.m_closing),
      m_error(std::move(other.m_error))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other) {
        // Releases this object's own handle before it is replaced, which would otherwise stay
        // loaded with no owner.
        Close();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_closing = other.m_closing;
        m_error = std::move(other.m_error);
    }
    return *this;
}

bool DynamicLibrary::Open(const char* path, int flags, Closing closing)
{
    Close();
    m_handle = dlopen(path, flags);
    const char* why = dlerror(); // read even on success: it clears an older text
    m_error = m_handle == nullptr && why != nullptr ? why : "";
    m_closing = closing;
    return m_handle != nullptr;
}

void DynamicLibrary::Close()
{
    if (m_handle != nullptr && m_closing == Closing::OnRelease)
        dlclose(m_handle);
    m_handle = nullptr;
}

void* DynamicLibrary::Symbol(const char* name)
{
    if (m_handle == nullptr) {
        m_error = "no library is open";
        return nullptr;
    }
    dlerror(); // a null symbol is only an error when dlerror says so
    void* address = dlsym(m_handle, name);
    const char* why = dlerror();
    // On success m_error keeps whatever text it held before.
    if (why != nullptr)
        m_error = why;
    return address;
}

} // namespace solvane
