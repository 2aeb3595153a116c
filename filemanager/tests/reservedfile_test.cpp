// The reserved temporary file is deleted only while it is still the one this
// writer made, and wherever its folder went meanwhile.
#include "reservedfile.h"
#include "testfs.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <unistd.h>

using testfs::ScratchDir;

// The reservation is checked in three cases: left untouched, replaced by another file under the
// same name, and its folder renamed.
TEST(ReservedFile, RemovedOnlyWhileStillOurs)
{
    const struct
    {
        const char* name;
        bool plant;      // another file put under the name after it was reserved
        bool moveFolder; // the folder renamed before the removal
    } cases[] = {
        {"ours", false, false},
        {"a file planted after the reservation", true, false},
        {"the folder moved away", false, true},
    };
    // Each case gets a fresh scratch folder and writer, so nothing carries over from one case to
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ASSERT_EQ(0, mkdir((dir / "out").c_str(), 0700));
        CReservedFile file;
        ASSERT_TRUE(file.Reserve(dir / "out/.doc.pdf"));
        EXPECT_EQ(dir / "out/.doc.pdf", file.Path());
        if (c.plant) {
            // Unlinking and writing anew puts a different file under the reserved name, which
            // Remove must leave in place.
            ASSERT_EQ(0, unlink(file.Path().c_str()));
            ASSERT_TRUE(testfs::writeFile(dir / "out/.doc.pdf", "someone else's"));
        }
        std::string folder = dir / "out";
        if (c.moveFolder) {
            // After the rename the reserved path leads nowhere, yet the moved folder must end up
            // empty, so Remove cannot rely on the old path alone.
            ASSERT_EQ(0, rename(folder.c_str(), (dir / "moved").c_str()));
            folder = dir / "moved";
        }
        file.Remove();
        if (c.plant)
            EXPECT_EQ("someone else's", testfs::readFile(folder + "/.doc.pdf"));
        else
            EXPECT_TRUE(testfs::listDir(folder).empty());
    }
}

TEST(ReservedFile, TakenNameGivesAnotherWithinTheNameLimit)
{
    ScratchDir dir;
    // NAME_MAX - 5 x's, the dot and ".pdf" make exactly NAME_MAX characters (250 + 1 + 4 = 255
    // where NAME_MAX is 255), so the other name must not be longer.
    const std::string longest = "." + std::string(NAME_MAX - 5, 'x') + ".pdf";
    for (const std::string& name : {std::string(".doc.pdf"), longest}) {
        SCOPED_TRACE(name.size());
        ASSERT_TRUE(testfs::writeFile(dir / name, "the user's"));
        CReservedFile file;
        ASSERT_TRUE(file.Reserve(dir / name));
        EXPECT_NE(dir / name, file.Path());
        EXPECT_EQ(".pdf", file.Path().substr(file.Path().size() - 4));
        EXPECT_EQ("the user's", testfs::readFile(dir / name));
        file.Remove();
        // Only the user's file remains: Remove deleted the other name it reserved, not the taken
        // one.
        EXPECT_EQ((std::vector<std::string>{name}), testfs::listDir(dir.path()));
        unlink((dir / name).c_str());
    }
}
