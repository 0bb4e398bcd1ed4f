// The uploader against answers a real server gives only rarely, from a server inside the test:
// replies of several lines, a PASV reply naming another host, a refused MKD and a connection
// that drops while a file is sent.
#include "fuzz/VFuzzFtpClient.h"
#include "FakeFtpServer.h"
#include "VFtpClient.h"
#include "VVRFtpSettings.h"
#include "VVRFtpUploader.h"
#include "VVRSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

namespace
{

class FtpServerAnswersTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        vr.folder = outputs.path();
        vr.name = QStringLiteral("spin");
        QDir(outputs.path()).mkpath(QStringLiteral("spin"));
        for (const auto& [name, bytes] :
             {std::pair{"spin.html", QByteArray("<html/>")}, std::pair{"0_0.jpg", QByteArray(20000, 'j')}}) {
            QFile file(outputs.path() + QStringLiteral("/spin/") + QLatin1String(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        ftp.host = QStringLiteral("127.0.0.1");
        ftp.port = 0;
        ftp.username = QStringLiteral("anna");
        ftp.password = QStringLiteral("pw");
    }

    // Starts the server, runs the uploader until it completes or reports an error, and stops
    // the server.
    void runUploader()
    {
        ftp.port = server.begin();
        {
            VVRFtpUploader uploader(&vr, &ftp, false);
            QEventLoop loop;
            QObject::connect(&uploader, &VVRFtpUploader::uploadError, &loop, [&](const QString& message) {
                errors.append(message);
                loop.quit();
            });
            QObject::connect(&uploader, &VVRFtpUploader::onTransferComplete, &loop, [&] {
                ++completions;
                loop.quit();
            });
            uploader.start();
            QTimer::singleShot(60000, &loop, [&] {
                errors.append(QStringLiteral("test timed out"));
                loop.quit();
            });
            loop.exec();
        }
        server.stop();
    }

    int count(const QString& verb) const
    {
        return int(std::count_if(server.commands.begin(), server.commands.end(), [&](const QString& line) {
            return line.startsWith(verb + QLatin1Char(' '));
        }));
    }

    FakeFtpThread server;
    QTemporaryDir outputs;
    VVRSettings vr;
    VVRFtpSettings ftp;
    QStringList errors;
    int completions = 0;
};

TEST_F(FtpServerAnswersTest, ManyLineRepliesAndAForeignPassiveAddressStillUpload)
{
    runUploader();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(server.files.value(QStringLiteral("/spin/spin.html")), QByteArray("<html/>"));
    EXPECT_EQ(server.files.value(QStringLiteral("/spin/0_0.jpg")), QByteArray(20000, 'j'));
    // The data connections went to 127.0.0.1 although PASV named 10.255.255.1.
    EXPECT_GE(server.commands.count(QStringLiteral("PASV")), 1);
    EXPECT_EQ(count(QStringLiteral("MKD")), 1);
}

TEST_F(FtpServerAnswersTest, RefusedFolderReportsTheServersTextAndDropsTheRest)
{
    server.refuseMkdir = true;
    runUploader();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first(), QStringLiteral("Permission denied here"));
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(count(QStringLiteral("MKD")), 1);
    EXPECT_EQ(count(QStringLiteral("STOR")), 0);
    EXPECT_TRUE(server.files.isEmpty());
}

TEST_F(FtpServerAnswersTest, ConnectionLostDuringAPutNamesTheCommand)
{
    server.dropDuringStor = true;
    runUploader();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().endsWith(QStringLiteral(",%1").arg(int(VFtpClient::Put))))
        << errors.first().toStdString();
    EXPECT_GT(errors.first().size(), 2); // the connection's own words come first
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(count(QStringLiteral("STOR")), 1);
}

// A listing is the server's word: one a little past 16 MB fails the list with a message, and
// none of its entries is reported; the same listing a line within the bound is read whole.
TEST_F(FtpServerAnswersTest, AListingPastItsBoundFailsAndReportsNoEntry)
{
    // Lines end in a bare line feed: an ASCII transfer hands them over unchanged.
    const QByteArray line("-rw-r--r-- 1 o g 4096 Dec 14 13:00 frame.jpg\n");
    const qsizetype bound = 16 * 1024 * 1024;
    const struct {
        const char* what;
        qsizetype lines;
        bool fails;
    } cases[] = {
        {"within the bound", bound / line.size() - 1, false},
        {"past the bound", bound / line.size() + 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFtpThread listing;
        listing.extraListing = line.repeated(c.lines);
        const quint16 port = listing.begin();
        int entries = 0;
        bool failed = false;
        bool finished = false;
        QString error;
        {
            QEventLoop loop;
            VFtpClient client;
            QObject::connect(&client, &VFtpClient::listInfo, [&](const VFtpEntry&) { ++entries; });
            QObject::connect(&client, &VFtpClient::done, &loop, [&](bool withError) {
                failed = withError;
                error = client.errorString();
                finished = true;
                loop.quit();
            });
            client.connectToHost(QStringLiteral("127.0.0.1"), port);
            client.login(QStringLiteral("anna"), QStringLiteral("pw"));
            client.list();
            QTimer::singleShot(120000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        listing.stop();
        ASSERT_TRUE(finished);
        EXPECT_EQ(failed, c.fails) << error.toStdString();
        if (c.fails) {
            EXPECT_EQ(entries, 0);
            EXPECT_EQ(error, QStringLiteral("The server's listing is larger than 16 MB"));
        } else {
            EXPECT_EQ(entries, c.lines);
        }
    }
}

// Every server script the FTP client's fuzz target starts from or once found is played to the
// client, which logs in, lists, makes a folder and sends a file as an upload does.
TEST(FtpServerAnswers, FuzzCorpusReplays)
{
    EXPECT_GE(VFuzz::replayCorpusWithFolder(QStringLiteral(VISTREL_TEST_DATA "/fuzz/ftp_client"),
                                            VFuzz::talkToFtpServer),
              3);
}

} // namespace
