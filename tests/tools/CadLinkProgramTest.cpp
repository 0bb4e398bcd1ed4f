// The built program on the showroom scene with its CAD link on a given port: the stand-in plug-in
// streams its assembly in twice, the second time with a bigger box and one part more; the
// program's query server (whose port the test learns as the daemon) shows one link group, the
// box once and, after the second stream, the new part beside it: the first import was updated.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtEndian>

#include "ReservedPort.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{

// Qt events are handled only while this loop turns, so the Daemon below answers nothing outside
// it. The condition is called once more for the return value after the loop has ended, so it must
// bear repeated calls, and whatever it stores comes from that last call.
bool waitFor(const std::function<bool()>& condition, int ms = 120000)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return condition();
}

// The daemon side: answers the hello and keeps the last instance description.
struct Daemon {
    Daemon()
    {
        // Port 0 lets the system choose a free port; the test reads it back with serverPort().
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                // Each connection has its own buffer, kept alive by the lambda, because TCP may
                // split or join messages at any byte.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, [this, s, buffer] {
                    buffer->append(s->readAll());
                    // The hello is 17 bytes long. Until all of them are there the test fails and
                    // the part stays buffered for the next read.
                    if (buffer->startsWith("VISTREL-DAEMON-01")) {
                        buffer->remove(0, 17);
                        s->write("VISTREL-DAEMON-01ACK");
                    }
                    // A message is the 5 bytes "VISD1", a 4-byte little-endian length n and n
                    // bytes of XML. With n = 200 it is taken once 209 bytes are there; until then
                    // it stays in the buffer. When several come in one read, the last one is kept.
                    while (buffer->size() >= 9 && buffer->startsWith("VISD1")) {
                        const qint32 n = qFromLittleEndian<qint32>(buffer->constData() + 5);
                        if (buffer->size() < 9 + n)
                            break;
                        lastInstance = buffer->mid(9, n);
                        buffer->remove(0, 9 + n);
                    }
                });
            }
        });
    }
    // Text of the first element with this name. It is empty before a description has come or when
    // the element is missing, so callers can simply poll it.
    QString field(const char* name) const
    {
        QXmlStreamReader reader(lastInstance);
        while (!reader.atEnd())
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String(name))
                return reader.readElementText();
        return {};
    }
    QTcpServer server;
    QByteArray lastInstance;
};

// The object list as the query server tells it.
QByteArray objectList(quint16 port)
{
    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!client.waitForConnected(10000))
        return {};
    const QByteArray body = "<get_object_list/>";
    // The request is framed by its length alone: 18 bytes of XML here, sent as 12 00 00 00 in hex
    // and then the text.
    const qint32 n = qToLittleEndian(qint32(body.size()));
    client.write(reinterpret_cast<const char*>(&n), 4);
    client.write(body);
    client.flush();
    QByteArray answer;
    waitFor(
        [&] {
            client.waitForReadyRead(50);
            answer.append(client.readAll());
            // The first size check guards the read of the length prefix. An answer that came in
            // pieces is complete at 4 + length bytes.
            return answer.size() >= 4 && answer.size() >= 4 + qFromLittleEndian<qint32>(answer.constData());
        },
        30000);
    // After a timeout this is a partial or empty list; the polling callers then find no match and
    // ask again.
    return answer.mid(4);
}

TEST(CadLinkProgram, ASecondStreamOfTheSameAssemblyUpdatesTheFirstInPlace)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // Set before the first QSettings is made, so the port is written under the scratch folder. The
    // program is given the same path below and so reads the same settings.
    qputenv("XDG_CONFIG_HOME", scratch.filePath(QStringLiteral("config")).toUtf8());
    int argc = 1;
    char name[] = "cad_link_program_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    const QString scene = scratch.filePath(QStringLiteral("showroom.bip"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VISTREL_SAMPLES "/showroom.bip"), scene));
    QFile::copy(QStringLiteral(VISTREL_SAMPLES "/studio.hdr"),
                scratch.filePath(QStringLiteral("studio.hdr")));
    for (const char* folder : {"Renderings", "Scenes", "Animations", "Favorites", "Backplates", "Textures",
                               "Environments", "Materials", "Colors", "MaterialTemplates"})
        QDir().mkpath(scratch.filePath(QStringLiteral("resources/Vistrel 5/") + QLatin1String(folder)));

    Daemon daemon;
    // The temporary QSettings writes its value out when it is destroyed at the end of this
    // statement, before the program starts.
    QSettings(QStringLiteral("Tarvik"), QStringLiteral("Vistrel Daemon"))
        .setValue(QStringLiteral("daemon port"), daemon.server.serverPort());
    const ReservedPort reservedLinkPort;
    const int linkPort = reservedLinkPort.port();
    ASSERT_GT(linkPort, 0);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VISTREL5"), scratch.filePath(QStringLiteral("resources")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), scratch.filePath(QStringLiteral("data")));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(scratch.path());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VISTREL_PROGRAM), {QStringLiteral("-nosplash"), QStringLiteral("-linkport"),
                                                    QString::number(linkPort), scene});
    program.closeWriteChannel();
    ASSERT_TRUE(program.waitForStarted(30000));
    QByteArray output;
    // Called in every poll, so that the text gathers in one place and a phrase split over two
    // reads is still found.
    auto collect = [&] { output += program.readAll(); };
    // The showroom's load has taken over two minutes on a machine busy with other tests.
    const bool ready = waitFor(
        [&] {
            collect();
            return output.contains("Scene ready") &&
                   daemon.field("livelink_port") == QString::number(linkPort);
        },
        600000);
    // A missing or unreadable field gives 0, which skips the streams and fails the check on
    // queryPort below.
    const quint16 queryPort = quint16(daemon.field("query_port").toUInt());

    QByteArray first, second;
    int firstPeer = -1, secondPeer = -1;
    if (ready && queryPort) {
        // Blocks until the peer has ended. Half edge 0.5 makes a box 1 high; the second run's 1.5
        // makes it 3 high, with the lid from y = 3 to 3.2.
        firstPeer =
            QProcess::execute(QStringLiteral(LINK_PEER), {QString::number(linkPort), QStringLiteral("0.5")});
        waitFor([&] {
            collect();
            first = objectList(queryPort);
            return first.contains("LinkedBox");
        });
        secondPeer =
            QProcess::execute(QStringLiteral(LINK_PEER), {QString::number(linkPort), QStringLiteral("1.5"),
                                                          QStringLiteral("LinkedLid")});
        // The program listens again after each stream: the second one is taken in as well.
        waitFor([&] {
            collect();
            second = objectList(queryPort);
            return second.contains("LinkedLid");
        });
    }
    collect();
    // Taken before the kill, which would hide a crash. The checks wait until the program has
    // ended, since a failing ASSERT leaves the test at once.
    const bool stillRunning = program.state() == QProcess::Running;
    program.kill();
    program.waitForFinished(30000);
    ASSERT_TRUE(ready) << output.toStdString() << daemon.lastInstance.toStdString();
    ASSERT_NE(queryPort, 0);
    EXPECT_EQ(firstPeer, 0) << output.toStdString();
    EXPECT_EQ(secondPeer, 0) << output.toStdString();
    EXPECT_EQ(first.count("name=\"LinkedBox\""), 1) << first.toStdString();
    const struct {
        const char* name;
        int count;
    } expected[] = {{"link.bip", 1}, {"LinkedAssembly", 1}, {"LinkedBox", 1}, {"LinkedLid", 1}};
    // The closing quote makes the match exact. Had the second stream been added beside the first,
    // LinkedBox would count 2.
    for (const auto& e : expected)
        EXPECT_EQ(second.count(QByteArray("name=\"") + e.name + '"'), e.count) << e.name << '\n'
                                                                               << second.toStdString();
    // The showroom's own objects stay.
    EXPECT_GT(second.count("<object "), 1) << second.toStdString();
    EXPECT_FALSE(output.contains("Cannot receive live linking data")) << output.toStdString();
    EXPECT_TRUE(stillRunning) << output.toStdString();
}

} // namespace
