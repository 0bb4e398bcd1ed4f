/*
 * Resolves which FTP login a scene uses and runs the deployment or test dialog with it. A host in
 * the scene settings wins over the configuration, and a blank scene password is looked up in the
 * password store. deploy() resolves the login and hands it to deployWithSettings, which asks,
 * uploads through the dialog and may then offer an iframe tag to copy. Unattended runs skip the
 * question and the tag.
 */
#include "VVRFtp.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VPasswordStore.h"
#include "VPromptService.h"
#include "VVRFtpDialog.h"
#include "VVRSettings.h"

#include <QClipboard>
#include <QGuiApplication>

#include <memory>

namespace
{

QString passwordKey(const QString& host, quint16 port, const QString& user)
{
    // User "user" on "host" with port 21 gives "ftp:user@host:21". Reading and storing share this
    // key, so changing its form orphans stored passwords.
    return QStringLiteral("ftp:%1@%2:%3").arg(user, host).arg(port);
}

// The service the configuration keeps its own passwords under.
QString keyringService()
{
    const VConfigurationContext* configuration = VContext::instance()->configuration();
    // The major version is part of the name, so passwords stored under one major version are not
    // found under another.
    return QStringLiteral("Vistrel %1")
        .arg(configuration ? configuration->majorVersion : VContext::kMajorVersion);
}

} // namespace

// Both pointers are borrowed; the settings must outlive this object.
VVRFtp::VVRFtp(const VVRSettings* vr, QWidget* parent) : vrSettings(vr), dialogParent(parent) {}

bool VVRFtp::isConfigured() const
{
    if (!vrSettings->ftpHost.isEmpty())
        return true;
    const VConfigurationContext* configuration = VContext::instance()->configuration();
    return configuration && !configuration->ftpHost.isEmpty();
}

// The login comes whole from one source: once the scene names a host, a blank user or root is not
// filled from the configuration. The confirm and tag options come from the configuration in both
// cases. With neither source the host stays unset.
VVRFtpSettings VVRFtp::ftpSettings(const VVRSettings& vr, bool* fromScene)
{
    VVRFtpSettings settings;
    const VConfigurationContext* configuration = VContext::instance()->configuration();
    if (configuration) {
        settings.confirm = configuration->ftpConfirm;
        settings.genTag = configuration->ftpGenTag;
    }
    const bool scene = !vr.ftpHost.isEmpty();
    if (fromScene)
        *fromScene = scene;
    if (scene) {
        settings.host = vr.ftpHost;
        settings.port = vr.ftpPort;
        settings.username = vr.ftpUsername;
        settings.password = vr.ftpPassword;
        settings.remoteRoot = vr.ftpRemoteRoot;
        if (settings.password.isEmpty())
            settings.password = scenePassword(settings.host, settings.port, settings.username);
    } else if (configuration) {
        settings.host = configuration->ftpHost;
        settings.port = configuration->ftpPort;
        settings.username = configuration->ftpUsername;
        settings.password = configuration->ftpPassword;
        settings.remoteRoot = configuration->ftpRemoteRoot;
    }
    return settings;
}

QString VVRFtp::scenePassword(const QString& host, quint16 port, const QString& user)
{
    VPasswordStore& store = VPasswordStore::current();
    if (!store.isAvailable())
        return {};
    // A missing entry and an unavailable store both come back as an empty string.
    return store.read(keyringService(), passwordKey(host, port, user)).value_or(QString());
}

bool VVRFtp::storeScenePassword(const QString& host, quint16 port, const QString& user,
                                const QString& password)
{
    VPasswordStore& store = VPasswordStore::current();
    if (!store.isAvailable())
        return false;
    const QString key = passwordKey(host, port, user);
    // An empty password deletes the entry instead of storing a blank.
    return password.isEmpty() ? store.remove(keyringService(), key)
                              : store.write(keyringService(), key, password);
}

bool VVRFtp::deploy()
{
    return deployWithSettings(ftpSettings(*vrSettings), false);
}

bool VVRFtp::deployWithSettings(const VVRFtpSettings& settings, bool unattended)
{
    // No is the default answer, and anything but Yes cancels the deployment.
    if (settings.confirm && !unattended &&
        VPromptService::question(tr("Do you want to deploy to FTP now?"),
                                 VPromptService::Yes | VPromptService::No, VPromptService::No, dialogParent,
                                 tr("Confirmation")) != VPromptService::Yes)
        return false;
    bool accepted = false;
    {
        const auto dialog =
            std::make_unique<VVRFtpDialog>(vrSettings, settings, false, unattended, dialogParent);
        // An invalid dialog is not run, and the deployment then counts as not accepted.
        if (dialog->valid)
            accepted = dialog->exec() == QDialog::Accepted;
    }
    // The block above has already destroyed the dialog, so the tag box does not open over it.
    if (accepted && settings.genTag && !unattended)
        showEmbedTag(settings);
    return accepted;
}

QString VVRFtp::iframeTag(const VVRFtpSettings& settings, const QString& name, int height)
{
    // The root is brought to one leading and no trailing slash, because the template adds its own.
    // "vr/" becomes "/vr", and with name "car" the path is /vr/car/car.html; a bare "/" becomes
    // empty.
    QString root = settings.remoteRoot;
    if (!root.startsWith(QLatin1Char('/')))
        root.prepend(QLatin1Char('/'));
    if (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return QStringLiteral(
               "<iframe src=\"http://%1%2/%3/%3.html\" width=\"100%\" height=\"%4px\" frameborder=\"0\" "
               "marginwidth=\"10px\"></iframe>")
        .arg(settings.host, root, name)
        .arg(height);
}

void VVRFtp::showEmbedTag(const VVRFtpSettings& settings)
{
    // Kept in a member because copyToClipboard reads it from there.
    embedTag = iframeTag(settings, vrSettings->name, vrSettings->height);
    VPromptService::Question box;
    box.title = tr("iframe tag");
    box.text =
        tr("Use the following iframe HTML tag to embed the VR rendering into your site. The iframe values "
           "can be updated to correct the source location of the VR or adjust width and height.") +
        QStringLiteral("\n\n") + embedTag;
    // Save stands for the accept-role button that copies the tag.
    box.buttons = VPromptService::Ok | VPromptService::Save;
    box.defaultButton = VPromptService::Ok;
    box.buttonTexts = {{VPromptService::Save, tr("Copy to Clipboard")}};
    if (VPromptService::current().ask(box, dialogParent) == VPromptService::Save)
        copyToClipboard();
}

void VVRFtp::copyToClipboard()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(embedTag, QClipboard::Clipboard);
}

void VVRFtp::testFtpSettings(const VVRSettings& vr)
{
    const VVRFtpSettings settings = ftpSettings(vr);
    // The same dialog as for a deployment, but with the third argument true and always attended.
    VVRFtpDialog dialog(&vr, settings, true, false, nullptr);
    dialog.exec();
}
