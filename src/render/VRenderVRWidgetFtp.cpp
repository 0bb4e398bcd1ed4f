// The turntable page's FTP deployment group: the configuration's FTP defaults, the copy a scene
// may carry, the entries checked as they are typed, and the connection test.
#include "VRenderVRWidget.h"

#include "HostValidator.h"
#include "LineEdit.h"
#include "VConfigurationContext.h"
#include "VConfiguredFtp.h"
#include "VContext.h"
#include "VPromptService.h"
#include "VTurntableServices.h"
#include "VVRSettings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace
{

bool acceptable(const QLineEdit* field)
{
    QString text = field->text();
    int position = 0;
    return !field->validator() || field->validator()->validate(text, position) == QValidator::Acceptable;
}

} // namespace

QGroupBox* VRenderVRWidget::buildFtpGroup()
{
    ftpBox = new QGroupBox(tr("FTP Deployment"));
    ftpBox->setCheckable(true);
    ftpBox->setChecked(false);
    ftpHost = new LineEdit;
    ftpHost->setValidator(new HostValidator(ftpHost));
    ftpPort = new QSpinBox;
    ftpPort->setRange(1, 65535);
    ftpRemoteRoot = new LineEdit;
    anonymousLogin = new QCheckBox(tr("Anonymous login"));
    ftpUsername = new LineEdit;
    ftpPassword = new LineEdit;
    ftpPassword->setEchoMode(QLineEdit::Password);
    confirmDeploy = new QCheckBox(tr("Confirm before deployment"));
    confirmDeploy->setToolTip(tr("Confirm deployment after a VR has been rendered."));
    genTag = new QCheckBox(tr("Generate embeddable HTML code"));
    embedSettings = new QCheckBox(tr("Embed FTP settings in BIP file"));
    embedSettings->setToolTip(
        tr("Embedding settings will make it possible to have separate settings for different BIP files."));
    testFtp = new QPushButton(tr("Test connectivity"));
    testFtp->setAutoDefault(false);
    // Testing needs the turntable feature.
    testFtp->setEnabled(VTurntableServices::current() != nullptr);

    auto* credentials = new QGroupBox(tr("Credentials"));
    auto* credentialsGrid = new QGridLayout(credentials);
    credentialsGrid->addWidget(anonymousLogin, 0, 0, 1, 2);
    credentialsGrid->addWidget(new QLabel(tr("Username")), 1, 0);
    credentialsGrid->addWidget(ftpUsername, 1, 1);
    credentialsGrid->addWidget(new QLabel(tr("Password")), 2, 0);
    credentialsGrid->addWidget(ftpPassword, 2, 1);

    auto* choices = new QVBoxLayout;
    for (QCheckBox* box : {confirmDeploy, genTag, embedSettings})
        choices->addWidget(box);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(choices);
    bottom->addStretch();
    bottom->addWidget(testFtp, 0, Qt::AlignRight | Qt::AlignBottom);

    auto* grid = new QGridLayout(ftpBox);
    grid->addWidget(new QLabel(tr("Host")), 0, 0);
    grid->addWidget(ftpHost, 0, 1);
    grid->addWidget(new QLabel(tr("Port")), 1, 0);
    grid->addWidget(ftpPort, 1, 1);
    grid->addWidget(new QLabel(tr("Remote root")), 2, 0);
    grid->addWidget(ftpRemoteRoot, 2, 1);
    grid->addWidget(credentials, 3, 0, 1, 2);
    grid->addLayout(bottom, 4, 0, 1, 2);
    return ftpBox;
}

void VRenderVRWidget::connectFtpControls()
{
    connect(ftpBox, &QGroupBox::toggled, this, &VRenderVRWidget::onFtpToggled);
    for (LineEdit* field : {ftpHost, ftpUsername, ftpPassword, ftpRemoteRoot})
        connect(field, &QLineEdit::editingFinished, this, &VRenderVRWidget::onFtpEntryEditFinished);
    connect(ftpPort, &QSpinBox::valueChanged, this, &VRenderVRWidget::onPortChanged);
    connect(anonymousLogin, &QCheckBox::stateChanged, this, &VRenderVRWidget::onAnonymousLoginChanged);
    connect(confirmDeploy, &QCheckBox::stateChanged, this, &VRenderVRWidget::onConfirmDeployChanged);
    connect(genTag, &QCheckBox::stateChanged, this, &VRenderVRWidget::onGenTagChanged);
    connect(embedSettings, &QCheckBox::stateChanged, this, &VRenderVRWidget::onEmbedSettingsChanged);
    connect(testFtp, &QPushButton::clicked, this, &VRenderVRWidget::onTestFtpSettings);
}

bool VRenderVRWidget::ftpSettingsValid() const
{
    if (!ftpBox->isChecked())
        return false;
    if (ftpHost->text().isEmpty() || !acceptable(ftpHost) || ftpRemoteRoot->text().isEmpty())
        return false;
    return anonymousLogin->isChecked() || (!ftpUsername->text().isEmpty() && !ftpPassword->text().isEmpty());
}

void VRenderVRWidget::applyFtpSettings()
{
    VConfigurationContext* configuration = context->configuration();
    if (!configuration || !ftpSettingsValid())
        return;
    configuration->set(&VConfigurationContext::ftpHost, ftpHost->text());
    configuration->set(&VConfigurationContext::ftpPort, quint16(ftpPort->value()));
    configuration->set(&VConfigurationContext::ftpRemoteRoot, ftpRemoteRoot->text());
    configuration->set(&VConfigurationContext::ftpUsername, ftpUsername->text());
    configuration->set(&VConfigurationContext::ftpPassword, ftpPassword->text());
    configuration->set(&VConfigurationContext::ftpConfirm, confirmDeploy->isChecked());
}

void VRenderVRWidget::readFtpSettings()
{
    if (!embedSettings->isChecked() || !ftpSettingsValid()) {
        vr->resetFtp();
        return;
    }
    vr->ftpHost = ftpHost->text();
    vr->ftpPort = uint16_t(ftpPort->value());
    vr->ftpRemoteRoot = ftpRemoteRoot->text();
    vr->ftpUsername = ftpUsername->text();
    vr->ftpPassword = ftpPassword->text();
}

void VRenderVRWidget::loadFtpControls()
{
    const VVRFtpSettings configured = configuredFtpSettings(context->configuration());
    bool fromScene = false;
    const VTurntableServices* services = VTurntableServices::current();
    const VVRFtpSettings effective =
        services ? services->ftpSettings(*vr, configured, fromScene)
                 : VTurntableServices::sceneOrConfiguredFtp(*vr, configured, fromScene);
    // Showing the values is no edit: nothing is stored or asked while they are filled in.
    const QSignalBlocker blocks[] = {QSignalBlocker(ftpBox),         QSignalBlocker(ftpPort),
                                     QSignalBlocker(anonymousLogin), QSignalBlocker(confirmDeploy),
                                     QSignalBlocker(genTag),         QSignalBlocker(embedSettings)};
    ftpPort->setValue(effective.port);
    ftpRemoteRoot->setText(effective.remoteRoot);
    confirmDeploy->setChecked(effective.confirm);
    genTag->setChecked(effective.genTag);
    if (effective.host.isEmpty())
        return;
    ftpBox->setChecked(true);
    embedSettings->setChecked(fromScene);
    ftpHost->setText(effective.host);
    if (effective.username.isEmpty()) {
        anonymousLogin->setChecked(true);
        ftpUsername->setEnabled(false);
        ftpPassword->setEnabled(false);
    } else {
        ftpUsername->setText(effective.username);
        ftpPassword->setText(effective.password);
    }
}

void VRenderVRWidget::resetFtpControls()
{
    if (VConfigurationContext* configuration = context->configuration())
        configuration->resetFtpSettings();
    clearFtpControls();
}

void VRenderVRWidget::clearFtpControls()
{
    const VVRFtpSettings reset = configuredFtpSettings(context->configuration());
    const QSignalBlocker blocks[] = {QSignalBlocker(ftpBox),         QSignalBlocker(ftpPort),
                                     QSignalBlocker(anonymousLogin), QSignalBlocker(confirmDeploy),
                                     QSignalBlocker(genTag),         QSignalBlocker(embedSettings)};
    ftpRemoteRoot->setText(reset.remoteRoot);
    ftpPort->setValue(reset.port);
    confirmDeploy->setChecked(reset.confirm);
    genTag->setChecked(reset.genTag);
    ftpBox->setChecked(false);
    ftpHost->clear();
    ftpUsername->clear();
    ftpPassword->clear();
    anonymousLogin->setChecked(false);
    ftpUsername->setEnabled(true);
    ftpPassword->setEnabled(true);
    embedSettings->setChecked(false);
}

void VRenderVRWidget::onFtpToggled(bool on)
{
    if (!on)
        resetFtpControls();
}

void VRenderVRWidget::onFtpEntryEditFinished()
{
    applyFtpSettings();
    vrSettingChanged();
}

void VRenderVRWidget::onPortChanged(int)
{
    applyFtpSettings();
    vrSettingChanged();
}

void VRenderVRWidget::onAnonymousLoginChanged(int state)
{
    const bool anonymous = state == Qt::Checked;
    ftpUsername->setEnabled(!anonymous);
    ftpPassword->setEnabled(!anonymous);
    if (anonymous) {
        ftpUsername->clear();
        ftpPassword->clear();
        applyFtpSettings();
    }
    vrSettingChanged();
}

void VRenderVRWidget::onConfirmDeployChanged(int state)
{
    if (VConfigurationContext* configuration = context->configuration())
        configuration->set(&VConfigurationContext::ftpConfirm, state == Qt::Checked);
}

void VRenderVRWidget::onGenTagChanged(int state)
{
    if (VConfigurationContext* configuration = context->configuration())
        configuration->set(&VConfigurationContext::ftpGenTag, state == Qt::Checked);
}

void VRenderVRWidget::onEmbedSettingsChanged(int state)
{
    if (state == Qt::Checked)
        VPromptService::warning(
            tr("Embedding FTP settings into the BIP file will also save username and password, and "
               "effectively "
               "another person opening the file will be able to use them as well.\n\nHowever, for personal "
               "use it "
               "is an easy way of having multiple deployment settings; one for each model."),
            this, tr("Embedding settings"));
    vrSettingChanged();
}

void VRenderVRWidget::onTestFtpSettings()
{
    if (!ftpSettingsValid()) {
        VPromptService::warning(tr("Fill out a correct host, username and password and try again."), this,
                                tr("Invalid settings"));
        return;
    }
    applyFtpSettings();
    vrSettingChanged();
    // A fresh record names no host of its own, so the test uses the configuration just written.
    if (VTurntableServices* services = VTurntableServices::current())
        services->testFtpSettings(VVRSettings(), this);
}
