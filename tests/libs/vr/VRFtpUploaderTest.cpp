// The uploader against a real FTP server (pyftpdlib on 127.0.0.1): what lands on the server,
// the statuses in their order, the folders it creates, test mode and refused logins.
#include "PyFtpServer.h"
#include "VVRFtpSettings.h"
#include "VVRFtpUploader.h"
#include "VVRSettings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <map>

#include <sys/resource.h>

namespace
{

using State = VVRFtpUploader::VRFtpState;

// Relative path to size and digest of every file under a folder.
std::map<std::string, std::string> treeOf(const QString& folder)
{
    // Only files are recorded, hidden ones included. A folder that holds no file leaves no trace
    // in the map, so a test about an empty folder has to look for that folder itself.
    std::map<std::string, std::string> tree;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened is left out, so it shows up as a missing key when two trees
        // are compared instead of failing here. Keys are relative to the folder, which lets a
        // local tree equal a server tree.
        if (file.open(QIODevice::ReadOnly))
            tree[QDir(folder).relativeFilePath(path).toStdString()] =
                std::to_string(file.size()) + ":" +
                QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex().toStdString();
    }
    return tree;
}

// Creates the parent folders first and replaces whatever the file held, which is how a test spoils
// a file on the server. The ASSERT leaves only this helper: the calling test is marked as failed
// but runs on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Repeatable contents without a random source: byte i is (i * 31 + seed * 7) mod 256, so seed 1
// starts 7, 38, 69. The sequence repeats every 256 bytes, and seeds that differ by 256 give the
// same bytes, so files told apart by contents need nearby seeds or different sizes.
QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed * 7) & 0xff);
    return bytes;
}

// What one run of the uploader reported.
struct Outcome {
    QList<State> statuses;
    QStringList errors;
    int completions = 0;
    QList<double> progress;
};

// Each test gets its own server, output folder and settings. It adjusts the settings, calls
// upload() and then compares the returned Outcome, the copied counters and the server's folder
// with what was written locally.
class FtpUploaderTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so without a server the log
        // is shown once instead of a row of failed transfers.
        ASSERT_TRUE(server.running()) << server.serverLog().toStdString();
        // The uploader looks for its data in folder/name, here the spin folder that writeOutput()
        // fills. Until that is called the folder does not exist, and two tests rely on this.
        vr.folder = outputs.path();
        vr.name = QStringLiteral("spin");
        ftp.host = QStringLiteral("127.0.0.1");
        ftp.port = server.port;
        ftp.username = QString::fromLatin1(PyFtpServer::kUser);
        ftp.password = QString::fromLatin1(PyFtpServer::kPassword);
    }

    // A small turntable output: the page, frames in a sub-folder two levels deep, a 300 kB file
    // that takes several reads, and an empty file.
    void writeOutput()
    {
        const QString out = outputs.path() + QStringLiteral("/spin");
        // These 17 bytes enter the byte total that the first upload test adds up, so a change of
        // the text has to be made there too.
        writeFile(out + QStringLiteral("/spin.html"), "<html>spin</html>");
        writeFile(out + QStringLiteral("/empty.txt"), QByteArray());
        writeFile(out + QStringLiteral("/spin/0_0.jpg"), pattern(300000, 1));
        writeFile(out + QStringLiteral("/spin/0_1.jpg"), pattern(1234, 2));
        writeFile(out + QStringLiteral("/res/icons/play.png"), pattern(77, 3));
    }

    // Runs an uploader to its end: completion, an error, or settings found valid.
    Outcome upload(bool testOnly, const std::function<void(VVRFtpUploader&)>& prepare = {})
    {
        Outcome run;
        VVRFtpUploader uploader(&vr, &ftp, testOnly);
        QEventLoop loop;
        // The loop is the context object of these connections and of the timeout. It is declared
        // after the uploader and so destroyed first, which drops the connections before the
        // captured locals go.
        QObject::connect(&uploader, &VVRFtpUploader::statusUpdate, &loop, [&](State state) {
            run.statuses.append(state);
            // These two statuses end a run that brings neither an error nor a completion. Without
            // the quit here, such a run would wait for the timeout.
            if (state == VVRFtpUploader::SettingsValid || state == VVRFtpUploader::DataDirMissing)
                loop.quit();
        });
        QObject::connect(&uploader, &VVRFtpUploader::uploadError, &loop, [&](const QString& message) {
            run.errors.append(message);
            loop.quit();
        });
        QObject::connect(&uploader, &VVRFtpUploader::onTransferComplete, &loop, [&] {
            ++run.completions;
            loop.quit();
        });
        QObject::connect(&uploader, &VVRFtpUploader::onProgress, &loop,
                         [&](double percent) { run.progress.append(percent); });
        // Called after the recorders are connected and before the start, so a test's own slots
        // miss no signal and run after the recording ones.
        if (prepare)
            prepare(uploader);
        uploader.start();
        // DataDirMissing can arrive while start() is still running. A quit() before exec() has no
        // effect on the later exec(), so the loop must not be entered at all in that case.
        if (!run.statuses.contains(VVRFtpUploader::DataDirMissing)) {
            // Turns a hang into an entry in errors after 60 seconds. A run that ends earlier
            // destroys the loop, and the pending shot goes with it.
            QTimer::singleShot(60000, &loop, [&] {
                run.errors.append(QStringLiteral("test timed out"));
                loop.quit();
            });
            loop.exec();
        }
        // The uploader is a local that ends with this call, so its counters are copied into the
        // fixture for the test to read. The next upload() overwrites them.
        bytesSent = uploader.bytesSent;
        filesDone = uploader.filesDone;
        totalBytes = uploader.totalBytes;
        fileCount = uploader.fileCount;
        return run;
    }

    PyFtpServer server;
    QTemporaryDir outputs;
    VVRSettings vr;
    VVRFtpSettings ftp;
    qint64 bytesSent = 0, filesDone = 0, totalBytes = 0, fileCount = 0;
};

// The statuses of a run that has to create its target folder on the server. A run that finds the
// folder there reports one more, which the second upload below inserts.
const QList<State> kFirstUpload = {VVRFtpUploader::LocalDataFound,    VVRFtpUploader::Connecting,
                                   VVRFtpUploader::Connected,         VVRFtpUploader::Authenticating,
                                   VVRFtpUploader::Authenticated,     VVRFtpUploader::CreatingIndex,
                                   VVRFtpUploader::CommencingTransfer};

TEST_F(FtpUploaderTest, UploadsTheOutputUnderTheRemoteRootAndSendsEverythingAgainOnTheNextRun)
{
    writeOutput();
    // Made directly on disk, not over FTP, so www does not count among the MKD commands checked
    // below.
    QDir(server.folder()).mkpath(QStringLiteral("www"));
    ftp.remoteRoot = QStringLiteral("www");
    const auto local = treeOf(outputs.path() + QStringLiteral("/spin"));

    const Outcome first = upload(false);
    EXPECT_TRUE(first.errors.isEmpty()) << first.errors.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(first.completions, 1);
    EXPECT_EQ(first.statuses, kFirstUpload);
    EXPECT_EQ(treeOf(server.folder() + QStringLiteral("/www/spin")), local);
    // The empty file counts as a file but adds no bytes: five files, 301328 bytes.
    EXPECT_EQ(fileCount, 5);
    EXPECT_EQ(totalBytes, 17 + 300000 + 1234 + 77);
    EXPECT_EQ(bytesSent, totalBytes);
    EXPECT_EQ(filesDone, 5);
    // spin under www, then the two sub-folders and the one below res: one MKD each.
    EXPECT_EQ(server.waitForCount(QStringLiteral("STOR"), 5), 5);
    EXPECT_EQ(server.count(QStringLiteral("MKD")), 4);

    // Spoil a remote file: the next run sends every file again and creates no folder.
    writeFile(server.folder() + QStringLiteral("/www/spin/spin/0_1.jpg"), "spoilt");
    // The server's counts run on over both uploads: ten STOR are five from each run, while MKD
    // stays at the four of the first.
    const Outcome second = upload(false);
    EXPECT_TRUE(second.errors.isEmpty()) << second.errors.join(QLatin1Char('|')).toStdString();
    QList<State> expected = kFirstUpload;
    // Position size - 1 is 6 of 7, so PostIndexing goes between CreatingIndex and
    // CommencingTransfer.
    expected.insert(expected.size() - 1, VVRFtpUploader::PostIndexing);
    EXPECT_EQ(second.statuses, expected);
    EXPECT_EQ(treeOf(server.folder() + QStringLiteral("/www/spin")), local);
    EXPECT_EQ(server.waitForCount(QStringLiteral("STOR"), 10), 10);
    EXPECT_EQ(server.count(QStringLiteral("MKD")), 4);
}

TEST_F(FtpUploaderTest, RemoteRootsMapToTheOutputFolderBelowThem)
{
    writeOutput();
    const auto local = treeOf(outputs.path() + QStringLiteral("/spin"));
    // The root itself, and a root two levels deep of which nothing exists yet.
    for (const auto& [root, target] : {std::pair{"/", "/spin"}, std::pair{"pub/vr/", "/pub/vr/spin"}}) {
        SCOPED_TRACE(root);
        // Both spellings must give a clean path: a lone slash adds no level, and a root without a
        // leading slash but with a trailing one still starts at the server's root. Both runs share
        // one server, so the second target lands beside the first.
        ftp.remoteRoot = QString::fromLatin1(root);
        const Outcome run = upload(false);
        EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(run.completions, 1);
        EXPECT_EQ(treeOf(server.folder() + QString::fromLatin1(target)), local);
    }
}

TEST_F(FtpUploaderTest, TestModeOnlyLogsIn)
{
    // No output is written here, so test mode must pass without one: the statuses begin with
    // Connecting, and SettingsValid stands where a real upload reports Authenticated.
    const Outcome run = upload(true);
    EXPECT_TRUE(run.errors.isEmpty());
    EXPECT_EQ(run.statuses, (QList<State>{VVRFtpUploader::Connecting, VVRFtpUploader::Connected,
                                          VVRFtpUploader::Authenticating, VVRFtpUploader::SettingsValid}));
    EXPECT_TRUE(QDir(server.folder()).isEmpty());
}

TEST_F(FtpUploaderTest, RefusedLoginReportsTheServersAnswer)
{
    writeOutput();
    ftp.password = QStringLiteral("wrong");
    const Outcome run = upload(false);
    // The output is found before the login, and the list ends with Authenticating because the
    // refusal arrives as an error, not as a status.
    EXPECT_EQ(run.statuses, (QList<State>{VVRFtpUploader::LocalDataFound, VVRFtpUploader::Connecting,
                                          VVRFtpUploader::Connected, VVRFtpUploader::Authenticating}));
    // Fatal, since first() below needs a non-empty list.
    ASSERT_EQ(run.errors.size(), 1);
    // pyftpdlib's words for a wrong password.
    EXPECT_EQ(run.errors.first(), QStringLiteral("Authentication failed."));
    EXPECT_EQ(run.completions, 0);
    EXPECT_TRUE(QDir(server.folder()).isEmpty());
}

TEST_F(FtpUploaderTest, MissingOutputFolderStopsBeforeConnecting)
{
    // Without writeOutput() there is no spin folder. The uploader reports this as a status alone,
    // so errors stays empty, which also shows that the timeout did not fire.
    const Outcome run = upload(false);
    EXPECT_EQ(run.statuses, QList<State>{VVRFtpUploader::DataDirMissing});
    EXPECT_TRUE(run.errors.isEmpty());
}

TEST_F(FtpUploaderTest, AFileGoneBeforeItsTurnFailsTheUpload)
{
    writeOutput();
    const QString gone = outputs.path() + QStringLiteral("/spin/spin.html");
    const Outcome run = upload(false, [&](VVRFtpUploader& uploader) {
        // Every put is queued by the time this queued slot runs, none has started.
        QObject::connect(
            &uploader, &VVRFtpUploader::statusUpdate, &uploader,
            [gone](State state) {
                // The slot runs after the prepare function has returned, which is why the path is
                // captured by value.
                if (state == VVRFtpUploader::CommencingTransfer)
                    QFile::remove(gone);
            },
            Qt::QueuedConnection);
    });
    EXPECT_EQ(run.completions, 0);
    ASSERT_FALSE(run.errors.isEmpty());
    // Only the first error is compared, so further ones may follow it. The message names the full
    // local path.
    EXPECT_EQ(run.errors.first(), QStringLiteral("Could not read from file: %1").arg(gone));
}

TEST_F(FtpUploaderTest, EmptyOutputCompletesAtOnce)
{
    // With no file to send, no finished put can trigger the completion, yet the run must still
    // report it exactly once.
    QDir(outputs.path()).mkpath(QStringLiteral("spin/empty"));
    const Outcome run = upload(false);
    EXPECT_TRUE(run.errors.isEmpty());
    EXPECT_EQ(run.completions, 1);
    // Checked directly, because treeOf() does not see folders without files.
    EXPECT_TRUE(QDir(server.folder() + QStringLiteral("/spin/empty")).exists());
}

TEST_F(FtpUploaderTest, ManyFilesUploadUnderALowDescriptorLimit)
{
    // More frames than descriptors: each file may be open only while its own put runs.
    const int frames = 300;
    // Sizes run from 64 to 363 bytes. The sizes keep frames 0 and 256 apart, whose seeds give the
    // same byte sequence.
    for (int i = 0; i < frames; ++i)
        writeFile(outputs.path() + QStringLiteral("/spin/spin/%1.jpg").arg(i), pattern(64 + i, i));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be set
    // again without extra rights. Descriptors that are already open count towards the 256.
    low.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const Outcome run = upload(false);
    // Restored right after the upload and before the checks, because the limit holds for the whole
    // process and would otherwise reach the comparison below and later tests.
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(run.completions, 1);
    EXPECT_EQ(filesDone, frames);
    EXPECT_EQ(treeOf(server.folder() + QStringLiteral("/spin")),
              treeOf(outputs.path() + QStringLiteral("/spin")));
}

} // namespace
