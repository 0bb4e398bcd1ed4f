// FTP deployment of a turntable output: where the values come from, the question before it, the
// progress dialog's texts and buttons, the iframe tag, and whole deployments against a real
// server (pyftpdlib on 127.0.0.1) attended and unattended.
#include "PyFtpServer.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VPasswordStore.h"
#include "VScriptedPromptService.h"
#include "VVRFtp.h"
#include "VVRFtpDialog.h"
#include "VVRSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{

// A password store in memory, so that the tests leave the user's real keyring alone and can look
// at what was stored. Service and key are joined by a bar into one map key.
class MapKeyring : public VPasswordStore
{
  public:
    bool isAvailable() override { return true; }
    std::optional<QString> read(const QString& service, const QString& key) override
    {
        const auto found = entries.find(service + QLatin1Char('|') + key);
        // No entry gives nullopt, which a caller can tell from a stored empty password.
        return found == entries.end() ? std::nullopt : std::optional<QString>(found->second);
    }
    bool write(const QString& service, const QString& key, const QString& password) override
    {
        entries[service + QLatin1Char('|') + key] = password;
        return true;
    }
    bool remove(const QString& service, const QString& key) override
    {
        entries.erase(service + QLatin1Char('|') + key);
        // Reports success even when there was no such entry.
        return true;
    }
    std::map<QString, QString> entries;
};

// Every Qt message of the process while it lives.
class MessageCapture
{
  public:
    MessageCapture()
    {
        // The list is static and shared by successive captures, so each one starts by emptying it.
        lines().clear();
        // Qt takes a plain function pointer here, so the lambda cannot capture the object; that is
        // why the lines live in a static list. Messages are not passed on to the previous handler.
        previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { lines().append(text); });
    }
    ~MessageCapture() { qInstallMessageHandler(previous); }
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }

  private:
    QtMessageHandler previous = nullptr;
};

// Presses a button of the modal FTP dialog once the condition holds on it.
void pressWhen(const std::function<bool(VVRFtpDialog&)>& ready, QDialogButtonBox::StandardButton which)
{
    // Call this before the dialog opens, because opening it blocks the test; the timer then ticks
    // in the dialog's event loop.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, ready, which] {
        auto* dialog = qobject_cast<VVRFtpDialog*>(QApplication::activeModalWidget());
        if (!dialog || !ready(*dialog))
            return;
        // The timer is still emitting its signal at this point, so its deletion is deferred to the
        // event loop.
        poll->deleteLater();
        dialog->findChild<QDialogButtonBox*>()->button(which)->click();
    });
    poll->start(20);
}

// Takes the first label found in the dialog, and needs one to exist.
QString labelOf(const QWidget& dialog)
{
    return dialog.findChild<QLabel*>()->text();
}

// Gives each test its own configuration, scripted prompts, keyring and output folder. The
// process-wide registries point at members of the fixture, so they are set before a test and
// cleared after it, while those members still exist.
class TurntableFtpTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        configuration = std::make_unique<VConfigurationContext>(5, scratch.path());
        VContext::instance()->setConfiguration(configuration.get());
        VPromptService::install(&prompts);
        VPasswordStore::install(&keyring);
        // The name and the height come back in the expected paths and iframe tags:
        // "spin/spin.html" and "450px".
        vr.folder = outputs.path();
        vr.name = QStringLiteral("spin");
        vr.height = 450;
    }
    void TearDown() override
    {
        // Cleared here and not left to the destructors, since the registries would otherwise point
        // at destroyed members.
        VPasswordStore::install(nullptr);
        VPromptService::install(nullptr);
        VContext::instance()->setConfiguration(nullptr);
    }

    // Writes the smallest output a deployment accepts: the page in a folder named after the
    // turntable, and one image in a folder of the same name beside the page.
    void writeOutput()
    {
        QDir(outputs.path()).mkpath(QStringLiteral("spin/spin"));
        for (const auto& [name, text] :
             {std::pair{"spin/spin.html", "<html/>"}, std::pair{"spin/spin/0_0.jpg", "jpeg"}}) {
            QFile file(outputs.path() + QLatin1Char('/') + QLatin1String(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
    }

    // Remote root, confirmation and tag keep their defaults; the attended test gets both of its
    // questions that way.
    VVRFtpSettings serverSettings(const PyFtpServer& server) const
    {
        VVRFtpSettings ftp;
        ftp.host = QStringLiteral("127.0.0.1");
        ftp.port = server.port;
        ftp.username = QString::fromLatin1(PyFtpServer::kUser);
        ftp.password = QString::fromLatin1(PyFtpServer::kPassword);
        return ftp;
    }

    QTemporaryDir scratch;
    QTemporaryDir outputs;
    std::unique_ptr<VConfigurationContext> configuration;
    VScriptedPromptService prompts;
    MapKeyring keyring;
    VVRSettings vr;
};

TEST_F(TurntableFtpTest, ValuesComeFromTheSceneWhenItNamesAHostElseFromThePreferences)
{
    configuration->ftpHost = QStringLiteral("prefs.example");
    configuration->ftpPort = 2100;
    configuration->ftpUsername = QStringLiteral("prefuser");
    configuration->ftpPassword = QStringLiteral("prefpw");
    configuration->ftpRemoteRoot = QStringLiteral("pub");
    configuration->ftpConfirm = false;
    configuration->ftpGenTag = false;

    // Starts as the opposite of the expected value, so the check below shows that the call really
    // set it.
    bool fromScene = true;
    VVRFtpSettings settings = VVRFtp::ftpSettings(vr, &fromScene);
    EXPECT_FALSE(fromScene);
    EXPECT_EQ(settings.host, QStringLiteral("prefs.example"));
    EXPECT_EQ(settings.port, 2100);
    EXPECT_EQ(settings.username, QStringLiteral("prefuser"));
    EXPECT_EQ(settings.password, QStringLiteral("prefpw"));
    EXPECT_EQ(settings.remoteRoot, QStringLiteral("pub"));
    EXPECT_FALSE(settings.confirm);
    EXPECT_FALSE(settings.genTag);
    // The scene names no host yet, so the host of the preferences alone is enough to count as
    // configured.
    EXPECT_TRUE(VVRFtp(&vr, nullptr).isConfigured());

    // A scene host with an empty user: the scene's empty user, not the preferences' one; the
    // password the scene does not carry comes from the store, under the scene's own login.
    vr.ftpHost = QStringLiteral("scene.example");
    vr.ftpPort = 21;
    vr.ftpRemoteRoot = QStringLiteral("/");
    ASSERT_TRUE(
        VVRFtp::storeScenePassword(QStringLiteral("scene.example"), 21, QString(), QStringLiteral("kept")));
    // The key is built from user, host and port; with an empty user nothing stands between the
    // colon and the @ sign.
    EXPECT_EQ(keyring.entries.count(QStringLiteral("Vistrel 5|ftp:@scene.example:21")), 1u);
    settings = VVRFtp::ftpSettings(vr, &fromScene);
    EXPECT_TRUE(fromScene);
    EXPECT_EQ(settings.host, QStringLiteral("scene.example"));
    EXPECT_EQ(settings.username, QString());
    EXPECT_EQ(settings.password, QStringLiteral("kept"));
    EXPECT_EQ(settings.remoteRoot, QStringLiteral("/"));
    // Both switches still come from the preferences, although host, user and root now come from
    // the scene.
    EXPECT_FALSE(settings.confirm);
    EXPECT_FALSE(settings.genTag);
    // A password the scene carries (an older scene) wins.
    vr.ftpPassword = QStringLiteral("typed");
    EXPECT_EQ(VVRFtp::ftpSettings(vr).password, QStringLiteral("typed"));

    // With neither place naming a host there is nothing to deploy to, whatever the other values
    // hold.
    configuration->ftpHost.clear();
    vr.ftpHost.clear();
    EXPECT_FALSE(VVRFtp(&vr, nullptr).isConfigured());
}

TEST_F(TurntableFtpTest, IframeTagPointsAtTheUploadedPage)
{
    // The root is joined with exactly one slash: "/" adds nothing, "pub" gains a slash, and
    // "pub/vr/" does not double the one it has.
    const std::pair<const char*, const char*> cases[] = {{"/", "http://h/spin/spin.html"},
                                                         {"pub", "http://h/pub/spin/spin.html"},
                                                         {"pub/vr/", "http://h/pub/vr/spin/spin.html"}};
    for (const auto& [root, address] : cases) {
        SCOPED_TRACE(root);
        VVRFtpSettings ftp;
        ftp.host = QStringLiteral("h");
        ftp.remoteRoot = QString::fromLatin1(root);
        // In the expected text arg() fills in %1 alone; the percent sign of "100%" is followed by
        // a quote, not a digit, and stays.
        EXPECT_EQ(VVRFtp::iframeTag(ftp, QStringLiteral("spin"), 450),
                  QStringLiteral("<iframe src=\"%1\" width=\"100%\" height=\"450px\" frameborder=\"0\" "
                                 "marginwidth=\"10px\"></iframe>")
                      .arg(QLatin1String(address)));
    }
}

TEST_F(TurntableFtpTest, AnsweringNoDeploysNothing)
{
    // The output exists, so a false result cannot come from a missing folder.
    writeOutput();
    prompts.answers.push_back(VPromptService::No);
    VVRFtpSettings ftp;
    ftp.host = QStringLiteral("127.0.0.1");
    ftp.port = 1; // nothing would answer: a dialog would report the failure
    VVRFtp deployer(&vr, nullptr);
    EXPECT_FALSE(deployer.deployWithSettings(ftp, false));
    // The log holds the question and nothing else, so no error was reported after the answer.
    EXPECT_EQ(prompts.log,
              QStringList{QStringLiteral("question: Confirmation: Do you want to deploy to FTP now?")});
}

TEST_F(TurntableFtpTest, MissingOutputIsReportedBeforeAnyDialogOpens)
{
    VVRFtpSettings ftp;
    ftp.host = QStringLiteral("127.0.0.1");
    // Switches the question off, which leaves the error as the sole entry in the prompt log.
    ftp.confirm = false;
    VVRFtp deployer(&vr, nullptr);
    // The dialog would wait for a click that never comes: returning at all shows it never ran.
    EXPECT_FALSE(deployer.deployWithSettings(ftp, false));
    const QString folder = QDir(outputs.path() + QStringLiteral("/spin")).absolutePath();
    EXPECT_EQ(prompts.log,
              QStringList{QStringLiteral("critical: Error: Could not find data directory at %1!\n\n"
                                         "Aborting deployment..")
                              .arg(folder)});
    EXPECT_TRUE(deployer.lastEmbedTag().isEmpty());
}

TEST_F(TurntableFtpTest, DialogSummarisesTheTransferAndSwapsItsButtons)
{
    // 1 MB of 4 MB in 2 s: 512 KB/s, 3 MB left take 6 s.
    EXPECT_EQ(
        VVRFtpDialog::summaryText(3, 10, 1 << 20, 4 << 20, 2000),
        QStringLiteral("3 of 10 files transferred\n1.00 MB of 4.00 MB @ 512.00 KB/s\n2s elapsed, 6s ETR"));
    // Nothing sent yet, no time gone: no rate, no time left, no division by zero.
    EXPECT_EQ(VVRFtpDialog::summaryText(0, 10, 0, 4 << 20, 0),
              QStringLiteral("0 of 10 files transferred\n0.00 B of 4.00 MB @ 0.00 B/s\n0ms elapsed, - ETR"));

    // Upload mode (its folder is missing, so nothing connects): only Cancel until the end.
    VVRFtpDialog upload(&vr, VVRFtpSettings(), false, true, nullptr);
    // The dialog has been constructed but not run, and valid has not been set by any success.
    EXPECT_FALSE(upload.valid);
    EXPECT_EQ(upload.windowTitle(), QStringLiteral("VR FTP Deployment"));
    auto* buttons = upload.findChild<QDialogButtonBox*>();
    QAbstractButton* ok = buttons->button(QDialogButtonBox::Ok);
    QAbstractButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    ASSERT_NE(cancel, nullptr);
    // isHidden() tells a widget's own state. isVisible() would be false for each button here,
    // since the test never opens the dialog.
    EXPECT_TRUE(ok->isHidden());
    EXPECT_FALSE(cancel->isHidden());
    auto* bar = upload.findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isHidden());
    // The fraction is cut off, not rounded: 25.9 shows as 25. The first progress report also
    // brings the bar into view.
    upload.onProgress(25.9);
    EXPECT_EQ(bar->value(), 25);
    EXPECT_FALSE(bar->isHidden());
    // The end swaps the buttons: there is nothing left to cancel, and OK is what closes the
    // dialog.
    upload.onTransferComplete(QStringLiteral("2s"), QStringLiteral("3s"));
    EXPECT_EQ(labelOf(upload), QStringLiteral("Transmission finished in 2s (3s in total)"));
    EXPECT_FALSE(ok->isHidden());
    EXPECT_TRUE(cancel->isHidden());
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(prompts.log.isEmpty()); // unattended: no box

    VVRFtpSettings nowhere;
    nowhere.host = QStringLiteral("127.0.0.1");
    nowhere.port = 1;
    // In test mode the dialog is built without a Cancel button and without a progress bar, so the
    // lookups give null rather than hidden widgets.
    VVRFtpDialog test(&vr, nowhere, true, false, nullptr);
    EXPECT_EQ(test.windowTitle(), QStringLiteral("Testing FTP settings"));
    EXPECT_EQ(test.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), nullptr);
    EXPECT_EQ(test.findChild<QProgressBar*>(), nullptr);
    // The slot is called directly, so the failure text is checked without a connection attempt.
    test.onUploadError(QStringLiteral("refused"));
    EXPECT_EQ(labelOf(test), QStringLiteral("Settings are not valid..\n\nrefused"));
    EXPECT_FALSE(test.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isHidden());
}

TEST_F(TurntableFtpTest, UnattendedDeploymentAsksNothingAndKeepsThePasswordOutOfTheLog)
{
    PyFtpServer server;
    ASSERT_TRUE(server.running());
    writeOutput();
    VVRFtpSettings ftp = serverSettings(server);
    ftp.remoteRoot = QStringLiteral("pub");
    {
        // The inner scope limits the capture to this deployment; the earlier message handler is
        // back when it ends.
        MessageCapture capture;
        VVRFtp deployer(&vr, nullptr);
        EXPECT_TRUE(deployer.deployWithSettings(ftp, true));
        // An unattended run succeeds without producing a tag, as nobody is there to take it.
        EXPECT_TRUE(deployer.lastEmbedTag().isEmpty());
        // Without at least one captured line the loop below would pass without checking anything.
        EXPECT_FALSE(MessageCapture::lines().isEmpty());
        for (const QString& line : MessageCapture::lines())
            EXPECT_FALSE(line.contains(ftp.password)) << line.toStdString();
    }
    EXPECT_TRUE(prompts.log.isEmpty()) << prompts.log.join(QLatin1Char('|')).toStdString();
    // The remote root comes first, then the turntable's own folder: "pub" and "spin" give
    // "/pub/spin/spin.html".
    QFile page(server.folder() + QStringLiteral("/pub/spin/spin.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_EQ(page.readAll(), QByteArray("<html/>"));

    // A refused login ends the unattended run rejected, again without a box.
    ftp.password = QStringLiteral("wrong");
    EXPECT_FALSE(VVRFtp(&vr, nullptr).deployWithSettings(ftp, true));
    EXPECT_TRUE(prompts.log.isEmpty());
}

TEST_F(TurntableFtpTest, AttendedDeploymentOffersTheTagAndCopiesIt)
{
    PyFtpServer server;
    ASSERT_TRUE(server.running());
    writeOutput();
    const VVRFtpSettings ftp = serverSettings(server);
    // Answers are used in the order of the questions: Yes to the deployment, Save to the offer of
    // the tag.
    prompts.answers = {VPromptService::Yes, VPromptService::Save};
    // OK appears once the transfer finished.
    pressWhen(
        [](VVRFtpDialog& dialog) {
            return labelOf(dialog).startsWith(QStringLiteral("Transmission finished"));
        },
        QDialogButtonBox::Ok);
    VVRFtp deployer(&vr, nullptr);
    EXPECT_TRUE(deployer.deployWithSettings(ftp, false));
    // The address carries the host but not the FTP port, and the default remote root adds no
    // folder to it.
    const QString tag = QStringLiteral("<iframe src=\"http://127.0.0.1/spin/spin.html\" width=\"100%\" "
                                       "height=\"450px\" frameborder=\"0\" marginwidth=\"10px\"></iframe>");
    EXPECT_EQ(deployer.lastEmbedTag(), tag);
    // Two entries match the two scripted answers, so no further box came up during the transfer.
    ASSERT_EQ(prompts.log.size(), 2);
    EXPECT_EQ(prompts.log[1],
              QStringLiteral("question: iframe tag: Use the following iframe HTML tag to embed the VR "
                             "rendering into your site. The iframe values can be updated to correct "
                             "the source location of the VR or adjust width and height.\n\n") +
                  tag);
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), tag);
    // The image lies one folder below the page, so its arrival shows that subfolders are uploaded
    // too.
    EXPECT_TRUE(QFile::exists(server.folder() + QStringLiteral("/spin/spin/0_0.jpg")));
}

TEST_F(TurntableFtpTest, SettingsTestLogsInAndCreatesNothing)
{
    PyFtpServer server;
    ASSERT_TRUE(server.running());
    const VVRFtpSettings ftp = serverSettings(server);
    // The scene of the fixture names no host, so the test of the settings takes these values from
    // the preferences.
    configuration->ftpHost = ftp.host;
    configuration->ftpPort = ftp.port;
    configuration->ftpUsername = ftp.username;
    configuration->ftpPassword = ftp.password;
    QString shown;
    pressWhen(
        [&shown](VVRFtpDialog& dialog) {
            // Records the label at each tick. The variable is captured by reference, which holds
            // because testFtpSettings() below returns after the button was pressed.
            shown = labelOf(dialog);
            return shown == QStringLiteral("Settings are valid and working!");
        },
        QDialogButtonBox::Ok);
    VVRFtp::testFtpSettings(vr);
    EXPECT_EQ(shown, QStringLiteral("Settings are valid and working!"));
    // The server's folder is still empty, so checking the settings made neither a folder nor a
    // file.
    EXPECT_TRUE(QDir(server.folder()).isEmpty());
    EXPECT_TRUE(prompts.log.isEmpty());
}

} // namespace
