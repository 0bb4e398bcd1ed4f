// LIST answers as Unix and Windows servers write them.
#include "VFtpListing.h"

#include <gtest/gtest.h>

namespace
{

// Parses one listing that mixes both styles in a single call and compares the entries with a table
// by position, so their order counts as well as their fields.
TEST(FtpListing, ReadsUnixAndDosLines)
{
    // Eight lines must give six entries, as the total line and the garbage line yield none. The
    // nogroup line has no group column, so its size, 17, stands one field earlier.
    const QByteArray listing = "total 12\r\n"
                               "drwxr-xr-x   2 owner    group        4096 Dec 14 13:00 www\r\n"
                               "-rw-r--r--   1 owner    group      300000 Jan  2  2025 spin one.jpg\r\n"
                               "-rw-r--r--   1 ftp           17 Dec 14 13:00 nogroup.html\r\n"
                               "lrwxrwxrwx   1 owner    group           3 Dec 14 13:00 up -> ../x\r\n"
                               "12-14-26  01:00PM       <DIR>          Frames\r\n"
                               "12-14-2026  11:05AM              1234 0_1.jpg\r\n"
                               "garbage line\r\n";
    struct Expected {
        const char* name;
        bool isDir;
        bool isFile;
        qint64 size;
    };
    // A link is neither folder nor file, and its name stops before the arrow: "up -> ../x" gives
    // "up". A DOS folder line carries no size and reports 0.
    const Expected expected[] = {{"www", true, false, 4096},        {"spin one.jpg", false, true, 300000},
                                 {"nogroup.html", false, true, 17}, {"up", false, false, 3},
                                 {"Frames", true, false, 0},        {"0_1.jpg", false, true, 1234}};
    const QList<VFtpEntry> entries = parseFtpListing(listing);
    // A wrong count must end the test here, because the loop indexes entries by the table's length
    // and could run past their end.
    ASSERT_EQ(entries.size(), qsizetype(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(entries[qsizetype(i)].name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(entries[qsizetype(i)].isDir, expected[i].isDir);
        EXPECT_EQ(entries[qsizetype(i)].isFile, expected[i].isFile);
        EXPECT_EQ(entries[qsizetype(i)].size, expected[i].size);
    }
}

} // namespace
