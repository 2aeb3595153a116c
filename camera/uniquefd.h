// One owned file descriptor: closed when the owner goes, moved not copied.
#pragma once

class UniqueFD
{
public:
    UniqueFD() = default;
    explicit UniqueFD(int fd) : m_fd(fd) {}
    ~UniqueFD();

    UniqueFD(const UniqueFD&) = delete;
    UniqueFD& operator=(const UniqueFD&) = delete;
    UniqueFD(UniqueFD&& other) noexcept : m_fd(other.release()) {}
    UniqueFD& operator=(UniqueFD&& other) noexcept;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    // Gives the descriptor up without closing it.
    int release();
    // Closes the held descriptor (if any) and holds fd instead.
    void reset(int fd = -1);

private:
    int m_fd = -1;
};
