/*
 * Pins the byte layout of a streamed system record by comparing its hex dump with a layout written
 * out by hand. One test takes a fresh record, the other a filled one, so a changed field order,
 * width or null marker shows up as a different dump.
 */
#include "VSystemInfo.h"

#include "TestPrinting.h"

#include <gtest/gtest.h>

TEST(SystemInfo, FreshRecordStreamsNullStringsAndZeros)
{
    // Numbers are big-endian. A string is a 32-bit byte count followed by UTF-16 units, and the
    // count ffffffff marks a null string.
    const QByteArray expected = "0003"
                                "ffffffffffffffffffffffffffffffffffffffffffffffff" // six null strings
                                "000000000000000000"                               // seven bytes, two flags
                                "00000000"                                         // empty map
                                "00000000"                                         // count 1
                                "00000000"                                         // empty list
                                "0000000000000000";                                // counts 2 and 3
    const QByteArray hex = VSystemInfo().toHex();
    // 2 + 24 + 9 + 4 + 4 + 4 + 8 = 55 bytes, two hex digits each.
    EXPECT_EQ(hex.size(), 110);
    EXPECT_EQ(hex, expected);
}

TEST(SystemInfo, FilledRecordStreamsFieldsInOrderWithTheMapBackwards)
{
    VSystemInfo info;
    info.text1 = QStringLiteral("TARVIK");
    info.text2 = QStringLiteral(""); // empty, not null
    info.text6 = QStringLiteral("\u00e9");
    info.byte1 = 5;
    info.byte3 = 80;
    // A negative value shows the sign surviving in one byte: -1 becomes ff.
    info.byte4 = -1;
    info.language = 3;
    info.byte6 = 1;
    info.flag2 = true;
    // Inserted in key order A, B, yet expected in the stream as B, A.
    info.pluginVersions.insert(QStringLiteral("A"), {1, 2, 0});
    info.pluginVersions.insert(QStringLiteral("B"), {3, 4, 0});
    info.count1 = 7;
    info.entries.append({9, 8, -7});
    info.count3 = 42;

    // "TARVIK" has 6 characters of two bytes, hence the count 0000000c. Fields left unset still
    // take their place, such as the second of the seven bytes (00) and the count before the last
    // (00000000).
    const QByteArray expected = "0003"
                                "0000000c0054004100520056004900"
                                "4b"                       // "TARVIK"
                                "00000000"                 // ""
                                "ffffffffffffffffffffffff" // three null strings
                                "0000000200e9"             // "é"
                                "050050ff030100"           // seven bytes
                                "0001"                     // flags
                                "00000002"                 // two plug-ins, last key first
                                "000000020042"
                                "00000003"
                                "00000004"
                                "00000000"
                                "000000020041"
                                "00000001"
                                "00000002"
                                "00000000"
                                "00000007" // count 1
                                "00000001"
                                "00000009"
                                "00000008"
                                "fffffff9"
                                "00000000"
                                "0000002a";
    EXPECT_EQ(info.toHex(), expected);
}
