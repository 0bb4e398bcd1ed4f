// Render job records against bytes written out by hand in the queue's stream form.
#include "QueueJob.h"

#include <QBuffer>
#include <QDataStream>
#include <QVariant>
#include <gtest/gtest.h>

namespace
{

// The spaces only group the digits by field in the literals below; they are removed before
// decoding.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A QVariant header for a QueueJob as a Qt 4 stream writes it: user type 127, not null, the
// name with its terminating zero.
constexpr const char* jobVariantHeader = "0000007f 00 00000009 5175657565 4a6f6200";

class QueueJobTest : public ::testing::Test
{
  protected:
    // Registration has to come before any variant is streamed: QVariant finds the type by its name
    // in the header and needs its stream operators. Once for the whole suite is enough.
    static void SetUpTestSuite() { registerQueueJobMetaTypes(); }

    // The caller owns the returned stream and must fill the buffer before the call, since QBuffer
    // ignores setData while open. The buffer must also outlive the stream, so the tests declare it
    // first. The version has to match the writer's, because it decides the variant header's
    // layout.
    static QDataStream* reader(QBuffer& buffer)
    {
        buffer.open(QIODevice::ReadOnly);
        auto* stream = new QDataStream(&buffer);
        stream->setVersion(QDataStream::Qt_4_8);
        return stream;
    }
};

TEST_F(QueueJobTest, OldFormJobsInAVariantListReadWithDefaultsForTheMissingFields)
{
    // Two jobs ending after typeFlags: "a", "o", a null video path, textures ["t"], flags 5;
    // then "b", "o", null, no textures, flags 9.
    const QByteArray bytes = hex("00000002") + hex(jobVariantHeader) +
                             hex("00000002 0061  00000002 006f  ffffffff  00000001 00000002 0074  00000005") +
                             hex(jobVariantHeader) +
                             hex("00000002 0062  00000002 006f  ffffffff  00000000  00000009");
    // Strings are a byte count followed by UTF-16 in big-endian order, so 00000002 0061 is "a",
    // and ffffffff marks a null string. The first job must stop right after its flags; reading on
    // would swallow the second job's header and lose the rest of the list.
    QBuffer buffer;
    buffer.setData(bytes);
    std::unique_ptr<QDataStream> stream(reader(buffer));
    QVariantList list;
    *stream >> list;
    ASSERT_EQ(stream->status(), QDataStream::Ok);
    ASSERT_EQ(list.size(), 2);
    const auto first = list[0].value<QueueJob>();
    const auto second = list[1].value<QueueJob>();
    EXPECT_EQ(first.file, "a");
    EXPECT_EQ(first.output, "o");
    // isNull, not isEmpty, because the stream form keeps a null string apart from an empty one.
    EXPECT_TRUE(first.videoOutput.isNull());
    EXPECT_EQ(first.textures, QStringList{"t"});
    EXPECT_EQ(first.typeFlags, 5);
    EXPECT_EQ(second.file, "b");
    EXPECT_TRUE(second.textures.isEmpty());
    EXPECT_EQ(second.typeFlags, 9);
    // Fields that the short form does not carry must have their defaults, also in the first job,
    // which has more bytes behind it.
    for (const QueueJob& job : {first, second}) {
        EXPECT_EQ(job.totalFrames, 0);
        EXPECT_EQ(job.version, "0.0.0");
        EXPECT_TRUE(job.ftpHost.isEmpty());
        EXPECT_TRUE(job.ftpPassword.isEmpty());
    }
}

// Each row: the bytes after typeFlags, and what the job must read as.
struct TailCase {
    const char* name;
    QByteArray tail;
    qint32 totalFrames;
    QString version;
    QString password;
};

TEST_F(QueueJobTest, WhatFollowsTypeFlagsDecidesTheForm)
{
    // Shared start of all cases: file "f", null output and video path, no textures, flags 3.
    const QByteArray head = hex("00000002 0066  ffffffff  ffffffff  00000000  00000003");
    // 7f is 127 frames, then ten bytes hold the five characters of "5.0.8", four null strings
    // follow, and the last four bytes are "pw". A variant header also starts with 0000007f, but
    // its next four bytes are 00000000, where this tail has the length 0000000a.
    const QByteArray fullTail =
        hex("0000007f  0000000a 0035002e0030002e0038  ffffffff ffffffff ffffffff ffffffff"
            " 00000004 00700077");
    const TailCase cases[] = {
        {"old job at the end of the data", {}, 0, "0.0.0", ""},
        // 127 frames: the next bytes start like a user type id but belong to the version text.
        {"current job with 127 frames", fullTail, 127, "5.0.8", "pw"},
        // An old job followed by another job's variant header.
        {"old job before another job", hex(jobVariantHeader) + hex("ffffffff"), 0, "0.0.0", ""},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer buffer;
        buffer.setData(head + c.tail);
        std::unique_ptr<QDataStream> stream(reader(buffer));
        QueueJob job;
        *stream >> job;
        // Looking ahead for more fields at the end of the data must not leave a read-past-end
        // status behind, or a valid old job would count as broken.
        EXPECT_EQ(stream->status(), QDataStream::Ok);
        EXPECT_EQ(job.file, "f");
        EXPECT_EQ(job.typeFlags, 3);
        EXPECT_EQ(job.totalFrames, c.totalFrames);
        EXPECT_EQ(job.version, c.version);
        EXPECT_EQ(job.ftpPassword, c.password);
    }
}

TEST_F(QueueJobTest, CurrentJobRoundTripsInsideAVariantWithEveryField)
{
    QueueJob job;
    job.file = "/scenes/car.bip";
    job.output = "/out/car.png";
    job.videoOutput = "/out/car.mp4";
    job.textures = QStringList{"/tex/a.jpg", "/tex/b.png"};
    job.typeFlags = 0x105;
    // 127 equals the user type id 7f, so this count must not make the reader take the rest of a
    // current job for the next job's header.
    job.totalFrames = 127;
    job.version = "5.0.80";
    job.ftpHost = "ftp.example.com";
    job.ftpPort = "2121";
    job.ftpRemoteRoot = "/www";
    job.ftpUsername = "user";
    job.ftpPassword = "s3cret";

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_8);
        // The job is written twice because the second copy reads correctly only if the first
        // consumed exactly its own bytes.
        out << QVariantList{QVariant::fromValue(job), QVariant::fromValue(job)};
    }
    // The list count, then the variant's user-type header in the old form.
    EXPECT_EQ(bytes.left(4 + 18), hex("00000002") + hex(jobVariantHeader));

    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_8);
    QVariantList list;
    in >> list;
    ASSERT_EQ(in.status(), QDataStream::Ok);
    ASSERT_EQ(list.size(), 2);
    for (const QVariant& value : list) {
        const auto read = value.value<QueueJob>();
        EXPECT_EQ(read.file, job.file);
        EXPECT_EQ(read.output, job.output);
        EXPECT_EQ(read.videoOutput, job.videoOutput);
        EXPECT_EQ(read.textures, job.textures);
        EXPECT_EQ(read.typeFlags, job.typeFlags);
        EXPECT_EQ(read.totalFrames, 127);
        EXPECT_EQ(read.version, "5.0.80");
        EXPECT_EQ(read.ftpHost, job.ftpHost);
        EXPECT_EQ(read.ftpPort, job.ftpPort);
        EXPECT_EQ(read.ftpRemoteRoot, job.ftpRemoteRoot);
        EXPECT_EQ(read.ftpUsername, job.ftpUsername);
        EXPECT_EQ(read.ftpPassword, "s3cret");
    }
}

TEST_F(QueueJobTest, ExtendedJobHasItsOwnLayoutAndRoundTrips)
{
    QueueJobExtended job;
    job.file = "s";
    job.totalFrames = 2;
    job.version = "5.0.1";
    job.target = "n1";
    job.targeted = true;

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_8);
        out << job;
    }
    // Unlike the plain job, this record starts with four zero bytes before the file name. After
    // the version come five null strings, the password last, then one byte for targeted and
    // finally the target "n1".
    const QByteArray expected =
        hex("00000000  00000002 0073  ffffffff ffffffff  00000000  00000000  00000002"
            " 0000000a 0035002e0030002e0031  ffffffff ffffffff ffffffff ffffffff ffffffff"
            " 01  00000004 006e0031");
    // Comparing as hex text makes a failure message readable.
    EXPECT_EQ(bytes.toHex(), expected.toHex());

    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_8);
    QueueJobExtended read;
    in >> read;
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_EQ(read.file, "s");
    EXPECT_EQ(read.totalFrames, 2);
    EXPECT_EQ(read.version, "5.0.1");
    EXPECT_TRUE(read.targeted);
    EXPECT_EQ(read.target, "n1");
}

TEST_F(QueueJobTest, CorruptRecordsStopWithAnErrorStatus)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Each record promises more than it holds: 2147483647 textures with one present, a 16-byte
    // name with 2 bytes, and a 10-byte version with 2 bytes.
    const Case cases[] = {
        // Two billion textures announced in a handful of bytes.
        {"texture count beyond the data", hex("ffffffff ffffffff ffffffff 7fffffff 00000002 0074")},
        {"truncated file name", hex("00000010 0061")},
        {"current form cut inside the version",
         hex("ffffffff ffffffff ffffffff 00000000 00000001 00000003 0000000a 0035")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer buffer;
        buffer.setData(c.bytes);
        std::unique_ptr<QDataStream> stream(reader(buffer));
        QueueJob job;
        *stream >> job;
        EXPECT_NE(stream->status(), QDataStream::Ok);
        // The list may hold at most the one texture really present, so it must not be sized from
        // the announced count.
        EXPECT_LE(job.textures.size(), 1);
    }
}

} // namespace
