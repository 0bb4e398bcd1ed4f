// The updater stand-in: the arguments it takes from the update check, the credentials file it
// reads and deletes (and the files it refuses), and one run of the built program.
#include "UpdaterRequest.h"
#include "TestWaits.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Returns the seven positional arguments in the order parse expects them, the last two empty. The
// tests replace entries by index and append the credentials option behind them, so changing the
// order here also means changing the indexes in the table of bad values.
QStringList checkArguments(const QString& automatic = QStringLiteral("1"))
{
    return {QStringLiteral("0a0b0cff"),
            automatic,
            QStringLiteral("3"),
            QStringLiteral("proxy.example"),
            QStringLiteral("8080"),
            QString(),
            QString()};
}

// The file is closed when it goes out of scope, so its content is on disk before the caller gets
// the path. It lives in the folder and is removed with it, so the folder must outlive every use of
// the path.
QString writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& content)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

TEST(UpdaterRequest, TheCheckArgumentsAreReadAndChecked)
{
    UpdaterRequest request;
    QString error;
    // This test never creates the credentials file: parsing has to record its path without needing
    // its content, which takeCredentials reads in a separate step.
    ASSERT_TRUE(
        request.parse(checkArguments() << QStringLiteral("--credentials=/run/x/tvk_upd_a1.cred"), error))
        << error.toStdString();
    // The hex text is decoded to raw bytes, two digits each: "0a0b0cff" gives four bytes.
    EXPECT_EQ(request.summary, QByteArray("\x0a\x0b\x0c\xff", 4));
    EXPECT_TRUE(request.automatic);
    EXPECT_EQ(request.proxyType, 3);
    EXPECT_EQ(request.proxyHost, QStringLiteral("proxy.example"));
    EXPECT_EQ(request.proxyPort, 8080);
    EXPECT_EQ(request.credentialsFile, QStringLiteral("/run/x/tvk_upd_a1.cred"));

    // Each row spoils one argument of an otherwise valid list, so a refusal can only come from
    // that value. "0a0" has an odd number of digits, and 65536 is one more than a 16-bit port can
    // hold.
    const struct {
        int index;
        const char* value;
    } bad[] = {{0, "0a0"}, {0, "zz"}, {0, ""}, {1, "2"}, {2, "6"}, {2, "http"}, {4, "65536"}, {4, "port"}};
    for (const auto& each : bad) {
        QStringList arguments = checkArguments();
        arguments[each.index] = QString::fromLatin1(each.value);
        UpdaterRequest refused;
        EXPECT_FALSE(refused.parse(arguments, error)) << each.index << " " << each.value;
        EXPECT_FALSE(error.isEmpty());
    }
    UpdaterRequest shortOne;
    // Keeps the first five of the seven arguments; the message has to name the number received.
    EXPECT_FALSE(shortOne.parse(checkArguments().mid(0, 5), error));
    EXPECT_TRUE(error.contains(QStringLiteral("got 5")));
}

TEST(UpdaterRequest, CredentialsAreReadAndTheFileDeleted)
{
    QTemporaryDir folder;
    const QString path = writeFile(folder, QStringLiteral("tvk_upd_Ab12cd.cred"), "someone\ns3cret\n");
    UpdaterRequest request;
    // Set directly rather than through parse, so that only the reading and deleting are tested.
    request.credentialsFile = path;
    QString error;
    EXPECT_TRUE(request.takeCredentials(error)) << error.toStdString();
    EXPECT_EQ(request.proxyUser, QStringLiteral("someone"));
    // The newline that ends the second line is not part of the password.
    EXPECT_EQ(request.proxyPassword, QByteArray("s3cret"));
    EXPECT_FALSE(QFile::exists(path));
    request.forgetPassword();
    EXPECT_TRUE(request.proxyPassword.isEmpty());

    // A file without the two lines is still deleted, and reported without its content.
    const QString broken = writeFile(folder, QStringLiteral("tvk_upd_x9.cred"), "onlyuser");
    UpdaterRequest partial;
    partial.credentialsFile = broken;
    EXPECT_FALSE(partial.takeCredentials(error));
    EXPECT_FALSE(QFile::exists(broken));
    EXPECT_FALSE(error.contains(QStringLiteral("onlyuser")));
}

TEST(UpdaterRequest, FilesNotNamedAsCredentialsAreLeftAlone)
{
    QTemporaryDir folder;
    const QString other = writeFile(folder, QStringLiteral("notes.txt"), "user\npass\n");
    const QString target = writeFile(folder, QStringLiteral("target.txt"), "keep\n");
    const QString link = folder.filePath(QStringLiteral("tvk_upd_link.cred"));
    ASSERT_TRUE(QFile::link(target, link));
    QDir().mkpath(folder.filePath(QStringLiteral("tvk_upd_dir.cred")));
    // One path for each reason to refuse: a regular file with another name, then a link, a folder
    // and a missing file whose names do fit the pattern.
    for (const QString& path : {other, link, folder.filePath(QStringLiteral("tvk_upd_dir.cred")),
                                folder.filePath(QStringLiteral("tvk_upd_missing.cred"))}) {
        UpdaterRequest request;
        request.credentialsFile = path;
        QString error;
        EXPECT_FALSE(request.takeCredentials(error)) << path.toStdString();
        EXPECT_TRUE(request.proxyUser.isEmpty());
    }
    EXPECT_TRUE(QFile::exists(other));
    // QFile::exists follows links, so the link itself is checked with isSymLink, and its target
    // separately below.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFile::exists(target));
}

TEST(UpdaterProgram, ReportsNoUpdateDeletesTheCredentialsAndRefusesBadArguments)
{
    QTemporaryDir folder;
    const QString credentials = writeFile(folder, QStringLiteral("tvk_upd_Q1w2e3.cred"), "someone\ns3cret\n");
    QProcess updater;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Never reaches the user's desktop.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    updater.setProcessEnvironment(environment);
    // The + binds tighter than <<, so the option and its path are appended as one argument.
    updater.start(QStringLiteral(TVK_UPD), checkArguments(QStringLiteral("0"))
                                               << QStringLiteral("--credentials=") + credentials);
    ASSERT_TRUE(updater.waitForFinished(TestWaits::kProgramEndMs));
    EXPECT_EQ(updater.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(updater.exitCode(), 0);
    // Both channels are joined so that the search for the password below covers everything the
    // program printed.
    const QByteArray output = updater.readAllStandardOutput() + updater.readAllStandardError();
    EXPECT_TRUE(output.startsWith("No update available.")) << output.constData();
    EXPECT_FALSE(output.contains("s3cret"));
    EXPECT_FALSE(QFile::exists(credentials));

    // The same QProcess can be started again because the first run has ended. Two arguments arrive
    // instead of seven, and the count is what gets reported, although the first is not valid hex
    // either.
    updater.start(QStringLiteral(TVK_UPD), {QStringLiteral("nothex"), QStringLiteral("1")});
    ASSERT_TRUE(updater.waitForFinished(TestWaits::kProgramEndMs));
    EXPECT_EQ(updater.exitCode(), 2);
    EXPECT_TRUE(updater.readAllStandardError().contains("expected 7 arguments"));
}

} // namespace
