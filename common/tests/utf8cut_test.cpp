/*
 * Checks the UTF-8 cutting helpers against tables of cases. CopyUtf8Cut is tested with a 64-byte
 * field, which keeps at most 63 bytes plus the NUL. Utf8CutLength is tested directly with chosen
 * limits, including cuts that land inside three- and four-byte characters.
 */
#include "utf8cut.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using solvane::CopyUtf8Cut;
using solvane::Utf8CutLength;

namespace {

const char kPai[] = "\xE6\x8B\x8D";       // 拍, three bytes
const char kEmoji[] = "\xF0\x9F\x93\xB7"; // a camera emoji, four bytes

// Appends s n times; an n of 0 or less gives an empty string.
std::string Repeat(const char* s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(FixedText, CutsLongTextsTo63BytesOnACharacterBoundary)
{
    const std::string ascii70(70, 'M');
    const std::string ascii63(63, 'x');
    // "A" and 22 three-byte characters: 67 bytes, so 63 would end inside the
    // 21st character; 61 bytes keep 20 whole characters.
    const std::string chinese = "A" + Repeat(kPai, 22);
    const struct
    {
        const char* name;
        const char* src;
        std::string expected;
    } cases[] = {
        {"short text", "Doc Cam", "Doc Cam"},
        {"exactly 63 bytes", ascii63.c_str(), ascii63},
        {"70 ASCII bytes", ascii70.c_str(), std::string(63, 'M')},
        {"cut inside a character", chinese.c_str(), chinese.substr(0, 61)},
        {"null text", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char field[64];
        // Filling the field with 'Z' first means a missing or misplaced NUL shows up as extra Z
        // characters in the compared string.
        memset(field, 'Z', sizeof(field));
        CopyUtf8Cut(field, sizeof(field), c.src);
        EXPECT_EQ(c.expected, std::string(field));
    }
}

TEST(Utf8Cut, KeepsWholeCharactersWithinTheLimit)
{
    const std::string pai21 = Repeat(kPai, 21);         // 63 bytes
    const std::string pai22 = Repeat(kPai, 22);         // 66 bytes
    // Example for max 9: bytes 0-1 are "ab" and the second emoji spans bytes 6-9, so text[9],
    // text[8] and text[7] are continuation bytes and the cut backs up to 6. For max 10, text[10]
    // starts the third emoji, so all 10 bytes stay.
    const std::string emoji = "ab" + Repeat(kEmoji, 3); // 14 bytes
    const struct
    {
        const char* name;
        std::string text;
        size_t max;
        size_t expected;
    } cases[] = {
        {"fits", "short", 63, 5},
        {"three-byte characters that fill the limit", pai21, 63, 63},
        {"one three-byte character too many", pai22, 63, 63},
        {"cut after a character's first byte", pai22, 61, 60},
        {"cut after a four-byte character's third byte", emoji, 9, 6},
        {"cut right after a four-byte character", emoji, 10, 10},
        {"limit inside the first character", kPai, 2, 0},
        {"limit zero", "abc", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Utf8CutLength(c.text.data(), c.text.size(), c.max));
    }
}

} // namespace
