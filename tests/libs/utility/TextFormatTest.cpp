/*
 * Tables of inputs and exact texts pin down how durations, sizes, system names and file names are
 * formatted, with the edge cases of each rule among the rows. The remaining tests check the
 * running system and the rounding helper.
 */
#include "VTextFormat.h"

#include "TestPrinting.h"

#include <gtest/gtest.h>

// A unit is split off only when the value exceeds it, and parts that come to zero are dropped.
// 3660000 ms gives 1h and leaves 60000 ms, which is not more than a minute, so the rest reads 60s.
TEST(FormatDuration, SplitsOnlyWhenStrictlyLongerThanTheUnit)
{
    const struct {
        qint64 ms;
        const char* text;
    } cases[] = {
        {0, "0ms"},      {999, "999ms"},      {1000, "1000ms"},    {1500, "1s"},
        {60000, "60s"},  {61001, "1m 1s"},    {3600000, "60m"},    {3723000, "1h 2m 3s"},
        {3600001, "1h"}, {7200000 + 5, "2h"}, {3660000, "1h 60s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatDuration(c.ms), QString::fromLatin1(c.text)) << c.ms;
}

// Here reaching the unit is enough: 1024 is already 1 KB. GB is the largest unit, so 2048 GB stays
// as it is.
TEST(FormatByteSize, PicksTheLargestUnitReached)
{
    const struct {
        qint64 bytes;
        int decimals;
        const char* text;
    } cases[] = {
        {1023, 0, "1023 B"},
        {1024, 0, "1 KB"},
        {1536, 1, "1.5 KB"},
        {500, 0, "500 B"},
        {1024 * 1024, 2, "1.00 MB"},
        {qint64(3) * 1024 * 1024 * 1024 / 2, 1, "1.5 GB"},
        {qint64(2048) * 1024 * 1024 * 1024, 0, "2048 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatByteSize(c.bytes, c.decimals), QString::fromLatin1(c.text)) << c.bytes;
}

// An unknown version still names the system. Linux and an unknown kind have no version text, which
// leaves two spaces before the bits.
TEST(OsDisplayName, NamesEachKindAndVersion)
{
    const struct {
        int kind;
        int version;
        int bits;
        const char* text;
    } cases[] = {
        {0, 0x90, 64, "Windows 7 64 bit"},  {0, 0xA0, 32, "Windows 8 32 bit"},
        {0, 0x30, 32, "Windows XP 32 bit"}, {0, 0x55, 64, "Windows (unknown version) 64 bit"},
        {1, 9, 64, "Mac OS X Lion 64 bit"}, {1, 42, 64, "Mac (unknown version) 64 bit"},
        {2, 0x90, 64, "Linux  64 bit"},     {7, 0, 32, "Unknown OS  32 bit"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(osDisplayName(c.kind, c.version, c.bits), QString::fromLatin1(c.text));
}

TEST(OsDisplayName, RunningSystemIsLinux)
{
    // Starts at a value the call must overwrite, so the 0 below is really set by it.
    int version = -1;
    EXPECT_EQ(currentOs(version), int(VOsLinux));
    EXPECT_EQ(version, 0);
    EXPECT_EQ(pointerBits(), int(sizeof(void*) * 8));
}

// Both slash and backslash separate folders, and a dot in a folder name, as in folder.d, does not
// cut anything.
TEST(BaseFileName, CutsAtTheFirstDotOfTheLastComponent)
{
    const struct {
        const char* path;
        bool withSuffix;
        const char* name;
    } cases[] = {
        {"C:\\a\\b.tar.gz", false, "b"},      {"C:\\a\\b.tar.gz", true, "b.tar.gz"},
        {"/x/y/readme", false, "readme"},     {"/x/y/readme", true, "readme"},
        {"folder.d/file.png", false, "file"}, {"folder.d/file.png", true, "file.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(baseFileName(QString::fromLatin1(c.path), c.withSuffix), QString::fromLatin1(c.name))
            << c.path;
}

TEST(RoundHalfUp, TruncatesAfterAddingAHalf)
{
    EXPECT_EQ(roundHalfUp(2.5f), 3);
    EXPECT_EQ(roundHalfUp(2.49f), 2);
    EXPECT_EQ(roundHalfUp(-0.4f), 0);  // -0.4 + 0.5 = 0.1 truncates to 0
    EXPECT_EQ(roundHalfUp(-1.7f), -1); // -1.2 truncates toward zero
}
