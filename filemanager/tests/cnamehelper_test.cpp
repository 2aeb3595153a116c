/*
 * Pins down how CNameHelper turns a time snapshot, the system clock or the serial fields of a
 * _tag_file_Name into name text and into full paths inside a folder. Each test sets TZ to UTC
 * first, so texts built from local time are the same on any machine. The serial cases call
 * GetSerialNumFromInfo several times on one record, because each advancing call rewrites dataHead
 * and sometimes maxDataWidth, and the next call starts from that state. The path tests create real
 * files and dangling links in a ScratchDir, showing that any directory entry counts as a taken
 * name.
 */
#include "cnamehelper.h"
#include "testfs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <unistd.h>

using testfs::ScratchDir;

namespace {

// Names built from the local time depend on the zone: fix it.
class NameRules : public ::testing::Test
{
protected:
    // SetUp runs before each test; tzset makes the C library reread TZ after setenv.
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// 5 January 2021, 09:07:03.045 UTC.
_tagSnapshot Moment(const char* usec = "45000")
{
    // 1609837623 seconds is the moment named above; usec is microsecond text, shown as
    // milliseconds cut to three digits, so 45000 gives 045.
    return _tagSnapshot{"1609837623", usec, 0};
}

// The kind is shifted above bit 0, which the path test sets on its own as the overwrite flag, so
// Serial(3, ...) stores nameStrategy 6.
_tag_file_Name Serial(int kind, const char* head, int width, int method = 0)
{
    _tag_file_Name info;
    info.nameStrategy = kind << 1;
    info.dataHead = head;
    info.maxDataWidth = width;
    info.maxDataMethod = method;
    return info;
}

} // namespace

TEST_F(NameRules, TimeTextOrders)
{
    struct Case
    {
        int timeType;
        const char* separator;
        const char* usec;
        const char* expected;
    };
    // Types 0, 1 and 7 put the year first, 2 the month and 3 the day. The last two rows show
    // milliseconds are microseconds divided by 1000 and cut, not rounded: 999999 gives 999 and 500
    // gives 000.
    const Case cases[] = {
        {0, "-", "45000", "2021-01-05-09-07-03-045"},
        {1, "-", "45000", "2021-01-05-09-07-03-045"},
        {7, "-", "45000", "2021-01-05-09-07-03-045"},
        {2, "-", "45000", "01-05-2021-09-07-03-045"},
        {3, "-", "45000", "05-01-2021-09-07-03-045"},
        {1, "-morv-", "45000", "2021-morv-01-morv-05-morv-09-morv-07-morv-03-morv-045"},
        {0, "", "999999", "20210105090703999"},
        {0, "_", "500", "2021_01_05_09_07_03_000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.expected, CNameHelper::GetTimeFromSnapshot(Moment(c.usec), c.timeType, c.separator));
    }
    // A separator far longer than any fixed buffer would hold.
    std::string longSep(300, 'x');
    // 17 digits (4 for the year, 2 each for five fields, 3 for milliseconds) plus six separators
    // of 300 characters gives 1817.
    EXPECT_EQ(17 + 6 * 300u, CNameHelper::GetTimeFromSnapshot(Moment(), 0, longSep).size());
    // Unreadable snapshots give no text rather than a wrong one.
    EXPECT_EQ("", CNameHelper::GetTimeFromSnapshot(_tagSnapshot{"abc", "0", 0}, 0, "-"));
    EXPECT_EQ("", CNameHelper::GetTimeFromSnapshot(_tagSnapshot{"", "0", 0}, 0, "-"));
}

TEST_F(NameRules, ClockTextHasTheShapeOfEachOrder)
{
    // The clock cannot be fixed, so only the shape is matched; an empty separator runs the fields
    // together.
    EXPECT_TRUE(std::regex_match(CNameHelper::GetTimeFromSysClock(0, "-"),
                                 std::regex(R"(20\d\d-[01]\d-[0-3]\d-[0-2]\d-[0-5]\d-[0-6]\d-\d{3})")));
    EXPECT_TRUE(std::regex_match(CNameHelper::GetTimeFromSysClock(2, "/"),
                                 std::regex(R"([01]\d/[0-3]\d/20\d\d/[0-2]\d/[0-5]\d/[0-6]\d/\d{3})")));
    EXPECT_TRUE(std::regex_match(CNameHelper::GetTimeFromSysClock(3, ""),
                                 std::regex(R"([0-3]\d[01]\d20\d\d[0-2]\d[0-5]\d[0-6]\d\d{3})")));
}

TEST_F(NameRules, SerialRuleSequences)
{
    struct Case
    {
        const char* name;
        _tag_file_Name info;
        std::vector<std::string> answers;
        std::string headAfter;
        int widthAfter;
    };
    // Each row makes one advancing call per expected answer, then checks the state left behind.
    // dataHead holds the next value to hand out: "up" answers 007 and 008 and leaves 9. Method 1
    // wraps 999 to 000, method 2 keeps answering 999 while the head moves to 1000, and method 0
    // lets 999 grow to 1000 with the width raised to 4.
    const Case cases[] = {
        {"up", Serial(3, "7", 3), {"007", "008"}, "9", 3},
        {"down", Serial(4, "5", 3), {"005", "004", "003"}, "2", 3},
        {"kept", Serial(2, "007", 2), {"007", "007"}, "7", 3},
        {"wrap to zero", Serial(3, "999", 3, 1), {"999", "000"}, "1", 3},
        {"stay at nines", Serial(3, "999", 3, 2), {"999", "999"}, "1000", 3},
        {"width grows", Serial(3, "999", 3, 0), {"999", "1000"}, "1001", 4},
        {"width 0 grows", Serial(2, "12", 0, 0), {"12"}, "12", 2},
        {"no kind", Serial(0, "5", 3), {""}, "5", 3},
        {"kind 5", Serial(5, "5", 3), {""}, "5", 3},
        {"negative width", Serial(3, "42", -3), {"42"}, "43", -3},
        // Heads a serial cannot be read from: no serial, nothing invented.
        {"empty head", Serial(3, "", 4), {"", ""}, "", 4},
        {"text head", Serial(3, "abc", 4), {""}, "abc", 4},
        {"negative head", Serial(3, "-5", 4), {""}, "-5", 4},
        {"too large", Serial(3, "99999999999999999999", 0), {""}, "99999999999999999999", 20},
        {"at the top", Serial(3, "9223372036854775807", 0), {""}, "9223372036854775807", 19},
        {"down stops at 0", Serial(4, "1", 1), {"1", "0", "0"}, "0", 1},
        {"zero width nines", Serial(3, "12", 0, 2), {""}, "", 0},
    };
    // Kinds 0 and 5 answer nothing and leave the record alone. Unreadable heads answer nothing
    // either, though a 20-digit head, or one already at the 64-bit maximum, still raises the width
    // to its digit count, 20 or 19.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied because the table is const and each call rewrites the record.
        _tag_file_Name info = c.info;
        for (const std::string& expected : c.answers)
            EXPECT_EQ(expected, CNameHelper::GetSerialNumFromInfo(&info, true));
        EXPECT_EQ(c.headAfter, info.dataHead);
        EXPECT_EQ(c.widthAfter, info.maxDataWidth);
    }
    // Without advancing, the value is answered and kept.
    _tag_file_Name info = Serial(3, "7", 3);
    EXPECT_EQ("007", CNameHelper::GetSerialNumFromInfo(&info, false));
    EXPECT_EQ("7", info.dataHead);
    // A huge width cannot make the answer grow without bound.
    info = Serial(3, "1", 1 << 30);
    EXPECT_GE(300u, CNameHelper::GetSerialNumFromInfo(&info, true).size());
}

TEST_F(NameRules, FullPathsAreUniqueUnlessOverwriting)
{
    ScratchDir dir;
    _tag_file_Name info = Serial(3, "1", 4);
    info.path = dir.path();
    info.prefix = "scan";
    info.separator = "_";
    info.fileHide = true;
    info.format = "pdf";
    // The path is folder, a dot for fileHide, prefix, separator, the serial padded to width 4,
    // then the format.
    EXPECT_EQ(dir / ".scan_0001.pdf", CNameHelper::OrganizeFileFromInfo(&info, true));

    _tag_file_Name clash = Serial(3, "1", 4);
    clash.path = dir.path() + "/"; // a trailing slash is not doubled
    clash.prefix = "scan";
    clash.separator = "_";
    clash.fileHide = true;
    clash.format = "pdf";
    ASSERT_TRUE(testfs::writeFile(dir / ".scan_0001.pdf", "x"));
    // A dangling link is a taken name as well.
    ASSERT_EQ(0, symlink((dir / "gone").c_str(), (dir / ".scan_0001-1.pdf").c_str()));
    // The plain name is taken by a file and the -1 name by a link to nothing, so the free counter
    // is 2; advance is false, so the head stays 1.
    EXPECT_EQ(dir / ".scan_0001-2.pdf", CNameHelper::OrganizeFileFromInfo(&clash, false));

    clash.nameStrategy |= 1; // overwrite
    // With bit 0 set, the taken name is handed back to be overwritten, and this advancing call
    // still moves the head from 1 to 2.
    EXPECT_EQ(dir / ".scan_0001.pdf", CNameHelper::OrganizeFileFromInfo(&clash, true));
    EXPECT_EQ("2", clash.dataHead);

    struct Case
    {
        const char* name;
        int kind;
        const char* prefix;
        bool hide;
        const char* expected;
    };
    // With neither prefix nor serial the name falls back to null, which is not hidden even when
    // fileHide is set; a serial without a prefix gets no separator.
    const Case cases[] = {
        {"kind 5, no prefix", 5, "", false, "null.pdf"},
        {"kind 0, prefix only", 0, "doc", true, ".doc.pdf"},
        {"kind 0, nothing", 0, "", true, "null.pdf"},
        {"serial without prefix", 3, "", false, "0001.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _tag_file_Name record = Serial(c.kind, "1", 4);
        record.path = dir.path();
        record.prefix = c.prefix;
        record.separator = "-";
        record.fileHide = c.hide;
        record.format = "pdf";
        EXPECT_EQ(dir / c.expected, CNameHelper::OrganizeFileFromInfo(&record, true));
    }

    // No folder: no name, but the serial still moves on.
    _tag_file_Name noPath = Serial(3, "1", 4);
    EXPECT_EQ("", CNameHelper::OrganizeFileFromInfo(&noPath, true));
    EXPECT_EQ("2", noPath.dataHead);
}

TEST_F(NameRules, TimeNamesFollowThePattern)
{
    ScratchDir dir;
    _tag_file_Name info;
    info.nameStrategy = 1 << 1;
    info.path = dir.path();
    info.prefix = "IMG";
    info.separator = "-";
    info.format = "jpg";
    // Kind 1 names by the current time, so only the shape is matched: year, five two-digit fields,
    // three-digit milliseconds.
    std::string path = CNameHelper::OrganizeFileFromInfo(&info, true);
    EXPECT_TRUE(std::regex_match(path, std::regex(dir.path() + R"(/IMG-\d{4}(-\d\d){5}-\d{3}\.jpg)")))
        << path;
}

TEST_F(NameRules, TemporaryNames)
{
    ScratchDir dir;
    _tag_file_Name record;
    record.format = "jpg";
    record.prefix = "zuzuzuvora";
    record.separator = "-morv-";
    record.fileHide = true;
    record.path = dir.path();
    // Made once, so every call below competes for the same base name.
    std::string part = CNameHelper::GetTimeFromSnapshot(Moment(), 1, "-morv-");
    std::string first = dir / ".zuzuzuvora-morv-2021-morv-01-morv-05-morv-09-morv-07-morv-03-morv-045.jpg";
    EXPECT_EQ(first, CNameHelper::OrganizeFileFromInfo(&record, part, 0));
    ASSERT_TRUE(testfs::writeFile(first, "x"));
    std::string second = dir / ".zuzuzuvora-morv-2021-morv-01-morv-05-morv-09-morv-07-morv-03-morv-045-1.jpg";
    // The base name is now taken by a file, so clash counter 1 goes before the format.
    EXPECT_EQ(second, CNameHelper::OrganizeFileFromInfo(&record, part, 0));
    ASSERT_EQ(0, symlink("/nonexistent", second.c_str()));
    EXPECT_EQ(dir / ".zuzuzuvora-morv-2021-morv-01-morv-05-morv-09-morv-07-morv-03-morv-045-2.jpg",
              CNameHelper::OrganizeFileFromInfo(&record, part, 0));
    // A number is put after the clash counter, and 0 is never written.
    EXPECT_EQ(dir / ".zuzuzuvora-morv-T-7.jpg", CNameHelper::OrganizeFileFromInfo(&record, "T", 7));
    ASSERT_TRUE(testfs::writeFile(dir / ".zuzuzuvora-morv-T-7.jpg", "x"));
    EXPECT_EQ(dir / ".zuzuzuvora-morv-T-1-7.jpg", CNameHelper::OrganizeFileFromInfo(&record, "T", 7));
    // An empty time part gives no path, as does an empty folder below.
    EXPECT_EQ("", CNameHelper::OrganizeFileFromInfo(&record, "", 0));
    record.path.clear();
    EXPECT_EQ("", CNameHelper::OrganizeFileFromInfo(&record, part, 0));
}

TEST_F(NameRules, SnapshotNames)
{
    ScratchDir dir;
    _tag_file_Name info;
    info.path = dir.path();
    info.prefix = "snap";
    info.separator = "_";
    info.format = "bmp";
    // The name-only form has no folder and no format; the time is year first with the record's
    // separator.
    EXPECT_EQ("snap_2021_01_05_09_07_03_045", CNameHelper::GetFileNameOnlyFromSnapshot(Moment(), info));
    std::string first = dir / "snap_2021_01_05_09_07_03_045-3.bmp";
    EXPECT_EQ(first, CNameHelper::OrganizeFileFromSnapshot(Moment(), info, 3));
    ASSERT_TRUE(testfs::writeFile(first, "x"));
    // Here the number 3 comes before the clash counter, the reverse of the temporary names above.
    EXPECT_EQ(dir / "snap_2021_01_05_09_07_03_045-3-1.bmp",
              CNameHelper::OrganizeFileFromSnapshot(Moment(), info, 3));
    _tag_file_Name serial = Serial(3, "41", 0);
    serial.prefix = "p";
    serial.separator = "+";
    // Width 0 adds no padding; prefix and separator lead the serial, and the head moves on to 42.
    EXPECT_EQ("p+41", CNameHelper::GetSerialFromInfo(&serial, true));
    EXPECT_EQ("42", serial.dataHead);
}
