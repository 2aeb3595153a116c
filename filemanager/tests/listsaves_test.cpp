// List saves, raw buffers into the list, merging and the private temporary
// folder of the file server.
#include "cfileserver.h"
#include "fileresultcode.h"
#include "imagetestutil.h"
#include "jpegprobe.h"
#include "testfs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using testfs::ScratchDir;

namespace {

// A server whose temporary folder lies in the scratch folder.
struct Server
{
    // Sets the temporary folder's parent and a 200 by 200 resolution. The fresh server below skips
    // SetResolution, and its raw AddFile is refused with MORVFILE_ERR_SETTINGS.
    explicit Server(const ScratchDir& dir)
    {
        server.InitTempPath(dir.path());
        server.SetResolution(200, 200);
    }
    // The tests append bare names straight to this path, as in Temp() + ".zuzuzuvora-morv-", so
    // they expect it to end in a separator.
    std::string Temp() const { return server.TempPath(); }
    CFileServer server;
};

// Keeps the units' order, so comparing against an expected vector checks both the names and which
// unit came first.
std::vector<std::string> Written(const std::vector<_tagFile_Unit>& out)
{
    std::vector<std::string> names;
    for (const _tagFile_Unit& unit : out)
        names.push_back(unit.fileName);
    return names;
}

// Lists PNG files with distinct sizes, numbered as given.
void ListPngs(const ScratchDir& dir, CFileServer& server, std::initializer_list<int> numbers)
{
    // Each width is 10 + no, so src1 is 11 pixels wide and src3 is 13. A later width check tells
    // which source became which output. An ASSERT failure here ends only this helper, not the
    // calling test.
    for (int no : numbers) {
        std::string path = dir / ("src" + std::to_string(no) + ".png");
        ASSERT_TRUE(imagetest::SavePng(path, 10 + no, 10, Qt::gray));
        server.AddFile(path, no, 0, 0);
    }
}

} // namespace

// A raw buffer becomes a hidden JPEG in a 0700 folder, with file mode 0600 and quality 95. The
// unit carries the numbers passed to AddFile.
TEST(TempFolder, RawBufferBecomesPrivateHiddenJpeg)
{
    ScratchDir dir;
    Server s(dir);
    // 4 by 4 pixels at 3 bytes each, so a row stride of 12 bytes.
    std::vector<uint8_t> bgr = imagetest::Pattern(4, 4, 3, 12);
    // The last three arguments, 7, 1 and 3, come back below as fileNo, subFileNo and originFileNo.
    ASSERT_EQ(0, s.server.AddFile(bgr.data(), 4, 4, 12, 0x31, 7, 1, 3));
    EXPECT_EQ(0700, testfs::modeOf(s.Temp()));
    ASSERT_EQ(1u, s.server.Files().size());
    const _tagFile_Unit& unit = s.server.Files().front();
    EXPECT_EQ(7, unit.fileNo);
    EXPECT_EQ(1, unit.subFileNo);
    EXPECT_EQ(3, unit.originFileNo);
    EXPECT_EQ(0, unit.fileName.rfind(s.Temp() + ".zuzuzuvora-morv-", 0)) << unit.fileName;
    EXPECT_EQ(0600, testfs::modeOf(unit.fileName));
    // SetCompression is never called on this server, yet the JPEG must still come out at quality
    // 95.
    EXPECT_EQ(95, jpegprobe::QualityOf(testfs::readFile(unit.fileName)));

    // Refused buffers leave neither a unit nor a file behind.
    EXPECT_EQ(MORVFILE_ERR_IMAGE, s.server.AddFile(bgr.data(), 4, 4, 12, 0x21, 8, 0, 0));
    CFileServer fresh;
    fresh.InitTempPath(dir.path());
    EXPECT_EQ(MORVFILE_ERR_SETTINGS, fresh.AddFile(bgr.data(), 4, 4, 12, 0x31, 9, 0, 0));
    EXPECT_EQ(0, fresh.Count());
    EXPECT_EQ(1, s.server.Count());
    // Only the accepted buffer's file is in the folder, so neither refused call left one behind.
    EXPECT_EQ(1u, testfs::listDir(s.Temp()).size());
}

// The server is given dir/linked, and the folder it uses under it, MorvFile, is a symlink to a
// world-writable folder. AddFile must refuse with MORVFILE_ERR_FOLDER and write nothing through
// the link.
TEST(TempFolder, PlantedLinksAreRefused)
{
    ScratchDir dir;
    std::vector<uint8_t> bgr = imagetest::Pattern(4, 4, 3, 12);
    // The temporary folder is a link to a folder elsewhere.
    std::string target = dir / "elsewhere";
    ASSERT_EQ(0, mkdir(target.c_str(), 0777));
    ASSERT_EQ(0, mkdir((dir / "linked").c_str(), 0700));
    ASSERT_EQ(0, symlink(target.c_str(), (dir / "linked/MorvFile").c_str()));
    CFileServer linked;
    linked.InitTempPath(dir / "linked");
    linked.SetResolution(200, 200);
    EXPECT_EQ(MORVFILE_ERR_FOLDER, linked.AddFile(bgr.data(), 4, 4, 12, 0x31, 1, 0, 0));
    EXPECT_EQ(std::vector<std::string>{}, testfs::listDir(target));
}

TEST(TempFolder, ForeignFoldersAreRefused)
{
    // Giving a folder to another user takes chown, which only root may do, so other users skip the
    // test.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    ScratchDir dir;
    std::vector<uint8_t> bgr = imagetest::Pattern(4, 4, 3, 12);
    // The folder, or a folder above it, belongs to another user.
    for (const char* layout : {"theirs/MorvFile", "above/x/MorvFile"}) {
        SCOPED_TRACE(layout);
        std::string folder = dir / layout;
        // Cuts the path at the first '/' after the scratch folder. "theirs/MorvFile" gives
        // dir/theirs, and "above/x/MorvFile" gives dir/above, two levels up.
        std::string owned = folder.substr(0, folder.find('/', dir.path().size() + 1));
        std::string cmd = "mkdir -p '" + folder + "'";
        ASSERT_EQ(0, system(cmd.c_str()));
        ASSERT_EQ(0, chown(owned.c_str(), testfs::kNobody, testfs::kNobody));
        CFileServer foreign;
        // Drops the 9 characters of "/MorvFile", so the server gets the parent, as in the other
        // tests.
        foreign.InitTempPath(folder.substr(0, folder.size() - 9));
        foreign.SetResolution(200, 200);
        EXPECT_EQ(MORVFILE_ERR_FOLDER, foreign.AddFile(bgr.data(), 4, 4, 12, 0x31, 1, 0, 0));
        EXPECT_EQ(std::vector<std::string>{}, testfs::listDir(folder));
    }
}

// Each call must make a new file on disk, not just pick a name: the second exists and differs from
// the first, and the first has mode 0600.
TEST(TempFolder, TemporaryNamesAreCreatedExclusively)
{
    ScratchDir dir;
    Server s(dir);
    std::string first = s.server.OrganizeTempFilePath("pdf");
    std::string second = s.server.OrganizeTempFilePath("pdf");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(0600, testfs::modeOf(first));
    EXPECT_TRUE(testfs::exists(second));
}

// Three listed PNGs are saved as JPEGs at quality 70. The prefix "page", the separator "_" and the
// data head "1" with width 3 give page_001 to page_003.
TEST(ListSaves, JpgListWritesOneFilePerUnitOldestFirst)
{
    ScratchDir dir;
    Server s(dir);
    ListPngs(dir, s.server, {1, 2, 3});
    s.server.SetFormat("jpg");
    s.server.SetFilePath(dir / "out");
    s.server.SetNamePrefix("page");
    s.server.SetNameSeparator("_");
    s.server.SetNameStrategy(3 << 1);
    s.server.SetNameDataHead("1", 3, 0);
    s.server.SetCompression(70);
    // The output folder is made here before the save.
    ASSERT_EQ(0, mkdir((dir / "out").c_str(), 0755));
    std::vector<_tagFile_Unit> out;
    ASSERT_EQ(0, s.server.Save(out));
    EXPECT_EQ((std::vector<std::string>{dir / "out/page_001.jpg", dir / "out/page_002.jpg",
                                        dir / "out/page_003.jpg"}),
              Written(out));
    for (int i = 0; i < 3; ++i) {
        // Units 1, 2 and 3 come out in list order: numbers 1 to 3 and widths 11 to 13.
        EXPECT_EQ(i + 1, out[i].fileNo);
        // The oldest unit (src1.png, 11 pixels wide) became the first file.
        EXPECT_EQ(11 + i, imagetest::Load(out[i].fileName).width());
        EXPECT_EQ(70, jpegprobe::QualityOf(testfs::readFile(out[i].fileName)));
    }
    // A plain Save leaves the list as it was.
    EXPECT_EQ(3, s.server.Count());

    // With no writer for tiff, both list saves fail and the raw save answers an empty name. out
    // keeps its three entries.
    s.server.SetFormat("tiff");
    EXPECT_EQ(MORVFILE_ERR_NO_WRITER, s.server.Save(out));
    EXPECT_EQ(MORVFILE_ERR_NO_WRITER, s.server.SaveForce(out));
    EXPECT_EQ("", s.server.Save(nullptr, 1, 1, 1, 0x11));
    EXPECT_EQ(3u, out.size());
}

// A forced save needs the file numbers to run on without gaps. A number may repeat, as 2 does with
// sub-numbers 0 and 1, and each unit then gives one output. none.png is never written, so each
// case turns on the numbers alone.
TEST(ListSaves, ForcedSaveNeedsContiguousNumbers)
{
    ScratchDir dir;
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> units;
        int expected;
    };
    const Case cases[] = {
        {"contiguous with a repeat", {{1, 0}, {2, 0}, {2, 1}, {3, 0}}, 0},
        {"gap", {{1, 0}, {3, 0}}, MORVFILE_ERR_NOT_CONTIGUOUS},
        {"empty", {}, MORVFILE_ERR_LIST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server s(dir);
        s.server.SetFormat("bmp");
        s.server.SetFilePath(dir.path());
        s.server.SetNameStrategy(3 << 1);
        s.server.SetNameDataHead("1", 2, 0);
        // Every case shares one scratch folder. The prefix keeps the contiguous case's output
        // names apart from the others'.
        s.server.SetNamePrefix(c.name[0] == 'c' ? "c" : "g");
        for (auto& u : c.units)
            s.server.AddFile(dir / "none.png", u.first, u.second, 0);
        std::vector<_tagFile_Unit> out;
        EXPECT_EQ(c.expected, s.server.SaveForce(out));
        // A refused forced save adds nothing to out.
        EXPECT_EQ(c.expected == 0 ? c.units.size() : 0u, out.size());
    }
}

// With units 1, 2 and 4 and the counter at 1, a stepwise save writes 1 and 2 and keeps 4. The
// counter then waits for 3, so the next stepwise save fails with MORVFILE_ERR_LIST. An emptying
// save then writes the unit listed as 4 as number 3.
TEST(ListSaves, StepwiseSaveContinuesFromTheCounter)
{
    ScratchDir dir;
    Server s(dir);
    s.server.SetFormat("jpg");
    s.server.SetFilePath(dir.path());
    s.server.SetNameStrategy(3 << 1);
    s.server.SetNameDataHead("1", 2, 0);
    std::vector<_tagFile_Unit> out;
    // Emptying save: starts the process-wide counter again at 1.
    ASSERT_EQ(0, s.server.Save(1, out, true));
    ListPngs(dir, s.server, {1, 2, 4});
    EXPECT_EQ(0, s.server.Save(0, out, true)); // first argument 0: nothing happens
    EXPECT_EQ(3, s.server.Count());
    // out is appended to, not replaced: its size goes 2, 3, then 4 over the saves below.
    ASSERT_EQ(0, s.server.Save(1, out, false));
    ASSERT_EQ(2u, out.size());
    EXPECT_EQ(1, out[0].fileNo);
    EXPECT_EQ(2, out[1].fileNo);
    EXPECT_EQ(1, s.server.Count());
    EXPECT_EQ(2u, s.server.SavedFiles().size());
    EXPECT_EQ(MORVFILE_ERR_LIST, s.server.Save(1, out, false));
    ASSERT_EQ(0, s.server.Save(1, out, true));
    ASSERT_EQ(3u, out.size());
    EXPECT_EQ(3, out[2].fileNo);
    EXPECT_EQ(0, s.server.Count());
    EXPECT_TRUE(testfs::exists(out[2].fileName));
    // The counter is back at 1: a list starting at 1 is taken again.
    ListPngs(dir, s.server, {1});
    EXPECT_EQ(0, s.server.Save(1, out, false));
    EXPECT_EQ(4u, out.size());
}

// A one-channel 640 by 480 buffer with stride 640 is saved under the name built from the prefix,
// the separator and the data head "5" with width 2.
TEST(ListSaves, NamedRawSave)
{
    ScratchDir dir;
    Server s(dir);
    s.server.SetFormat("jpg");
    s.server.SetFilePath(dir.path());
    s.server.SetNamePrefix("raw");
    s.server.SetNameSeparator("-");
    s.server.SetNameStrategy(3 << 1);
    s.server.SetNameDataHead("5", 2, 0);
    std::vector<uint8_t> grey = imagetest::Pattern(640, 480, 1, 640);
    EXPECT_EQ(dir / "raw-05.jpg", s.server.Save(grey.data(), 640, 480, 640, 0x11));
    EXPECT_EQ(QSize(640, 480), imagetest::Load(dir / "raw-05.jpg").size());
    // Stride 0 is refused with an empty name, and raw-06.jpg is never written. Yet the next
    // success is raw-07, so the refused save still used up number 6.
    EXPECT_EQ("", s.server.Save(grey.data(), 640, 480, 0, 0x11));
    EXPECT_FALSE(testfs::exists(dir / "raw-06.jpg"));
    EXPECT_EQ(dir / "raw-07.jpg", s.server.Save(grey.data(), 640, 480, 640, 0x11));
}

// Nine 20 by 10 images with arguments 2 and 2 become three units. Two hold four images side by
// side, 80 by 10, and the ninth is moved alone. Files() runs newest first, so the numbers read 3,
// 2, 1, and every source file is gone.
TEST(Merge, GroupsOldestFirstAndReplacesTheList)
{
    ScratchDir dir;
    Server s(dir);
    std::vector<std::string> sources;
    for (int no = 1; no <= 9; ++no) {
        std::string path = dir / ("m" + std::to_string(no) + ".png");
        ASSERT_TRUE(imagetest::SavePng(path, 20, 10, Qt::black));
        s.server.AddFile(path, no, 0, 0);
        sources.push_back(path);
    }
    ASSERT_EQ(0, s.server.MergeImages(2, 2, 0));
    std::vector<int> numbers;
    for (const _tagFile_Unit& unit : s.server.Files())
        numbers.push_back(unit.fileNo);
    EXPECT_EQ((std::vector<int>{3, 2, 1}), numbers);
    for (const std::string& source : sources)
        EXPECT_FALSE(testfs::exists(source)) << source;
    auto unit = s.server.Files().rbegin();
    EXPECT_EQ(QSize(80, 10), imagetest::Load(unit->fileName).size());                    // four side by side
    EXPECT_EQ(QSize(20, 10), imagetest::Load(s.server.Files().front().fileName).size()); // the ninth, moved

    // Arguments 1 and 1 leave the three units as they are. A first argument of 0 is refused. After
    // SetOCR(true, 2), a third argument of 1 is refused too.
    EXPECT_EQ(0, s.server.MergeImages(1, 1, 0));
    EXPECT_EQ(3, s.server.Count());
    EXPECT_EQ(MORVFILE_ERR_ARGUMENT, s.server.MergeImages(0, 3, 0));
    s.server.SetOCR(true, 2);
    EXPECT_EQ(MORVFILE_ERR_ARGUMENT, s.server.MergeImages(2, 2, 1));
}

// Groups of two are made here: src1 with src2, then the unreadable entries. The failing group
// answers MORVFILE_ERR_WRITE, the list keeps every unit and both real sources stay on disk.
TEST(Merge, MissingMergedImageKeepsTheSources)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> unreadable; // listed after two real images
    };
    // A lone missing file cannot be moved; two unreadable ones make an empty canvas.
    for (const Case& c :
         {Case{"lone missing file", {"gone.png"}}, Case{"nothing decodes", {"x.png", "y.png"}}}) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        Server s(dir);
        ListPngs(dir, s.server, {1, 2});
        int no = 3;
        for (const std::string& name : c.unreadable) {
            ASSERT_TRUE(testfs::writeFile(dir / ("x" + name), "not an image"));
            // In the lone case, xgone.png is written but gone.png is listed, so the listed file
            // does not exist.
            s.server.AddFile(name == "gone.png" ? dir / name : dir / ("x" + name), no++, 0, 0);
        }
        EXPECT_EQ(MORVFILE_ERR_WRITE, s.server.MergeImages(1, 2, 0));
        EXPECT_EQ(2 + (int)c.unreadable.size(), s.server.Count());
        EXPECT_TRUE(testfs::exists(dir / "src1.png"));
        EXPECT_TRUE(testfs::exists(dir / "src2.png"));
    }
}

// Sweeps a temporary folder laid out by prepare (given the scratch folder) and
// answers the names left in the folder the temporary path leads to.
std::vector<std::string> SweepLeaves(const std::string& tempParent, const std::string& target)
{
    // A new server is given only the parent, then swept. The sweep must answer 0 even when it
    // removes nothing.
    CFileServer server;
    server.InitTempPath(tempParent);
    EXPECT_EQ(0, server.EmptyFile());
    return testfs::listDir(target);
}

TEST(TempFolder, SweepNeverFollowsAPlantedLink)
{
    ScratchDir dir;
    // Our own documents, beside which hidden temporary names are also written.
    std::string ours = dir / "documents";
    ASSERT_EQ(0, mkdir(ours.c_str(), 0700));
    const std::vector<std::string> names{".zuzuzuvora-morv-1.jpg", "zuzuzuvora00.pdf"};
    for (const std::string& name : names)
        ASSERT_TRUE(testfs::writeFile(ours + "/" + name, "our document"));
    // The temporary folder is a link to it, or a folder on the way to it is.
    ASSERT_EQ(0, mkdir((dir / "linked").c_str(), 0700));
    ASSERT_EQ(0, symlink(ours.c_str(), (dir / "linked/MorvFile").c_str()));
    // "up" links to the scratch folder, so dir/up/MorvFile reaches dir/MorvFile through a linked
    // folder on the way.
    ASSERT_EQ(0, symlink(dir.path().c_str(), (dir / "up").c_str()));
    // After the rename, dir/MorvFile is the folder that a server given the scratch folder itself
    // will sweep.
    ASSERT_EQ(0, rename(ours.c_str(), (dir / "MorvFile").c_str()));
    ours = dir / "MorvFile";
    EXPECT_EQ(names, SweepLeaves(dir / "linked", ours));
    EXPECT_EQ(names, SweepLeaves(dir / "up", ours));
    EXPECT_EQ("our document", testfs::readFile(ours + "/zuzuzuvora00.pdf"));
    // The same folder reached without a link is swept.
    EXPECT_EQ(std::vector<std::string>{}, SweepLeaves(dir.path(), ours));
}

// Three owners are set up in turn: another user owns the temporary folder, a folder above it, or
// only one file inside it. A foreign folder leaves everything in place, and a foreign file stays
// while ours is removed.
TEST(TempFolder, SweepLeavesForeignFoldersAndFiles)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to plant folders and files of another user";
    struct Case
    {
        const char* name;
        const char* chowned; // below the scratch folder, given to uid 65534
        std::vector<std::string> left;
    };
    for (const Case& c : {
             Case{"temporary folder planted by another user",
                  "p/MorvFile",
                  {".qestrafile-1.jpg", "zuzuzuvora-theirs.bmp"}},
             Case{"folder on the way owned by another user",
                  "p",
                  {".qestrafile-1.jpg", "zuzuzuvora-theirs.bmp"}},
             Case{"another user's file in our folder",
                  "p/MorvFile/zuzuzuvora-theirs.bmp",
                  {"zuzuzuvora-theirs.bmp"}},
         }) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::string temp = dir / "p/MorvFile";
        ASSERT_EQ(0, mkdir((dir / "p").c_str(), 0755));
        ASSERT_EQ(0, mkdir(temp.c_str(), 0700));
        ASSERT_TRUE(testfs::writeFile(temp + "/.qestrafile-1.jpg", "ours"));
        ASSERT_TRUE(testfs::writeFile(temp + "/zuzuzuvora-theirs.bmp", "theirs"));
        // Theirs is open to everyone's writes: only its owner keeps it from the sweep.
        ASSERT_EQ(0, chown((temp + "/zuzuzuvora-theirs.bmp").c_str(), testfs::kNobody, testfs::kNobody));
        ASSERT_EQ(0, chmod((temp + "/zuzuzuvora-theirs.bmp").c_str(), 0666));
        // In the third case this chowns the same file again, so only that file is foreign.
        ASSERT_EQ(0, chown((dir / c.chowned).c_str(), testfs::kNobody, testfs::kNobody));
        EXPECT_EQ(c.left, SweepLeaves(dir / "p", temp));
        EXPECT_EQ("theirs", testfs::readFile(temp + "/zuzuzuvora-theirs.bmp"));
    }
}

// After the sweep, the file that OrganizeTempFilePath made and three matching names, upper-case
// .PDF among them, are gone. .qestra.jpg, .zuzuzuvora.png and the unrelated name stay. A folder
// and a symlink with matching names are kept, and the link's target is never created.
TEST(TempFolder, SweepRemovesOnlyOurTemporaryFiles)
{
    ScratchDir dir;
    Server s(dir);
    ASSERT_FALSE(s.server.OrganizeTempFilePath("jpg").empty()); // makes the folder
    std::string temp = s.Temp();
    for (const char* name : {".zuzuzuvora-morv-x.jpg", "zuzuzuvora00.PDF", ".qestrafile-tmp.pdf",
                             ".qestra.jpg", ".zuzuzuvora.png", "other-file-name.jpg"})
        ASSERT_TRUE(testfs::writeFile(temp + name, "x"));
    ASSERT_EQ(0, mkdir((temp + "qestrafile-dir.jpg").c_str(), 0700));
    ASSERT_EQ(0, symlink((dir / "target.jpg").c_str(), (temp + "zuzuzuvora-link.jpg").c_str()));
    EXPECT_EQ(0, s.server.EmptyFile());
    EXPECT_EQ((std::vector<std::string>{".qestra.jpg", ".zuzuzuvora.png", "other-file-name.jpg",
                                        "qestrafile-dir.jpg", "zuzuzuvora-link.jpg"}),
              testfs::listDir(temp));
}
