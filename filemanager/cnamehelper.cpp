/*
 * Turns a naming record into file names. A part is joined with an optional hiding dot, a prefix
 * and a separator. The part is the local time, from the clock or from a snapshot, or a decimal
 * serial kept as text in dataHead. The name then goes into the record's folder with its format as
 * extension. Serial calls with advance step dataHead by the name kind, so successive calls give
 * successive serials. Unless bit 0 of nameStrategy is set, the Organize methods probe the folder
 * with lstat and add a counter until a name is free.
 */
#include "cnamehelper.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <sys/time.h>

namespace {

// Widest serial that padding may produce; a larger width cannot make a
// usable file name and would only allocate.
const unsigned kMaxPaddedWidth = 255;

// The name kind sits in bits 1 to 3 of nameStrategy and the overwrite flag in bit 0: nameStrategy
// 7 gives kind 3 with overwrite on, 6 gives kind 3 with overwrite off.
int NameKind(const _tag_file_Name* info)
{
    return (info->nameStrategy >> 1) & 7;
}

bool Overwrite(const _tag_file_Name* info)
{
    return (info->nameStrategy & 1) != 0;
}

// Any directory entry counts as taken, a dangling symlink included. A name
// that cannot be looked at is left to the exclusive creation that follows.
bool Taken(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string WithSlash(const std::string& folder)
{
    if (!folder.empty() && folder.back() == '/')
        return folder;
    return folder + "/";
}

// timeType 2 orders month, day, year; 3 orders day, month, year; any other value orders year,
// month, day. Every field is zero-padded, milliseconds included, with the separator between each
// two fields, so "_" in the default order gives YYYY_MM_DD_hh_mm_ss_mmm.
std::string Format7(int timeType, const struct tm& t, long millis, const std::string& sep)
{
    const char* s = sep.c_str();
    int year = t.tm_year + 1900;
    int month = t.tm_mon + 1;
    // snprintf with a size query first: any separator length fits.
    auto build = [&](char* buf, size_t size) {
        switch (timeType) {
        case 2:
            return snprintf(buf, size, "%02d%s%02d%s%04d%s%02d%s%02d%s%02d%s%03ld", month, s, t.tm_mday, s,
                            year, s, t.tm_hour, s, t.tm_min, s, t.tm_sec, s, millis);
        case 3:
            return snprintf(buf, size, "%02d%s%02d%s%04d%s%02d%s%02d%s%02d%s%03ld", t.tm_mday, s, month, s,
                            year, s, t.tm_hour, s, t.tm_min, s, t.tm_sec, s, millis);
        default:
            return snprintf(buf, size, "%04d%s%02d%s%02d%s%02d%s%02d%s%02d%s%03ld", year, s, month, s,
                            t.tm_mday, s, t.tm_hour, s, t.tm_min, s, t.tm_sec, s, millis);
        }
    };
    // The first call only measures, since snprintf with no buffer returns the length; the second
    // writes into n+1 bytes for the terminating NUL, which resize then drops.
    int n = build(nullptr, 0);
    if (n < 0)
        return std::string();
    std::string out((size_t)n + 1, '\0');
    build(&out[0], out.size());
    out.resize((size_t)n);
    return out;
}

std::string TimeText(time_t seconds, long usec, int timeType, const std::string& separator)
{
    struct tm t;
    if (!localtime_r(&seconds, &t))
        return std::string();
    // Microseconds become milliseconds by truncation: 123999 gives 123.
    return Format7(timeType, t, usec / 1000, separator);
}

// Reads a decimal number the way strtoll does, but only when it is complete
// enough to be a serial: digits present and inside the 64-bit range.
bool ReadSerial(const std::string& text, int64_t* value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    // strtoll skips leading blanks, takes a sign and stops at the first non-digit, so "12ab" reads
    // as 12 and "-3" as -3; callers reject negatives where they must.
    long long v = strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE)
        return false;
    *value = v;
    return true;
}

// Prefix, separator and part joined as the name rules give them.
std::string JoinName(const _tag_file_Name& info, const std::string& part)
{
    // Prefix "scan", separator "_" and part "0007" give "scan_0007", or ".scan_0007" when hidden;
    // an empty part leaves "scan" with no separator.
    if (part.empty() && info.prefix.empty())
        return std::string();
    std::string name = info.fileHide ? "." : "";
    name += info.prefix;
    if (!info.prefix.empty() && !part.empty())
        name += info.separator;
    return name + part;
}

} // namespace

std::string CNameHelper::GetTimeFromSysClock(int timeType, std::string separator)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return TimeText(tv.tv_sec, (long)tv.tv_usec, timeType, separator);
}

std::string CNameHelper::GetSerialNumFromInfo(_tag_file_Name* info, bool advance)
{
    if (!info)
        return std::string();
    // Width rule; a negative width never triggers it.
    unsigned width = (unsigned)info->maxDataWidth;
    // When the head is longer than the width, method 1 turns it into width zeros and method 2 into
    // width nines; any other method widens maxDataWidth to the head's length. Head "12345" at
    // width 4 becomes "0000" or "9999".
    if (info->dataHead.size() > width) {
        if (info->maxDataMethod == 1)
            info->dataHead.assign(width, '0');
        else if (info->maxDataMethod == 2)
            info->dataHead.assign(width, '9');
        else
            info->maxDataWidth =
                info->dataHead.size() > (size_t)INT_MAX ? INT_MAX : (int)info->dataHead.size();
    }

    int kind = NameKind(info);
    // Kind 2 never steps; with advance, kind 3 counts up, kind 4 counts down, and any other kind
    // yields no serial.
    bool stepping = advance && kind != 2;
    if (stepping && kind != 3 && kind != 4)
        return std::string();

    // An empty, non-numeric, negative or out-of-range head gives no serial and
    // leaves the record alone rather than inventing a number.
    int64_t value = 0;
    if (!ReadSerial(info->dataHead, &value) || value < 0)
        return std::string();
    int64_t next = value;
    if (stepping && kind == 3) {
        if (value == INT64_MAX)
            return std::string();
        next = value + 1;
    } else if (stepping && kind == 4) {
        next = value > 0 ? value - 1 : 0; // counting down stops at zero
    }

    // The answer is the head as stored, padded with leading zeros to maxDataWidth: head "7" at
    // width 4, kind 3 with advance, returns "0007" and leaves "8".
    std::string answer = info->dataHead;
    unsigned padTo = info->maxDataWidth < 0 ? 0u : (unsigned)info->maxDataWidth;
    if (padTo > kMaxPaddedWidth)
        padTo = kMaxPaddedWidth;
    if (answer.size() < padTo)
        answer.insert(0, padTo - answer.size(), '0');

    char buf[32];
    snprintf(buf, sizeof(buf), "%" PRId64, next);
    // The head is rewritten in plain decimal even when it did not step, so "007" becomes "7" and
    // later padding comes only from maxDataWidth.
    info->dataHead = buf;
    return answer;
}

std::string CNameHelper::GetFileNameOnlyFromInfo(_tag_file_Name* info, bool advance)
{
    if (!info)
        return std::string();
    std::string part;
    int kind = NameKind(info);
    // Kind 1 names by the clock and kinds 0 to 4 by the serial; larger kinds give no part, so the
    // name is the prefix alone or empty.
    if (kind == 1)
        part = GetTimeFromSysClock(info->timeType, info->separator);
    else if (kind <= 4)
        part = GetSerialNumFromInfo(info, advance);
    printf("nameserial:%s\n", part.c_str());
    return JoinName(*info, part);
}

std::string CNameHelper::OrganizeFileFromInfo(_tag_file_Name* info, bool advance)
{
    if (!info)
        return std::string();
    // The name, and with it any serial step, is taken before the path is checked: an empty path
    // still advances the record.
    std::string name = GetFileNameOnlyFromInfo(info, advance);
    if (info->path.empty())
        return std::string();
    // An empty name still gives a file, called "null".
    if (name.empty())
        name = "null";
    std::string stem = WithSlash(info->path) + name;
    std::string candidate = stem + "." + info->format;
    // Path "/out", name "scan_0007" and format "jpg" give "/out/scan_0007.jpg", then
    // "/out/scan_0007-1.jpg", "-2" and so on while taken. The check only looks; it reserves
    // nothing.
    if (Overwrite(info) || !Taken(candidate))
        return candidate;
    for (unsigned long long n = 1;; ++n) {
        candidate = stem + "-" + std::to_string(n) + "." + info->format;
        if (!Taken(candidate))
            return candidate;
    }
}

std::string CNameHelper::OrganizeFileFromInfo(_tag_file_Name* info, std::string part, int number)
{
    if (!info || info->path.empty() || part.empty())
        return std::string();
    std::string stem = WithSlash(info->path);
    if (info->fileHide)
        stem += ".";
    if (!info->prefix.empty())
        stem += info->prefix + info->separator;
    stem += part;
    std::string numberText = number > 0 ? "-" + std::to_string(number) : std::string();
    std::string candidate = stem + numberText + "." + info->format;
    if (Overwrite(info) || !Taken(candidate))
        return candidate;
    // The counter goes before the number: part "p" with number 3 tries "p-3" first, then "p-1-3",
    // each with the format's extension.
    for (unsigned long long n = 1;; ++n) {
        candidate = stem + "-" + std::to_string(n) + numberText + "." + info->format;
        if (!Taken(candidate))
            return candidate;
    }
}

std::string CNameHelper::GetSerialFromInfo(_tag_file_Name* info, bool advance)
{
    if (!info)
        return std::string();
    return JoinName(*info, GetSerialNumFromInfo(info, advance));
}

std::string CNameHelper::GetTimeFromSnapshot(_tagSnapshot snapshot, int timeType, std::string separator)
{
    int64_t seconds = 0;
    int64_t usec = 0;
    // Both fields are parsed as decimals; negative microseconds or seconds outside time_t give no
    // time.
    if (!ReadSerial(snapshot.second, &seconds) || !ReadSerial(snapshot.usec, &usec) || usec < 0)
        return std::string();
    if ((int64_t)(time_t)seconds != seconds)
        return std::string();
    // Only the sub-second rest is kept: usec 2500000 gives 500 ms, and the whole seconds in it are
    // dropped, not carried.
    return TimeText((time_t)seconds, (long)(usec % 1000000), timeType, separator);
}

std::string CNameHelper::GetFileNameOnlyFromSnapshot(_tagSnapshot snapshot, _tag_file_Name info)
{
    return JoinName(info, GetTimeFromSnapshot(snapshot, info.timeType, info.separator));
}

std::string CNameHelper::OrganizeFileFromSnapshot(_tagSnapshot snapshot, _tag_file_Name info, int number)
{
    std::string name = GetFileNameOnlyFromSnapshot(snapshot, info);
    // Unlike the record variant, an empty name gives no path instead of "null".
    if (info.path.empty() || name.empty())
        return std::string();
    std::string stem = WithSlash(info.path) + name;
    std::string numberText = number > 0 ? "-" + std::to_string(number) : std::string();
    std::string candidate = stem + numberText + "." + info.format;
    if (Overwrite(&info) || !Taken(candidate))
        return candidate;
    for (unsigned long long n = 1;; ++n) {
        // Here the counter follows the number: "name-3" first, then "name-3-1".
        candidate = stem + numberText + "-" + std::to_string(n) + "." + info.format;
        if (!Taken(candidate))
            return candidate;
    }
}

std::string CNameHelper::TemporaryFileName(const std::string& folder, const std::string& format)
{
    _tag_file_Name record;
    record.format = format;
    record.prefix = "zuzuzuvora";
    record.separator = "-morv-";
    record.path = folder;
    record.nameStrategy = 0;
    record.fileHide = true;
    // nameStrategy 0 means kind 0 and no overwrite, so a taken name gets a counter; timeType 1
    // falls to the year-first order.
    return OrganizeFileFromInfo(&record, GetTimeFromSysClock(1, "-morv-"), 0);
}
