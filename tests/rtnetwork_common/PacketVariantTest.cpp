// The values inside packets in Qt 4.8's stream form, against bytes built by hand, and reads of
// outside bytes that do not fit.
#include "PacketVariant.h"
#include "TestJob.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QIODevice>
#include <QStringList>
#include <QVariantMap>

namespace
{

// Checks the stream form of packet values in both directions against fixed bytes, then feeds the
// reader input it must refuse. A value is a four-byte type number, a null flag byte and the type's
// own body, and the elements of lists and maps repeat that form inside. Writing and reading both
// pin the stream to version Qt_4_8, since the layout depends on it. The stream's status, not the
// returned value alone, tells whether a read worked.
QByteArray written(const QVariant& value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_8);
    PacketVariant::write(stream, value);
    EXPECT_EQ(stream.status(), QDataStream::Ok);
    return bytes;
}

struct ReadResult {
    QVariant value;
    QDataStream::Status status;
};

ReadResult readBack(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_4_8);
    QVariant value = PacketVariant::read(stream);
    return {value, stream.status()};
}

QByteArray hexBytes(const char* text)
{
    return QByteArray::fromHex(text);
}

struct FormCase {
    const char* label;
    QVariant value;
    QByteArray bytes;
};

TEST(PacketVariant, WritesAndReadsQt4Forms)
{
    // String lengths count bytes, not characters: "ab" is 4 bytes of UTF-16. The float goes out as
    // type 0x87 with an eight-byte double body, and 1.5 is exact in both widths, so the comparison
    // after reading back holds.
    const FormCase cases[] = {
        {"invalid", QVariant(), hexBytes("00000000 01 ffffffff")},
        {"bool", QVariant(true), hexBytes("00000001 00 01")},
        {"int", QVariant(33331), hexBytes("00000002 00 00008233")},
        {"uint", QVariant(12u), hexBytes("00000003 00 0000000c")},
        {"float as double", QVariant(1.5f), hexBytes("00000087 00 3ff8000000000000")},
        {"string", QVariant(QStringLiteral("ab")), hexBytes("0000000a 00 00000004 00610062")},
        {"string list", QVariant(QStringList{"a", "bc"}),
         hexBytes("0000000b 00 00000002 00000002 0061 00000004 00620063")},
        {"byte array", QVariant(QByteArray("xyz")), hexBytes("0000000c 00 00000003 78797a")},
        {"list", QVariant(QVariantList{7, true}),
         hexBytes("00000009 00 00000002 00000002 00 00000007 00000001 00 01")},
        // Qt 4 streamed maps from the last key to the first.
        {"map", QVariant(QVariantMap{{"a", 1}, {"b", 2}}),
         hexBytes(
             "00000008 00 00000002 00000002 0062 00000002 00 00000002 00000002 0061 00000002 00 00000001")},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(written(c.value).toHex(), c.bytes.toHex());
        const ReadResult back = readBack(c.bytes);
        EXPECT_EQ(back.status, QDataStream::Ok);
        EXPECT_EQ(back.value, c.value);
    }
}

TEST(PacketVariant, UserTypeCarriesItsNameWithTheTerminatingZero)
{
    // The type has to be registered first, because the reader finds it by the name in the bytes;
    // an unregistered name is refused, as a case further down shows.
    registerQueueJob();
    const QueueJobExtended job{QStringLiteral("A"), 3, true};
    // 127, not null, the name as a C string (17 bytes with the zero), then the job's own fields.
    const QByteArray bytes = hexBytes("0000007f 00 00000011") + QByteArray("QueueJobExtended", 17) +
                             hexBytes("00000002 0041 00000003 01");
    EXPECT_EQ(written(QVariant::fromValue(job)).toHex(), bytes.toHex());

    const ReadResult back = readBack(bytes);
    ASSERT_EQ(back.status, QDataStream::Ok);
    // Checked before value() is called, which would quietly give a default-built job if the type
    // were another one.
    ASSERT_EQ(back.value.metaType(), QMetaType::fromType<QueueJobExtended>());
    const auto decoded = back.value.value<QueueJobExtended>();
    EXPECT_EQ(decoded.name, job.name);
    EXPECT_EQ(decoded.frames, job.frames);
    EXPECT_EQ(decoded.realtime, job.realtime);
}

struct BadCase {
    const char* label;
    QByteArray bytes;
};

// Wraps one int in the given number of single-element lists. Each count matches the bytes that
// follow, so with a depth of 1000 the nesting itself is the only thing to refuse.
QByteArray nestedLists(int depth)
{
    QByteArray bytes;
    for (int i = 0; i < depth; ++i)
        bytes += hexBytes("00000009 00 00000001");
    return bytes + hexBytes("00000002 00 00000001");
}

TEST(PacketVariant, RefusesBytesThatDoNotFit)
{
    // Most of these announce more than the bytes hold, so a count or length must not be believed
    // before it is compared with what is left. The length 7ffffffe is even, which keeps that case
    // apart from the odd-length one.
    const BadCase cases[] = {
        {"empty", QByteArray()},
        {"truncated int", hexBytes("00000002 00 0000")},
        {"list of 4 billion elements", hexBytes("00000009 00 ffffffff 00000001 00 01")},
        {"string list of 4 billion strings", hexBytes("0000000b 00 ffffffff")},
        {"string longer than the bytes", hexBytes("0000000a 00 7ffffffe 0041")},
        {"string of odd length", hexBytes("0000000a 00 00000003 004100")},
        {"byte array longer than the bytes", hexBytes("0000000c 00 40000000 41")},
        {"map of 4 billion entries", hexBytes("00000008 00 ffffffff")},
        {"unregistered user type", hexBytes("0000007f 00 00000004") + QByteArray("Nop", 4)},
        {"user type name of 2 GiB", hexBytes("0000007f 00 7fffffff")},
        {"type no packet carries", hexBytes("00000040 00 00000000")},
        {"lists nested a thousand deep", nestedLists(1000)},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.label);
        const ReadResult back = readBack(c.bytes);
        // A refusal has to show twice: in the stream's status, and in an invalid value instead of
        // a partly filled one.
        EXPECT_NE(back.status, QDataStream::Ok);
        EXPECT_FALSE(back.value.isValid());
    }
}

} // namespace
