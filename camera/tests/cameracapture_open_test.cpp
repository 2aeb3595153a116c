// Open checks of CameraCapture that need no camera: paths that are missing,
// not accessible, not openable or not V4L2 devices.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "cameracapture.h"

namespace {

// Counts the entries of /proc/self/fd. This includes the descriptor the directory stream holds and
// the . and .. entries, but only the difference between two counts is used, so that fixed offset
// cancels. If /proc cannot be read, both counts are -1 and the check against before + 1 passes.
int OpenDescriptorCount()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return -1;
    }
    while (readdir(dir) != nullptr) {
        ++count;
    }
    closedir(dir);
    return count;
}

// A unique directory made by mkdtemp for one test and removed with everything in it when the
// object goes out of scope.
class ScratchDir
{
public:
    ScratchDir()
    {
        char tmpl[] = "/tmp/capture-open-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~ScratchDir()
    {
        std::string cmd = "rm -rf '" + path_ + "'";
        // The empty branch only consumes system()'s result; a failed removal does not fail the
        // test.
        if (system(cmd.c_str()) != 0) {
        }
    }
    // Creates an empty file and gives it exactly the asked mode. The chmod is needed because
    // open() applies the process umask to the mode it is given.
    std::string File(const char* name, mode_t mode) const
    {
        std::string p = path_ + "/" + name;
        int fd = open(p.c_str(), O_CREAT | O_WRONLY, mode);
        if (fd >= 0) {
            close(fd);
        }
        chmod(p.c_str(), mode);
        return p;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct OpenCase
{
    const char* name;
    // Nothing in this field ever stands for a real path.
    std::string path; // empty: a null path
    int expected;
};

TEST(CameraCaptureOpen, FailedOpensAnswerTheirCodeAndLeaveNothingOpen)
{
    ScratchDir dir;
    const OpenCase cases[] = {
        {"null path", "", -16},
        {"missing path", dir.path() + "/video9", -16},
        {"a folder cannot be opened read-write", dir.path(), -31},
        {"not a V4L2 device", "/dev/null", -34},
        {"a regular file is not a V4L2 device", dir.File("plain", 0600), -34},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        int before = OpenDescriptorCount();
        CameraCapture cap;
        // The empty path is passed as nullptr, so the first case tests a null argument and not an
        // empty string.
        EXPECT_EQ(c.expected, cap.OpenCameraCapture(c.path.empty() ? nullptr : c.path.c_str()));
        EXPECT_FALSE(cap.IsOpen());
        // A failed open leaves nothing to close, so a close answers -32 as on a never-opened
        // object.
        EXPECT_EQ(-32, cap.CloseCameraCapture());
        // The object's own wake-up descriptor is the only one it may hold.
        EXPECT_LE(OpenDescriptorCount(), before + 1);
    }
}

// Permission is checked before open(); root passes every access check, so
// the case runs in a child that has given up root.
TEST(CameraCaptureOpen, NodeNotReadableAndWritableGivesMinus19)
{
    ScratchDir dir;
    std::string readOnly = dir.File("video0", 0644);
    // The directory is made searchable by others so that the unprivileged child can reach the
    // file. The file's 0644 mode lets others read it but not write it.
    chmod(dir.path().c_str(), 0755);
    pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        // The group is dropped before the user, because once root is given up the process can no
        // longer change its group. Exit code 100 marks a failed drop, kept apart from exit code 1,
        // which means a wrong result.
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(100);
        }
        CameraCapture cap;
        int r = cap.OpenCameraCapture(readOnly.c_str());
        // The result is passed back only through the exit status, because gtest expectations in a
        // forked child do not reach the parent's report.
        _exit(r == -19 && !cap.IsOpen() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(100, WEXITSTATUS(status)) << "could not drop root";
    EXPECT_EQ(0, WEXITSTATUS(status));
}

// Every device call on a closed object answers -32 or null. The output buffer is left untouched.
TEST(CameraCaptureOpen, EveryDeviceCallOnAClosedObjectIsRefused)
{
    CameraCapture cap;
    char text[16] = "unchanged";
    EXPECT_EQ(-32, cap.CloseCameraCapture());
    EXPECT_EQ(-32, cap.StopCameraCapture());
    EXPECT_EQ(-32, cap.StartCameraCapture(nullptr));
    EXPECT_EQ(-32, cap.SetCameraResolution(0));
    EXPECT_EQ(-32, cap.GetCameraResolution());
    EXPECT_EQ(-32, cap.GetCameraFPS());
    EXPECT_EQ(-32, cap.SetCameraFPS(30));
    EXPECT_EQ(-32, cap.GetCameraVideoFormat(text, sizeof(text)));
    EXPECT_STREQ("unchanged", text);
    // Bad arguments answer -1 even on a closed object, while a good buffer on the same object gets
    // -32. The arguments are therefore judged before the open state.
    EXPECT_EQ(-1, cap.GetCameraVideoFormat(nullptr, 16));
    EXPECT_EQ(-1, cap.GetCameraVideoFormat(text, 0));
    EXPECT_EQ(nullptr, cap.GetCameraResList());
    EXPECT_EQ(nullptr, cap.EnumCameraVideoFormat());
    EXPECT_EQ(-32, cap.GetCameraExposureMold());
    EXPECT_EQ(-32, cap.GetCameraExposureLevel());
    EXPECT_EQ(-32, cap.GetCameraExposureGear());
    EXPECT_EQ(-32, cap.SetCameraExposureLevel(10));
    EXPECT_EQ(-32, cap.SetCameraExposureManual());
}

// GreaterSort puts wider sizes first, and at equal width the taller first. For example, 1280x960
// against 1280x720 ties on width, and 960 > 720 makes it greater. LessSort is expected to be the
// exact opposite, except that an equal pair is neither greater nor less.
TEST(CameraCaptureSort, WidestFirstAndEqualWidthsTallerFirst)
{
    const struct
    {
        tag_CameraWidthAndHeight a, b;
        bool greater;
    } cases[] = {
        {{1920, 1080}, {1280, 720}, true}, {{1280, 720}, {1920, 1080}, false},
        {{1280, 960}, {1280, 720}, true},  {{1280, 720}, {1280, 960}, false},
        {{1280, 720}, {1280, 720}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.greater, GreaterSort(c.a, c.b)) << c.a.width << "x" << c.a.height;
        bool equal = c.a.width == c.b.width && c.a.height == c.b.height;
        EXPECT_EQ(!c.greater && !equal, LessSort(c.a, c.b)) << c.a.width << "x" << c.a.height;
    }
}

} // namespace
