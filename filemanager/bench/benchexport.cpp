/*
 * Runs and times document exports for the benchmarks. Export and WriteFloor do the work inside the
 * calling process. RunQuietly spawns a command with its output sent to /dev/null and a pipe on
 * descriptor 3. RunChild spawns this program again, so that ChildMain in the child does one Export
 * or WriteFloor and sends back its own time and peak memory through ReportSeconds. The parent
 * parses that report and falls back to wall time for commands that send none.
 */
#include "benchexport.h"

#include "morvfilemanager.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace benchexport {

namespace {

// The child reports its seconds on this descriptor; its standard output
// carries the library's debug lines and is discarded.
const int kReportFd = 3;

} // namespace

// Seconds since the steady clock's own epoch; only the difference between two calls means
// anything.
double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int Export(const std::vector<std::string>& files, const std::string& out)
{
    MorvFileManager manager;
    for (const std::string& file : files)
        if (manager.AddImageFiletoMultiFile(file.c_str()) != 0)
            return -1;
    manager.MorvFile_SetResolution(200, 200);
    manager.MorvFile_SetCompression(90);
    // A nonzero answer is passed through as is; a zero answer becomes -1 when out does not exist
    // afterwards.
    const int result = manager.CombineMultiFile(out.c_str());
    // A document that was not written is a failure whatever the answer.
    return result != 0 ? result : access(out.c_str(), F_OK) == 0 ? 0 : -1;
}

bool WriteFloor(const std::vector<std::string>& files, const std::string& out)
{
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // One 1 MiB buffer is reused for every file. A short write clears ok and ends that file's copy
    // loop, and a failed open stops the whole loop.
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    for (const std::string& file : files) {
        const int in = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            ok = false;
            break;
        }
        ssize_t n;
        while (ok && (n = read(in, buffer.data(), buffer.size())) > 0)
            ok = write(fd, buffer.data(), (size_t)n) == n;
        close(in);
    }
    // fsync is called before ok is tested, so the document is still flushed and closed after a
    // failure.
    ok = fsync(fd) == 0 && ok;
    return close(fd) == 0 && ok;
}

ChildRun RunQuietly(const std::vector<std::string>& args)
{
    // If the pipe or the spawn fails, ok stays false and all times stay 0.
    ChildRun run;
    int report[2];
    if (pipe(report) != 0)
        return run;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and error go to /dev/null, and the pipe's write end becomes descriptor 3 in
    // the child, where ReportSeconds writes.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, report[1], kReportFd);
    // Timing starts before the spawn, so wallSeconds includes the child's start-up and the reading
    // of its report.
    const double start = WallSeconds();
    pid_t pid;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end so that read sees end of file once the child exits; otherwise
    // the read loop would not end.
    close(report[1]);
    if (rc == 0) {
        // The buffer is zero-filled and at most 63 bytes are read into it, so text stays
        // NUL-terminated for sscanf.
        char text[64] = {};
        size_t got = 0;
        ssize_t n;
        while (got < sizeof text - 1 && (n = read(report[0], text + got, sizeof text - 1 - got)) > 0)
            got += (size_t)n;
        int status = 0;
        if (waitpid(pid, &status, 0) == pid) {
            run.wallSeconds = WallSeconds() - start;
            run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            double seconds = 0;
            long peakKb = 0;
            // Example: a report of "1.234567890 51200" gives seconds 1.23456789 and peakMb 50. A
            // command that writes nothing fails the parse, so seconds falls back to the wall time
            // and peakMb stays 0.
            const bool reported = sscanf(text, "%lf %ld", &seconds, &peakKb) == 2;
            run.seconds = reported ? seconds : run.wallSeconds;
            run.peakMb = peakKb / 1024.0;
        }
    }
    close(report[0]);
    return run;
}

ChildRun RunChild(const std::string& self, const char* mode, const std::string& out,
                  const std::vector<std::string>& files)
{
    std::vector<std::string> args = {self, mode, out};
    args.insert(args.end(), files.begin(), files.end());
    return RunQuietly(args);
}

int ChildMain(int argc, char** argv)
{
    // -1 means this argv is not a child's: it has fewer than three arguments, or a mode other than
    // --floor and --export.
    if (argc < 3)
        return -1;
    const bool floor = strcmp(argv[1], "--floor") == 0;
    if (!floor && strcmp(argv[1], "--export") != 0)
        return -1;
    const std::vector<std::string> files(argv + 3, argv + argc);
    const double start = WallSeconds();
    const bool ok = floor ? WriteFloor(files, argv[2]) : Export(files, argv[2]) == 0;
    // The report is sent before ok is tested, so the parent gets times even from a failed run. The
    // exit status is 0 only when both the report and the work succeed.
    return ReportSeconds(WallSeconds() - start) && ok ? 0 : 1;
}

namespace {

// This process's peak resident memory since its exec, in kB. getrusage would
// also count the parent's memory, which a spawned child shares until exec.
long PeakKb()
{
    FILE* status = fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long kb = 0;
    while (fgets(line, sizeof line, status))
        if (sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            break;
    fclose(status);
    return kb;
}

} // namespace

bool ReportSeconds(double seconds)
{
    char text[64];
    // The format matches the "%lf %ld" that RunQuietly parses.
    const int n = snprintf(text, sizeof text, "%.9f %ld", seconds, PeakKb());
    return write(kReportFd, text, (size_t)n) == n;
}

double FileMb(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size / (1024.0 * 1024.0) : 0;
}

} // namespace benchexport
