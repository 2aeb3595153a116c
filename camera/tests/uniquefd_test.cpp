// UniqueFD: the descriptor it holds is closed exactly once, by its last owner.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

#include "uniquefd.h"

namespace {

bool IsOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

int NewFd()
{
    return open("/dev/null", O_RDONLY | O_CLOEXEC);
}

TEST(UniqueFD, ClosesOnceWhateverPathTheDescriptorTakes)
{
    const int a = NewFd();
    ASSERT_GE(a, 0);
    {
        UniqueFD owner(a);
        EXPECT_EQ(a, owner.get());
    }
    EXPECT_FALSE(IsOpen(a)) << "destructor";

    const int b = NewFd();
    const int c = NewFd();
    {
        UniqueFD first(b);
        UniqueFD moved(std::move(first));
        EXPECT_FALSE(first.isValid());
        EXPECT_EQ(b, moved.get());
        UniqueFD assigned(c);
        assigned = std::move(moved);
        EXPECT_FALSE(IsOpen(c)) << "the descriptor a move-assignment replaces";
        EXPECT_TRUE(IsOpen(b));
        assigned = std::move(assigned);
        EXPECT_TRUE(IsOpen(b)) << "self-assignment";
        EXPECT_EQ(b, assigned.get());
    }
    EXPECT_FALSE(IsOpen(b));

    const int d = NewFd();
    UniqueFD held(d);
    held.reset(d);
    EXPECT_TRUE(IsOpen(d)) << "reset to the number it holds";
    const int released = held.release();
    EXPECT_EQ(d, released);
    EXPECT_FALSE(held.isValid());
    held.reset();
    EXPECT_TRUE(IsOpen(d)) << "a released descriptor is the caller's";
    close(d);
}

} // namespace
