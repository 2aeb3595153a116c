/*
 * Exercises the general file helpers on the real file system. Each test makes a ScratchDir, pins
 * the umask and HOME with guards that restore them when they leave scope, calls one Morv_Config_*
 * function, and checks modes, contents or inode numbers through testfs. The two tests that change
 * a process-wide limit or the user run the call in a child through inChild or asNobody.
 */
#include "general.h"
#include "testfs.h"

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <vector>

using testfs::ScratchDir;

namespace {

// Fixes the umask for the duration of a test and restores it.
class UmaskGuard
{
public:
    // umask returns the previous mask, so one call both installs mask and keeps the old value for
    // the destructor.
    explicit UmaskGuard(mode_t mask) : m_old(umask(mask)) {}
    ~UmaskGuard() { umask(m_old); }

private:
    mode_t m_old;
};

// Sets or unsets HOME for one test.
class HomeGuard
{
public:
    explicit HomeGuard(const char* value)
    {
        const char* old = getenv("HOME");
        // m_had tells an unset HOME from an empty one, so the destructor unsets it again instead
        // of setting it to an empty string.
        m_had = old != nullptr;
        if (old)
            m_old = old;
        if (value)
            setenv("HOME", value, 1);
        else
            unsetenv("HOME");
    }
    ~HomeGuard()
    {
        if (m_had)
            setenv("HOME", m_old.c_str(), 1);
        else
            unsetenv("HOME");
    }

private:
    bool m_had = false;
    std::string m_old;
};

} // namespace

TEST(GeneralMkdir, CreatesMissingParentsWithDefaultAndLastWithGivenMode)
{
    // Under umask 022 the parents are expected at 0755, while the last folder gets exactly the
    // given mode, even 0777, so that mode is not filtered by the umask. HOME points elsewhere, so
    // the scratch folder lies outside it and the home rule tested below does not apply.
    UmaskGuard mask(022);
    ScratchDir dir;
    HomeGuard home("/nonexistent-home");
    struct Case
    {
        std::string rel;
        int mode;
        mode_t parentMode;
        mode_t lastMode;
    };
    // The mode is octal digits written as a decimal int: 777 stands for 0777 and 700 for 0700,
    // while 0 gives the default 0755. The first two names hold quotes, semicolons and $(...) and
    // must become literal folder names.
    const std::vector<Case> cases = {
        {"a b/c 'q\";rm -rf x", 777, 0755, 0777},
        {"p;q/$(touch pwned)", 0, 0755, 0755},
        {"x/y", 700, 0755, 0700},
        {"r/s", 750, 0755, 0750},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        std::string full = dir / c.rel;
        ASSERT_EQ(0, general::Morv_Config_Mkdir(full.c_str(), c.mode));
        // The parent is everything before the last slash, for x/y the scratch folder's x.
        std::string parent = full.substr(0, full.rfind('/'));
        EXPECT_EQ(c.parentMode, testfs::modeOf(parent));
        EXPECT_EQ(c.lastMode, testfs::modeOf(full));
    }
    // No shell ran: the command texts in the names did nothing.
    EXPECT_FALSE(testfs::exists(dir / "pwned"));
    EXPECT_FALSE(testfs::exists(dir / "x/pwned"));
}

TEST(GeneralMkdir, ParentsCreatedUnderStrictUmaskStillUsableByOwner)
{
    // 0377 masks every bit except the owner's read bit. The test expects 0700 on both levels, so
    // the folders come out usable by their owner despite the umask.
    UmaskGuard mask(0377);
    ScratchDir dir;
    std::string full = dir / "p/q";
    ASSERT_EQ(0, general::Morv_Config_Mkdir(full.c_str(), 0));
    EXPECT_EQ(0700, testfs::modeOf(dir / "p"));
    EXPECT_EQ(0700, testfs::modeOf(full));
}

TEST(GeneralMkdir, ExistingFolderKeepsItsMode)
{
    ScratchDir dir;
    std::string full = dir / "kept";
    ASSERT_EQ(0, mkdir(full.c_str(), 0700));
    // chmod after mkdir gives a mode no umask would produce, so any change made by
    // Morv_Config_Mkdir would show.
    chmod(full.c_str(), 0751);
    EXPECT_EQ(0, general::Morv_Config_Mkdir(full.c_str(), 777));
    EXPECT_EQ(0751, testfs::modeOf(full));
    // A trailing slash names the same folder and must neither fail nor change its mode.
    EXPECT_EQ(0, general::Morv_Config_Mkdir((full + "/").c_str(), 0));
    EXPECT_EQ(0751, testfs::modeOf(full));
}

TEST(GeneralMkdir, NoWorldWritableFolderInsideHome)
{
    // With umask 0 nothing is masked, yet 777 inside HOME is expected to come out as 0775, and the
    // parent made on the way must lack the others' write bit.
    UmaskGuard mask(0);
    ScratchDir dir;
    HomeGuard home(dir.path().c_str());
    std::string inside = dir / "docs/out";
    ASSERT_EQ(0, general::Morv_Config_Mkdir(inside.c_str(), 777));
    EXPECT_EQ(0775, testfs::modeOf(inside));
    EXPECT_EQ(0, testfs::modeOf(dir / "docs") & 0002);
}

TEST(GeneralMkdir, Failures)
{
    ScratchDir dir;
    ASSERT_TRUE(testfs::writeFile(dir / "file", "x"));
    // An existing plain file, a path through a file, null and an empty string each answer -1.
    EXPECT_EQ(-1, general::Morv_Config_Mkdir((dir / "file").c_str(), 777));
    EXPECT_EQ(-1, general::Morv_Config_Mkdir((dir / "file/sub").c_str(), 777));
    EXPECT_EQ(-1, general::Morv_Config_Mkdir(nullptr, 777));
    EXPECT_EQ(-1, general::Morv_Config_Mkdir("", 777));
    // 8 and 9 are not octal digits: nothing is made.
    EXPECT_EQ(-1, general::Morv_Config_Mkdir((dir / "bad").c_str(), 789));
    EXPECT_FALSE(testfs::exists(dir / "bad"));
}

TEST(GeneralTempPath, MakesSettingsFolderPrivateAndAnswersLength)
{
    // Umask 0 would leave a new folder open to all, so the expected 0700 shows that the settings
    // folder's mode is set explicitly.
    UmaskGuard mask(0);
    ScratchDir dir;
    std::string home = dir / "u";
    ASSERT_EQ(0, mkdir(home.c_str(), 0755));
    HomeGuard guard(home.c_str());
    char buf[4096];
    std::string expected = home + "/.config/solvane/plimo-base/";
    // The answer is the path's length plus its terminating NUL.
    ASSERT_EQ((int)expected.size() + 1, general::Morv_Config_GetTempPath(sizeof(buf), buf));
    EXPECT_EQ(expected, buf);
    EXPECT_EQ(0700, testfs::modeOf(expected));

    // An existing folder keeps its mode.
    chmod(expected.c_str(), 0750);
    ASSERT_EQ((int)expected.size() + 1, general::Morv_Config_GetTempPath(sizeof(buf), buf));
    EXPECT_EQ(0750, testfs::modeOf(expected));

    // A short buffer receives the cut text.
    char small[11];
    // With 11 bytes the answer is 11, and the buffer holds the first 10 characters and a NUL.
    EXPECT_EQ(11, general::Morv_Config_GetTempPath(sizeof(small), small));
    EXPECT_EQ(expected.substr(0, 10), small);
}

TEST(GeneralTempPath, Failures)
{
    // buf keeps this text only if no failing call writes into it; this is checked after all three
    // cases.
    char buf[64] = "untouched";
    {
        HomeGuard guard(nullptr);
        EXPECT_EQ(-1, general::Morv_Config_GetTempPath(sizeof(buf), buf));
    }
    {
        // A short buffer gets cut text rather than -1, so the -1 here comes from HOME itself: 5 +
        // 4080 bytes before the settings suffix is added.
        std::string longHome = "/tmp/" + std::string(4080, 'h');
        HomeGuard guard(longHome.c_str());
        EXPECT_EQ(-1, general::Morv_Config_GetTempPath(sizeof(buf), buf));
    }
    {
        ScratchDir dir;
        ASSERT_TRUE(testfs::writeFile(dir / "plain", "x"));
        // HOME naming a plain file leaves no folder in which to create the settings path.
        HomeGuard guard((dir / "plain").c_str());
        EXPECT_EQ(-1, general::Morv_Config_GetTempPath(sizeof(buf), buf));
    }
    EXPECT_STREQ("untouched", buf);
}

TEST(GeneralRmfileSafe, OverwritesInPlaceTwiceThenUnlinks)
{
    ScratchDir dir;
    std::string path = dir / "secret.bin";
    ASSERT_TRUE(testfs::writeFile(path, std::string(2500, 'S')));
    // A second name for the same inode shows what was written into it.
    std::string witness = dir / "witness";
    // link gives the witness the same inode, which stays readable after the original name is
    // unlinked.
    ASSERT_EQ(0, link(path.c_str(), witness.c_str()));
    struct stat before;
    ASSERT_EQ(0, stat(path.c_str(), &before));

    EXPECT_EQ(0, general::Morv_Config_Rmfile_Safe(path.c_str()));
    EXPECT_FALSE(testfs::exists(path));
    struct stat after;
    ASSERT_EQ(0, stat(witness.c_str(), &after));
    // Equal inode numbers show the file was overwritten in place rather than replaced by a new
    // file; the 0x01 bytes are the last pass.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(std::string(2500, '\x01'), testfs::readFile(witness));
}

TEST(GeneralRmfileSafe, RefusesAndLeavesEverythingAsItWas)
{
    ScratchDir dir;
    ASSERT_TRUE(testfs::writeFile(dir / "target", "keep me"));
    ASSERT_TRUE(testfs::writeFile(dir / "empty", ""));
    ASSERT_TRUE(testfs::writeFile(dir / "readonly", "keep me"));
    chmod((dir / "readonly").c_str(), 0466); // group and others may write, the owner not
    ASSERT_EQ(0, symlink((dir / "target").c_str(), (dir / "link").c_str()));
    ASSERT_EQ(0, symlink((dir / "nothing").c_str(), (dir / "dangling").c_str()));
    ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0600));
    ASSERT_EQ(0, mkdir((dir / "folder").c_str(), 0700));

    // Each name is one kind of input the function must refuse: missing, empty, not writable by its
    // owner, a symlink to a file, a dangling symlink, a FIFO and a folder.
    for (const char* name : {"missing", "empty", "readonly", "link", "dangling", "fifo", "folder"}) {
        SCOPED_TRACE(name);
        bool existed = testfs::exists(dir / name);
        EXPECT_EQ(-1, general::Morv_Config_Rmfile_Safe((dir / name).c_str()));
        EXPECT_EQ(existed, testfs::exists(dir / name));
    }
    EXPECT_EQ(-1, general::Morv_Config_Rmfile_Safe(nullptr));
    // The symlink's target and the read-only file keep their contents, so the refusal comes before
    // any write.
    EXPECT_EQ("keep me", testfs::readFile(dir / "target"));
    EXPECT_EQ("keep me", testfs::readFile(dir / "readonly"));
}

TEST(GeneralRmfileSafe, FailedUnlinkAnswersMinusOne)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to switch to an unprivileged user";
    ScratchDir dir;
    // The file belongs to nobody, but its folder does not let nobody unlink it.
    std::string path = dir / "pinned";
    ASSERT_TRUE(testfs::writeFile(path, std::string(100, 'p')));
    ASSERT_EQ(0, chown(path.c_str(), testfs::kNobody, testfs::kNobody));
    // asNobody runs the call as that user and hands back its answer; the file must still exist
    // afterwards.
    int rc = testfs::asNobody([&] { return general::Morv_Config_Rmfile_Safe(path.c_str()); });
    EXPECT_EQ(-1, rc);
    EXPECT_TRUE(testfs::exists(path));
}

TEST(GeneralRmfileSafe, WriteWithoutProgressEndsWithMinusOne)
{
    ScratchDir dir;
    std::string path = dir / "big";
    ASSERT_TRUE(testfs::writeFile(path, std::string(2500, 'B')));
    int rc = testfs::inChild([&] {
        // Ignoring SIGXFSZ makes writes past the 1000-byte limit fail with an error instead of
        // killing the child, so the 2500-byte overwrite stops making progress. The limit stays
        // inside the child process.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {1000, 1000};
        setrlimit(RLIMIT_FSIZE, &lim);
        return general::Morv_Config_Rmfile_Safe(path.c_str());
    });
    EXPECT_EQ(-1, rc);
    EXPECT_TRUE(testfs::exists(path));
}

TEST(GeneralQueries, ExistenceAndPermissionClasses)
{
    ScratchDir dir;
    std::string file = dir / "f";
    ASSERT_TRUE(testfs::writeFile(file, "x"));
    EXPECT_EQ(-1, general::Morv_Config_Is_Exit_File(nullptr));
    // A folder counts as existing for Is_Exit_File, and Is_Exit_Dir answers -1 for a plain file.
    EXPECT_EQ(0, general::Morv_Config_Is_Exit_File(dir.path().c_str()));
    EXPECT_EQ(0, general::Morv_Config_Is_Exit_File(file.c_str()));
    EXPECT_EQ(-1, general::Morv_Config_Is_Exit_File((dir / "no").c_str()));
    EXPECT_EQ(0, general::Morv_Config_Is_Exit_Dir(dir.path().c_str()));
    EXPECT_EQ(-1, general::Morv_Config_Is_Exit_Dir(file.c_str()));
    EXPECT_EQ(-1, general::Morv_Config_Is_Exit_Dir(nullptr));

    // Only the caller's own class counts: owner bits for the owner.
    struct Case
    {
        mode_t mode;
        int writable;
        int readable;
    };
    // Example: 0266 lets the owner write but not read, so Writable answers 0 and Readable -1 even
    // though group and others may read. 0077 gives the owner nothing, so both answer -1.
    for (const Case& c : {Case{0600, 0, 0}, Case{0400, -1, 0}, Case{0266, 0, -1}, Case{0077, -1, -1}}) {
        SCOPED_TRACE(c.mode);
        chmod(file.c_str(), c.mode);
        EXPECT_EQ(c.writable, general::Morv_Config_Writable(file.c_str()));
        EXPECT_EQ(c.readable, general::Morv_Config_Readable(file.c_str()));
    }
    EXPECT_EQ(-1, general::Morv_Config_Writable((dir / "no").c_str()));

    // Copy only checks its arguments; nothing appears at the destination.
    EXPECT_EQ(0, general::Morv_Config_Copy_File(file.c_str(), (dir / "copy").c_str()));
    EXPECT_FALSE(testfs::exists(dir / "copy"));
    EXPECT_EQ(-1, general::Morv_Config_Copy_File((dir / "no").c_str(), (dir / "copy").c_str()));
    EXPECT_EQ(-1, general::Morv_Config_Copy_File(file.c_str(), nullptr));

    // Removing again answers -1 because the file is gone, and Rmfile answers the same for the
    // missing file.
    EXPECT_EQ(0, general::Morv_Config_Remove_File(file.c_str()));
    EXPECT_EQ(-1, general::Morv_Config_Remove_File(file.c_str()));
    EXPECT_EQ(-1, general::Morv_Config_Rmfile(file.c_str()));
}
