/*
 * Edits the gamma options and the ICC profile of the display, and shows the colour manager's
 * status text for a profile path. The constructor fills the widgets from the configuration;
 * browsing changes only the path field and the status text. apply() stores the widgets in the
 * configuration first and then brings the colour manager in line with the stored values.
 */
#include "VColorManagementPage.h"

#include "VColorManagement.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VPromptService.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

VColorManagementPage::VColorManagementPage(VContext* context) : VPreferencesPage(context)
{
    const VConfigurationContext& config = configuration();

    auto* gammaGroup = new QGroupBox;
    auto* gammaLayout = new QVBoxLayout(gammaGroup);
    dialogGammaBox = new QCheckBox(tr("Gamma correct color dialog selection"));
    dialogGammaBox->setObjectName(QStringLiteral("dialogGamma"));
    dialogGammaBox->setChecked(config.colorGammaCorrection);
    libraryGammaBox = new QCheckBox(tr("Gamma correct color library"));
    libraryGammaBox->setObjectName(QStringLiteral("libraryGamma"));
    libraryGammaBox->setChecked(config.colorLibraryGammaCorrection);
    gammaLayout->addWidget(dialogGammaBox);
    gammaLayout->addWidget(libraryGammaBox);

    managementGroup = new QGroupBox(tr("Enable Color Management"));
    managementGroup->setObjectName(QStringLiteral("management"));
    // The tick in the group's title is the on/off switch. Qt disables the contents of an unticked
    // group, so the path can be edited and browsed only while colour management is ticked.
    managementGroup->setCheckable(true);
    managementGroup->setChecked(config.enableColorManagement);
    auto* managementLayout = new QVBoxLayout(managementGroup);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    profileEdit = new QLineEdit(config.iccColorProfile);
    profileEdit->setObjectName(QStringLiteral("profile"));
    profileEdit->setToolTip(config.iccColorProfile);
    auto* browse = new QPushButton(QStringLiteral("..."));
    browse->setObjectName(QStringLiteral("profileBrowse"));
    row->addWidget(profileEdit);
    row->addWidget(browse);
    managementLayout->addLayout(row);
    statusBox = new QPlainTextEdit;
    statusBox->setObjectName(QStringLiteral("status"));
    statusBox->setReadOnly(true);
    statusBox->setFixedHeight(150);
    managementLayout->addWidget(statusBox);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gammaGroup);
    layout->addWidget(managementGroup);
    layout->addStretch();

    connect(browse, &QPushButton::clicked, this, &VColorManagementPage::fileBrowseClicked);
    // Needs statusBox, so it comes after the widgets are built.
    showStatus(config.iccColorProfile);
}

// Asks about the given path, not about the text in the field, and loads no profile itself. It runs
// on opening and after browsing, so typing a path leaves the text as it was. Without a colour
// manager the box is emptied.
void VColorManagementPage::showStatus(const QString& path)
{
    VColorManagement* management = context->colorManagement();
    // The byte array needs a name of its own: constData() points into it and must stay valid
    // during the call.
    const QByteArray name = path.toUtf8();
    statusBox->setPlainText(management ? QString::fromStdString(management->getStatus(name.constData()))
                                       : QString());
}

// A cancelled chooser keeps the path (an emptied one would make "Save changes" forget the
// stored profile).
void VColorManagementPage::fileBrowseClicked()
{
    const QString file =
        VPromptService::openFileName(this, tr("ICC profile"), QString(), tr("ICC profile (*.icc *.icm)"));
    if (file.isEmpty())
        return;
    profileEdit->setText(file);
    showStatus(file);
}

// Also stores the gamma flag that VAdvancedPage::apply() passes on in the same save, so this page
// has to be applied before that one.
void VColorManagementPage::apply()
{
    VConfigurationContext& config = configuration();
    config.set(&VConfigurationContext::enableColorManagement, managementGroup->isChecked());
    config.set(&VConfigurationContext::iccColorProfile, profileEdit->text());
    config.set(&VConfigurationContext::colorGammaCorrection, dialogGammaBox->isChecked());
    config.set(&VConfigurationContext::colorLibraryGammaCorrection, libraryGammaBox->isChecked());
    if (VColorManagement* management = context->colorManagement()) {
        const QByteArray name = config.iccColorProfile.toUtf8();
        // The profile is loaded before the switch is set, so enabling finds the newly chosen
        // profile and not the previous one. It is loaded even when colour management is being
        // switched off.
        management->loadProfile(name.constData());
        management->setEnabled(config.enableColorManagement);
    }
}
