/*
 * Tests the file list of CFileServer. Units are kept newest first, ordered by file number compared
 * unsigned and then by sub-number. PushFile numbers each new name one above the head, and the
 * DeleteFile overloads remove units by range, by sub-numbers, by numbers or by names. Further
 * cases cover lookups by number or by path text, the temporary path, clearing with or without
 * deleting files on disk, snapshots printed to standard output, and safe deletion.
 */
#include "cfileserver.h"
#include "fileresultcode.h"
#include "testfs.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using testfs::ScratchDir;

namespace {

using Key = std::pair<int, int>;

// Head-to-tail (number, sub-number) pairs, so that a whole order can be checked in one
// expectation.
std::vector<Key> Keys(const CFileServer& server)
{
    std::vector<Key> keys;
    for (const _tagFile_Unit& unit : server.Files())
        keys.emplace_back(unit.fileNo, unit.subFileNo);
    return keys;
}

std::vector<std::string> Names(const CFileServer& server)
{
    std::vector<std::string> names;
    for (const _tagFile_Unit& unit : server.Files())
        names.push_back(unit.fileName);
    return names;
}

// A server holding units numbered as given (sub-number 0), named "f<no>".
void Fill(CFileServer& server, std::initializer_list<int> numbers)
{
    // Units are added in the order given; the list sorts them itself.
    for (int no : numbers)
        server.AddFile("f" + std::to_string(no), no, 0, 0);
}

} // namespace

TEST(FileList, PushNumbersOnFromTheHead)
{
    CFileServer server;
    // The first push onto an empty list gets number 1, sub-number 0 and origin -1.
    EXPECT_EQ(0, server.PushFile("a"));
    ASSERT_EQ(1u, server.Files().size());
    EXPECT_EQ(1, server.Files().front().fileNo);
    EXPECT_EQ(0, server.Files().front().subFileNo);
    EXPECT_EQ(-1, server.Files().front().originFileNo);
    EXPECT_EQ(0, server.PushFile("b"));
    // The vector overload pushes in order, so "d", pushed last, gets 4 and heads the list.
    EXPECT_EQ(0, server.PushFile(std::vector<std::string>{"c", "d"}));
    EXPECT_EQ((std::vector<Key>{{4, 0}, {3, 0}, {2, 0}, {1, 0}}), Keys(server));
    EXPECT_EQ((std::vector<std::string>{"d", "c", "b", "a"}), Names(server));
    EXPECT_EQ(4, server.Count());
}

TEST(FileList, PushPastTheLargestNumberIsRefused)
{
    CFileServer server;
    // Once stored, -1 is 0xFFFFFFFF and no number lies above it, so the push is refused and the
    // count stays at 1.
    server.AddFile("top", -1, 0, 0); // 0xFFFFFFFF: the largest number
    EXPECT_EQ(MORVFILE_ERR_ARGUMENT, server.PushFile("next"));
    EXPECT_EQ(1, server.Count());
    CFileServer other;
    other.AddFile("max", INT32_MAX, 0, 0);
    // INT32_MAX + 1 wraps to INT32_MIN, whose unsigned value 0x80000000 lies above 0x7FFFFFFF.
    EXPECT_EQ(0, other.PushFile("next"));
    EXPECT_EQ(INT32_MIN, other.Files().front().fileNo); // still the newest, compared unsigned
}

TEST(FileList, OrderedInsertAndDuplicates)
{
    CFileServer server;
    Fill(server, {1, 2, 3});
    // A clashing key is reported as MORVFILE_ERR_DUPLICATE, yet the unit is still added: {2, 0}
    // then appears twice below.
    EXPECT_EQ(MORVFILE_ERR_DUPLICATE, server.AddFile("dup", 2, 0, 9));
    EXPECT_EQ(0, server.AddFile("between", 2, 5, 0));
    EXPECT_EQ(0, server.AddFile("negative", -1, 0, 0));
    // -1 heads the list as the largest unsigned number, and within number 2 the sub-number 5 comes
    // before 0.
    EXPECT_EQ((std::vector<Key>{{-1, 0}, {3, 0}, {2, 5}, {2, 0}, {2, 0}, {1, 0}}), Keys(server));
    std::vector<std::string> names = Names(server);
    EXPECT_EQ("dup", names[3]); // the later of two equal keys is nearer the head
    EXPECT_EQ("f2", names[4]);

    CFileServer batch;
    // The batch reports the clash of {5, 1} but keeps all three units.
    EXPECT_EQ(MORVFILE_ERR_DUPLICATE,
              batch.AddFile(std::vector<_tagFile_Unit>{{"x", 5, 1, 0}, {"y", 5, 0, 0}, {"z", 5, 1, 0}}));
    EXPECT_EQ((std::vector<Key>{{5, 1}, {5, 1}, {5, 0}}), Keys(batch));
    // A later batch with a new key succeeds.
    EXPECT_EQ(0, batch.AddFile(std::vector<_tagFile_Unit>{{"w", 6, 0, 0}}));
}

TEST(FileList, RangeRemoval)
{
    struct Case
    {
        const char* name;
        std::initializer_list<int> units;
        int begin;
        int count;
        int result;
        std::vector<int> left;
    };
    // DeleteFile(begin, count) removes numbers begin to begin + count - 1: begin 3 and count 4
    // take 3 to 6 and leave 2 and 1. A begin or count of 0 is refused, and a range whose end
    // passes INT32_MAX still reaches 3.
    const Case cases[] = {
        {"upper part", {1, 2, 3, 4, 5}, 3, 4, 0, {2, 1}},
        {"everything", {2, 3, 4, 5}, 1, 10, 0, {}},
        {"above the head", {1, 2, 3, 4, 5}, 9, 1, 0, {5, 4, 3, 2, 1}},
        {"with gaps", {1, 3, 5}, 2, 3, 0, {5, 1}},
        {"begin 0", {1, 2}, 0, 1, MORVFILE_ERR_ARGUMENT, {2, 1}},
        {"count 0", {1, 2}, 1, 0, MORVFILE_ERR_ARGUMENT, {2, 1}},
        {"empty list", {}, 1, 1, 0, {}},
        {"range end past INT_MAX", {1, 2, 3}, 2, INT32_MAX, 0, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFileServer server;
        Fill(server, c.units);
        EXPECT_EQ(c.result, server.DeleteFile(c.begin, c.count));
        std::vector<int> left;
        for (const _tagFile_Unit& unit : server.Files())
            left.push_back(unit.fileNo);
        EXPECT_EQ(c.left, left);
    }
}

TEST(FileList, RemovalBySubNumbersNumbersAndNames)
{
    CFileServer server;
    server.AddFile("a", 2, 0, 0);
    server.AddFile("b", 2, 1, 0);
    server.AddFile("c", 3, 0, 0);
    server.AddFile("a", 1, 0, 0);
    // Only the listed sub-numbers of number 2 go: {2, 1} is removed, {2, 0} stays.
    EXPECT_EQ(0, server.DeleteFile(2, std::vector<int>{1}));
    EXPECT_EQ((std::vector<Key>{{3, 0}, {2, 0}, {1, 0}}), Keys(server));
    // A number above the head, or absent, removes nothing and still returns 0.
    EXPECT_EQ(0, server.DeleteFile(9, std::vector<int>{0})); // above the head: nothing
    EXPECT_EQ(3, server.Count());
    EXPECT_EQ(MORVFILE_ERR_ARGUMENT, server.DeleteFile(0, std::vector<int>{0}));
    EXPECT_EQ(MORVFILE_ERR_ARGUMENT, server.DeleteFile(2, std::vector<int>{}));
    // Numbers that are not in the list, such as 7, are ignored.
    EXPECT_EQ(0, server.DeleteFile(std::vector<int>{3, 7}));
    EXPECT_EQ((std::vector<Key>{{2, 0}, {1, 0}}), Keys(server));
    EXPECT_EQ(MORVFILE_ERR_ARGUMENT, server.DeleteFile(std::vector<int>{}));
    // Removing by name takes every unit with that name, whatever its number.
    EXPECT_EQ(0, server.DeleteFile(std::string("a"))); // both units named "a"
    EXPECT_EQ(0, server.Count());
    EXPECT_EQ(MORVFILE_ERR_ARGUMENT, server.DeleteFile(std::string()));
    EXPECT_EQ(MORVFILE_ERR_ARGUMENT, server.DeleteFile(std::vector<std::string>{}));
    server.PushFile(std::vector<std::string>{"x", "y", "z"});
    // Names that are absent from the list are ignored; only "y" is left.
    EXPECT_EQ(0, server.DeleteFile(std::vector<std::string>{"x", "z", "nothing"}));
    EXPECT_EQ((std::vector<std::string>{"y"}), Names(server));
}

TEST(FileList, QueriesAndTempPath)
{
    ScratchDir dir;
    ASSERT_TRUE(testfs::writeFile(dir / "on-disk", "x"));
    CFileServer server;
    server.AddFile(dir / "listed", 4, 2, 0);
    // The number lookup needs both the number and the sub-number to match.
    EXPECT_EQ(1, server.IsExist(_tagFile_No{4, 2}));
    EXPECT_EQ(0, server.IsExist(_tagFile_No{4, 0}));
    // With 1 the lookup checks the disk, with 0 the list's text: "on-disk" is found only on disk,
    // and "listed" only in the list.
    EXPECT_EQ(1, server.IsExist(dir / "on-disk", 1));
    EXPECT_EQ(0, server.IsExist(dir / "on-disk", 0));
    EXPECT_EQ(1, server.IsExist(dir / "listed", 0));
    EXPECT_EQ(0, server.IsExist(dir / "listed", 1));
    EXPECT_EQ(0, server.IsExist(dir.path() + "//listed", 0)); // exact text only
    // An empty root returns 0 and the default path; a given root returns 1 and becomes root +
    // "/MorvFile/".
    EXPECT_EQ(0, server.InitTempPath(""));
    EXPECT_EQ("/tmp/.MORV/Solvane/MorvFile/", server.TempPath());
    EXPECT_EQ(1, server.InitTempPath("/data"));
    EXPECT_EQ("/data/MorvFile/", server.TempPath());
}

TEST(FileList, ClearFilesDeletesOnlyWhenAsked)
{
    ScratchDir dir;
    CFileServer server;
    for (const char* name : {"one", "two"}) {
        ASSERT_TRUE(testfs::writeFile(dir / name, "content"));
        server.PushFile(dir / name);
    }
    server.PushFile(dir / "missing");
    // Clearing without deletion only empties the list; with deletion it also removes the files,
    // and a missing file still gives 0.
    EXPECT_EQ(0, server.ClearFiles(false));
    EXPECT_EQ(0, server.Count());
    EXPECT_TRUE(testfs::exists(dir / "one"));
    server.PushFile(std::vector<std::string>{dir / "one", dir / "missing", dir / "two"});
    EXPECT_EQ(0, server.ClearFiles(true));
    EXPECT_EQ(0, server.Count());
    EXPECT_FALSE(testfs::exists(dir / "one"));
    EXPECT_FALSE(testfs::exists(dir / "two"));
}

TEST(FileList, SnapshotsAndSecureDeletion)
{
    ScratchDir dir;
    CFileServer server;
    // Two snapshots with the same number are both kept, so the printed line must be found twice.
    EXPECT_EQ(0, server.SnapshotCurrentTime(3));
    EXPECT_EQ(0, server.SnapshotCurrentTime(3));
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, server.ClearSnapshot());
    // Output that printf still holds in its buffer must be flushed before the capture is read.
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    size_t first = out.find("snapshotNo:3,current native time:");
    ASSERT_NE(std::string::npos, first);
    EXPECT_NE(std::string::npos, out.find("snapshotNo:3,current native time:", first + 1));

    ASSERT_TRUE(testfs::writeFile(dir / "s", "secret"));
    ASSERT_TRUE(testfs::writeFile(dir / "empty", ""));
    // A file with content is deleted; an empty or missing file gives MORVFILE_ERR_SAFE_DELETE, and
    // the empty file stays in place.
    EXPECT_EQ(0, server.RmFile_Safe(dir / "s"));
    EXPECT_FALSE(testfs::exists(dir / "s"));
    EXPECT_EQ(MORVFILE_ERR_SAFE_DELETE, server.RmFile_Safe(dir / "empty"));
    EXPECT_EQ(MORVFILE_ERR_SAFE_DELETE, server.RmFile_Safe(dir / "missing"));
    EXPECT_TRUE(testfs::exists(dir / "empty"));
}
