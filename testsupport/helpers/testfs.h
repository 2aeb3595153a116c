// Small file-system helpers for tests: scratch folders, file contents, and
// running a piece of a test in a forked child (as another user, under limits).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <vector>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testfs {

// A scratch folder below /tmp, removed with its contents at the end.
class ScratchDir
{
public:
    ScratchDir()
    {
        char tmpl[] = "/tmp/solvane-test-XXXXXX";
        const char* made = mkdtemp(tmpl);
        if (made)
            m_path = made;
        // Reachable by the unprivileged user of the permission tests.
        chmod(m_path.c_str(), 0755);
    }
    ~ScratchDir()
    {
        if (!m_path.empty()) {
            std::string cmd = "rm -rf '" + m_path + "'";
            if (system(cmd.c_str()) != 0) {
            }
        }
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline bool writeFile(const std::string& path, const std::string& bytes)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    bool ok = write(fd, bytes.data(), bytes.size()) == (ssize_t)bytes.size();
    return close(fd) == 0 && ok;
}

inline std::string readFile(const std::string& path)
{
    std::string out;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return out;
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof(buf))) > 0)
        out.append(buf, (size_t)n);
    close(fd);
    return out;
}

// The names in a folder, sorted, without "." and "..".
inline std::vector<std::string> listDir(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (struct dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

inline mode_t modeOf(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return (mode_t)-1;
    return st.st_mode & 07777;
}

const uid_t kNobody = 65534;

// Runs body in a forked child and answers its int result (passed back
// through a pipe). Answers -1000 when the child died without answering.
inline int inChild(const std::function<int()>& body)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1000;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int result = body();
        ssize_t n = write(fds[1], &result, sizeof(result));
        _exit(n == (ssize_t)sizeof(result) ? 0 : 1);
    }
    close(fds[1]);
    int result = -1000;
    if (pid < 0 || read(fds[0], &result, sizeof(result)) != (ssize_t)sizeof(result))
        result = -1000;
    close(fds[0]);
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
    return result;
}

// Runs body as the unprivileged user "nobody" in a forked child.
inline int asNobody(const std::function<int()>& body)
{
    return inChild([&] {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            return 99;
        return body();
    });
}

} // namespace testfs
