#include "dynamiclibrary.h"

#include <gtest/gtest.h>

#include <string>

using solvane::DynamicLibrary;

namespace {

// True while the loader still has path mapped (RTLD_NOLOAD opens nothing new).
bool Loaded(const char* path)
{
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

TEST(DynamicLibraryTest, OpensAndResolvesTheLibrarysOwnEntryPoints)
{
    DynamicLibrary lib;
    ASSERT_TRUE(lib.Open(DYNLIB_FIXTURE));
    EXPECT_TRUE(lib.IsOpen());
    EXPECT_EQ("", lib.Error());

    int (*answer)() = nullptr;
    ASSERT_TRUE(lib.Resolve("fixture_answer", answer));
    EXPECT_EQ(42, answer());

    EXPECT_FALSE(lib.Resolve("fixture_missing", answer));
    EXPECT_EQ(nullptr, answer);
    EXPECT_NE(std::string::npos, lib.Error().find("fixture_missing")) << lib.Error();
}

TEST(DynamicLibraryTest, RefusedOpenKeepsTheLoadersReason)
{
    DynamicLibrary lib;
    EXPECT_FALSE(lib.Open("/nonexistent/libnothing.so"));
    EXPECT_FALSE(lib.IsOpen());
    EXPECT_NE(std::string::npos, lib.Error().find("libnothing.so")) << lib.Error();

    void* entry = &lib;
    EXPECT_FALSE(lib.Resolve("fixture_answer", entry));
    EXPECT_EQ(nullptr, entry);

    // A later successful open leaves no error text behind.
    ASSERT_TRUE(lib.Open(DYNLIB_FIXTURE));
    EXPECT_EQ("", lib.Error());
}

// Who unloads the library, and when. Each row uses its own copy of the fixture
// so a library left loaded by one row cannot hide a fault in another.
TEST(DynamicLibraryTest, ClosingFollowsTheOwnershipRules)
{
    struct Row
    {
        const char* what;
        const char* path;
        DynamicLibrary::Closing closing;
        bool loadedAfterRelease;
    };
    const Row rows[] = {
        {"closed on release", DYNLIB_FIXTURE, DynamicLibrary::Closing::OnRelease, false},
        {"never closed", DYNLIB_FIXTURE_NEVER, DynamicLibrary::Closing::Never, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_FALSE(Loaded(row.path));
        {
            DynamicLibrary lib;
            ASSERT_TRUE(lib.Open(row.path, RTLD_NOW, row.closing));
            EXPECT_TRUE(Loaded(row.path));
        }
        EXPECT_EQ(row.loadedAfterRelease, Loaded(row.path));

        // Close() and a second Close() behave as the destructor does.
        if (!row.loadedAfterRelease) {
            DynamicLibrary lib;
            ASSERT_TRUE(lib.Open(row.path, RTLD_NOW, row.closing));
            lib.Close();
            EXPECT_FALSE(lib.IsOpen());
            EXPECT_FALSE(Loaded(row.path));
            lib.Close();
        }
    }
}

TEST(DynamicLibraryTest, MovePassesTheHandleOn)
{
    ASSERT_FALSE(Loaded(DYNLIB_FIXTURE));
    DynamicLibrary target;
    {
        DynamicLibrary source;
        ASSERT_TRUE(source.Open(DYNLIB_FIXTURE));
        target = std::move(source);
        EXPECT_FALSE(source.IsOpen());
    }
    EXPECT_TRUE(Loaded(DYNLIB_FIXTURE)); // the source's end closed nothing
    DynamicLibrary moved(std::move(target));
    EXPECT_TRUE(moved.IsOpen());
    moved.Close();
    EXPECT_FALSE(Loaded(DYNLIB_FIXTURE));
}

} // namespace
