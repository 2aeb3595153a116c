// The launcher: a child started under it finds the camera through libudev,
// streams from its node, and sees it leave and come back on request.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

// The test's environment, copied and filtered in start() for the child.
extern char** environ;

namespace {

// The child's stdout, read line by line with a deadline.
class LineReader
{
public:
    // Does not own fd; the fixture closes it.
    explicit LineReader(int fd) : fd_(fd) {}
    // Hands out one line without its newline, using already buffered bytes before reading more; a
    // partial line stays in buf_ for the next call. Returns false on timeout, end of file or a
    // read error.
    bool next(std::string& line, int timeoutMs)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            size_t nl = buf_.find('\n');
            if (nl != std::string::npos) {
                line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return true;
            }
            // The time left is worked out again on every pass, so several short reads share one
            // deadline.
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                               deadline - std::chrono::steady_clock::now())
                               .count());
            if (left <= 0)
                return false;
            pollfd p{fd_, POLLIN, 0};
            // A poll timeout or error just loops back; the deadline check above is what ends the
            // wait.
            if (poll(&p, 1, left) <= 0)
                continue;
            char chunk[512];
            ssize_t n = read(fd_, chunk, sizeof chunk);
            // A read of 0 means the child closed its stdout.
            if (n <= 0)
                return false;
            buf_.append(chunk, size_t(n));
        }
    }
    // Skips lines until one starts with prefix.
    bool waitFor(const std::string& prefix, std::string& line, int timeoutMs = 10000)
    {
        // Each next call gets the whole timeoutMs again, so the total wait can run longer while
        // other lines keep arriving.
        while (next(line, timeoutMs))
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

private:
    int fd_;
    std::string buf_;
};

// Gives each test its own temporary directory for the control FIFO and spawns the launcher with
// pipes on the child's stdin and stdout.
class LauncherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/simcam-launcher-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        // This path goes to the launcher with --control; the test expects the launcher to make the
        // FIFO there and remove it when it exits.
        fifo_ = dir_ + "/control";
    }
    void TearDown() override
    {
        // Closing the write end gives the probe end of file on its stdin.
        if (toChild_ >= 0)
            close(toChild_);
        if (fromChild_ >= 0)
            close(fromChild_);
        if (pid_ > 0) {
            int status = 0;
            // The probe ends when its stdin closes; the host follows it.
            for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
                usleep(50000);
            // Still running after up to 100 waits of 50 ms, about 5 s: SIGKILL and a blocking
            // waitpid reap it.
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
        // Failures are ignored here, since the launcher may already have removed the FIFO.
        unlink(fifo_.c_str());
        rmdir(dir_.c_str());
    }

    void start(const std::vector<std::string>& options)
    {
        int in[2], out[2];
        // O_CLOEXEC keeps the test's pipe ends out of the child; the dup2 copies made at
        // descriptors 0 and 1 do not carry the flag, so the child keeps those.
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        // The launcher gets the FIFO path, the caller's options, then "--" and the probe it starts
        // as its child.
        std::vector<std::string> args = {SIMCAM_LAUNCHER, "--control", fifo_};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("--");
        args.push_back(SIMCAM_UDEV_PROBE);
        std::vector<char*> argv;
        // &a[0] gives the writable char* argv needs, pointing into strings that outlive the spawn.
        for (auto& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        // The launcher sets its own preloads; it must not run under this test's.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (strncmp(*e, "LD_PRELOAD=", 11) != 0 && strncmp(*e, "SIMCAM_", 7) != 0)
                env.push_back(*e);
        // A sanitized probe needs its runtime first in its preloads.
        if (*SIMCAM_SANITIZER_RUNTIME)
            env.push_back(std::string("SIMCAM_EXTRA_PRELOAD=") + SIMCAM_SANITIZER_RUNTIME);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        // argv[0] is used as a path, not looked up in PATH.
        ASSERT_EQ(posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        // With the child's ends closed here, fromChild_ reads end of file once the child side
        // closes its stdout.
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }

    void send(const std::string& line)
    {
        // Opening the FIFO for writing blocks until the launcher has it open for reading; each
        // line is one write ending in a newline.
        int fd = open(fifo_.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << strerror(errno);
        std::string l = line + "\n";
        ASSERT_EQ(write(fd, l.data(), l.size()), ssize_t(l.size()));
        close(fd);
    }

    std::string dir_, fifo_;
    pid_t pid_ = -1;
    int toChild_ = -1, fromChild_ = -1;
};

TEST_F(LauncherTest, ChildSeesCameraThroughUdevAndFollowsUnplugAndPlug)
{
    // The camera is given as vendor:product:model.
    start({"--camera", "3a5c:0c31:Velmora DocCam X5"});
    LineReader child(fromChild_);
    std::string line;
    // A UVC camera has a capture node and a metadata node; only the first is "video-index0".
    std::set<std::string> devices;
    // Device lines are gathered until the first other line, which must be the querycap line; a set
    // is used because the order of device lines is not fixed.
    while (child.next(line, 10000) && line.rfind("device ", 0) == 0)
        devices.insert(line);
    EXPECT_EQ(devices, (std::set<std::string>{
                           "device /dev/video0 vid=3a5c pid=0c31 model=Velmora_DocCam_X5 index0=1",
                           "device /dev/video1 vid=3a5c pid=0c31 model=Velmora_DocCam_X5 index0=0",
                       }));
    EXPECT_EQ(line, "querycap card=Velmora DocCam X5");
    ASSERT_TRUE(child.waitFor("ready", line));

    // Two rounds show that a camera can be unplugged and plugged again more than once.
    for (int round = 0; round < 2; ++round) {
        send("unplug");
        ASSERT_TRUE(child.waitFor("event remove /dev/video0", line));
        EXPECT_EQ(line, "event remove /dev/video0 vid=3a5c");
        ASSERT_TRUE(child.waitFor("after-remove", line));
        // After the removal, querycap on the descriptor opened before it fails with ENODEV.
        EXPECT_EQ(line, "after-remove querycap errno=" + std::to_string(ENODEV));

        send("plug");
        ASSERT_TRUE(child.waitFor("event add /dev/video0", line));
        ASSERT_TRUE(child.waitFor("reopen", line));
        EXPECT_EQ(line, "reopen ok");
    }
}

TEST_F(LauncherTest, CameraCanArriveAfterTheStart)
{
    // The camera starts absent, and --one-node gives it only /dev/video0.
    start({"--unplugged", "--one-node", "--camera", "3a5c:0c32"});
    LineReader child(fromChild_);
    std::string line;
    ASSERT_TRUE(child.waitFor("open ", line));
    // The probe's first open finds no node and reports ENOENT.
    EXPECT_EQ(line, "open errno=" + std::to_string(ENOENT));
    ASSERT_TRUE(child.waitFor("ready", line));
    send("plug");
    ASSERT_TRUE(child.waitFor("event ", line));
    EXPECT_EQ(line, "event add /dev/video0 vid=3a5c");
    ASSERT_TRUE(child.waitFor("reopen", line));
    EXPECT_EQ(line, "reopen ok");
    // Lines that are not launcher commands reach the simulated device.
    send("openfail EBUSY");
    send("unplug");
    ASSERT_TRUE(child.waitFor("after-remove", line));
    send("plug");
    ASSERT_TRUE(child.waitFor("reopen", line));
    // The openfail EBUSY sent earlier still holds after the unplug and plug, so the reopen fails.
    EXPECT_EQ(line, "reopen failed");

    // The launcher ends with the command and gives back its status.
    const char quit[] = "exit 7\n";
    // The exit command goes in on the child's stdin, not through the FIFO.
    ASSERT_EQ(write(toChild_, quit, sizeof quit - 1), ssize_t(sizeof quit - 1));
    int status = 0;
    ASSERT_EQ(waitpid(pid_, &status, 0), pid_);
    // Cleared so that TearDown neither waits for nor kills a process already reaped.
    pid_ = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    struct stat st;
    EXPECT_NE(stat(fifo_.c_str(), &st), 0) << "the FIFO it made is gone";
}

} // namespace
