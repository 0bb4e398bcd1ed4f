/*
 * Shows the realtime, LiveLink, proxy and log preferences in four group boxes and writes them back
 * when the preferences are saved. The constructor takes a snapshot of two render engine settings
 * first, then the build methods fill their widgets from that snapshot, the configuration, the
 * stored LiveLink port and the log. Until apply() runs, edits stay in the widgets, apart from a
 * first proxy type that is stored while the page is built. The snapshot in engineSettings is
 * shared between reading and saving: apply() compares the boxes with it, so the engine is called
 * only for a setting that changed.
 */
#include "VAdvancedPage.h"

#include "VColorGamma.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VLogContext.h"
#include "tvkRT_api.h"
#include "VLiveLinkListenerThread.h"
#include "tvkImport_manager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace
{

// Limits of the output window memory in MiB. The validator of the field and the clamp in apply()
// both use them, because a validator lets unfinished text such as "5" stand in the field.
constexpr int kMinMemoryMiB = 32;
constexpr int kMaxMemoryMiB = 1024;

// The edit is created without a parent; the layout it is added to hands it to the group box, which
// then owns it.
QLineEdit* lineEdit(const QString& text, int width, const char* objectName)
{
    auto* edit = new QLineEdit(text);
    edit->setFixedWidth(width);
    edit->setObjectName(QLatin1String(objectName));
    return edit;
}

} // namespace

int VAdvancedPage::liveLinkPort()
{
    return stored_live_link_port();
}

void VAdvancedPage::storeLiveLinkPort(int port)
{
    store_live_link_port(port);
}

// The order matters: the settings are zeroed, then read, and only then shown. Without an engine
// the zeros remain, so "Fast realtime updates" and "Respect animation ordering" start unticked
// instead of showing random memory.
VAdvancedPage::VAdvancedPage(VContext* context) : VPreferencesPage(context)
{
    std::memset(&engineSettings, 0, sizeof engineSettings);
    readEngineSettings();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildAdvancedGroup());
    layout->addWidget(buildLiveLinkGroup());
    layout->addWidget(buildNetworkGroup());
    layout->addWidget(buildLogGroup());
    layout->addStretch();
}

// Both calls fill the same structure, each the part its selector names. apply() passes the same
// selectors back, so the two places must be changed together.
void VAdvancedPage::readEngineSettings()
{
    if (tvkRT_api* api = context->realtimeApi()) {
        api->get_settings(&engineSettings, RTSET_FAST_UPDATES, 0);
        api->get_settings(&engineSettings, RTSET_EXTRA, RTX_ANIMATION_ORDERING);
    }
}

QWidget* VAdvancedPage::buildAdvancedGroup()
{
    const VConfigurationContext& config = configuration();
    auto* group = new QGroupBox(tr("Advanced"));
    auto* layout = new QVBoxLayout(group);
    fastUpdatesBox = checkBox(tr("Fast realtime updates"), engineSettings.fast_updates != 0, "fastUpdates");
    graphicsEffectsBox = checkBox(tr("Graphics effects"), config.enableGpu, "graphicsEffects");
    glossBox = checkBox(tr("Use gloss instead of roughness for materials."),
                        config.useGlossInsteadOfRoughness, "gloss");
    linkMaterialsBox =
        checkBox(tr("Link materials of duplicate parts"), config.linkDuplicateMaterials, "linkMaterials");
    orderingBox = checkBox(tr("Respect animation ordering"), engineSettings.extra.b != 0, "ordering");
    for (QCheckBox* box : {fastUpdatesBox, graphicsEffectsBox, glossBox, linkMaterialsBox, orderingBox})
        layout->addWidget(box);

    // The configuration holds bytes and the field shows whole MiB: 268435456 >> 20 gives 256. A
    // remainder below one MiB is cut off, and apply() shifts the other way.
    memoryEdit = lineEdit(QString::number(config.maxOutputWindowMemory >> 20), 50, "memory");
    memoryEdit->setValidator(new QIntValidator(kMinMemoryMiB, kMaxMemoryMiB, memoryEdit));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Output window memory limit")));
    row->addWidget(memoryEdit);
    row->addWidget(new QLabel(tr("MB")));
    row->addStretch();
    layout->addLayout(row);
    return group;
}

QWidget* VAdvancedPage::buildLiveLinkGroup()
{
    auto* group = new QGroupBox(tr("Live Linking"));
    auto* layout = new QVBoxLayout(group);
    liveLinkBox = checkBox(tr("Enabled Live Linking"), configuration().enableLiveLinking, "liveLink");
    layout->addWidget(liveLinkBox);
    // The port does not come from the configuration object like the switch above it, but from the
    // per-user value that the listener reads.
    liveLinkPortEdit = lineEdit(QString::number(liveLinkPort()), 150, "liveLinkPort");
    liveLinkPortEdit->setValidator(new QIntValidator(1, 65535, liveLinkPortEdit));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Live Linking Network Port")));
    row->addWidget(liveLinkPortEdit);
    layout->addLayout(row);
    return group;
}

QWidget* VAdvancedPage::buildNetworkGroup()
{
    VConfigurationContext& config = configuration();
    auto* group = new QGroupBox(tr("Network"));
    auto* grid = new QGridLayout(group);

    proxyCombo = new QComboBox;
    proxyCombo->setObjectName(QStringLiteral("proxy"));
    // The data of each entry equals its index. The selection below uses the stored type as an
    // index while apply() stores the data, so a new entry has to keep the two equal.
    proxyCombo->addItem(tr("No proxy"), 0);
    proxyCombo->addItem(tr("Automatic proxy detection"), 1);
    proxyCombo->addItem(tr("HTTP"), 2);
    proxyCombo->addItem(tr("SOCKS v5"), 3);
    proxyHostEdit = lineEdit(config.proxyHost, 150, "proxyHost");
    proxyPortEdit = lineEdit(QString::number(config.proxyPort), 150, "proxyPort");
    proxyPortEdit->setValidator(new QIntValidator(1, 65535, proxyPortEdit));
    proxyAuthBox = checkBox(tr("Enable proxy authentication"), config.enableProxyAuthentication, "proxyAuth");
    proxyUserEdit = lineEdit(config.proxyUsername, 150, "proxyUser");
    // Shown as dots only; the configuration keeps it in the keyring (or its owner-only file).
    proxyPasswordEdit = lineEdit(config.proxyPassword, 150, "proxyPassword");
    proxyPasswordEdit->setEchoMode(QLineEdit::Password);

    grid->addWidget(proxyCombo, 0, 0, 1, 2);
    grid->addWidget(new QLabel(tr("Host")), 1, 0);
    grid->addWidget(proxyHostEdit, 1, 1);
    grid->addWidget(new QLabel(tr("Port")), 1, 2);
    grid->addWidget(proxyPortEdit, 1, 3);
    grid->addWidget(proxyAuthBox, 2, 0, 1, 2);
    grid->addWidget(new QLabel(tr("Username")), 3, 0);
    grid->addWidget(proxyUserEdit, 3, 1);
    grid->addWidget(new QLabel(tr("Password")), 3, 2);
    grid->addWidget(proxyPasswordEdit, 3, 3);

    // Never chosen yet: automatic detection (kept even when the dialog is cancelled).
    if (config.proxyType < 0)
        config.set(&VConfigurationContext::proxyType, 1);
    // A stored type beyond the list falls back to the last entry: 7 becomes min(7, 3) = 3, SOCKS
    // v5. The enabling below still looks at the stored number, not at the selection.
    proxyCombo->setCurrentIndex(std::min(config.proxyType, proxyCombo->count() - 1));
    const bool manual = config.proxyType == 2 || config.proxyType == 3;
    proxyHostEdit->setEnabled(manual);
    proxyPortEdit->setEnabled(manual);
    // Called by hand because the signal is connected only afterwards; it sets the first state of
    // the user name and password fields.
    on_proxy_auth_change();

    // The activated signal comes from a choice by the user, not from setCurrentIndex(). With
    // currentIndexChanged, a selection made by code would also run on_proxy_type() and replace the
    // port in the field by the usual one.
    connect(proxyCombo, &QComboBox::activated, this, &VAdvancedPage::on_proxy_type);
    connect(proxyAuthBox, &QCheckBox::stateChanged, this, &VAdvancedPage::on_proxy_auth_change);
    return group;
}

// Works without a log too: the widgets are still built, since apply() and the layout expect the
// members, but the whole group is disabled.
QWidget* VAdvancedPage::buildLogGroup()
{
    VLogContext* log = context->log();
    auto* group = new QGroupBox(tr("Log"));
    auto* layout = new QVBoxLayout(group);

    thresholdCombo = new QComboBox;
    thresholdCombo->setObjectName(QStringLiteral("threshold"));
    thresholdCombo->setToolTip(tr("The information level to display and onwards."));
    // Levels start at 1 and indexes at 0, so level 3 sits at index 2. The level itself travels as
    // item data, which apply() reads back.
    for (int level = 1; level <= 4; ++level)
        thresholdCombo->addItem(VLogContext::levelName(level), level);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Threshold")));
    row->addWidget(thresholdCombo);
    row->addStretch();
    layout->addLayout(row);

    showCriticalBox =
        checkBox(tr("Display log window on critical errors"), log && log->showCritical(), "showCritical");
    layout->addWidget(showCriticalBox);

    historySpin = new QSpinBox;
    historySpin->setObjectName(QStringLiteral("history"));
    // The range has to be set before the value: a spin box starts with 0 to 99 and would cut a
    // stored 500 down to 99.
    historySpin->setRange(10, 10000);
    historySpin->setSingleStep(10);
    auto* historyRow = new QHBoxLayout;
    historyRow->addWidget(new QLabel(tr("History back buffer")));
    historyRow->addWidget(historySpin);
    historyRow->addWidget(new QLabel(tr("entries")));
    historyRow->addStretch();
    layout->addLayout(historyRow);

    if (log) {
        // A threshold outside 1 to 4 is moved to the nearest entry: 0 gives index 0, and 9 gives
        // index 3.
        thresholdCombo->setCurrentIndex(std::clamp(log->threshold() - 1, 0, 3));
        // The 64-bit count is limited before it is narrowed to int, so a huge value cannot wrap to
        // a negative one. A count below 10 is raised by the range of the spin box.
        historySpin->setValue(int(std::min<quint64>(log->historyThreshold(), 10000)));
    }
    group->setEnabled(log != nullptr);
    return group;
}

// Choosing HTTP or SOCKS v5 replaces the port by the usual one for that kind, even if the user had
// typed another or picks the same entry again. The other two entries lock host and port but keep
// their text, which apply() still stores.
void VAdvancedPage::on_proxy_type(int sel)
{
    const bool manual = sel != 0 && sel != 1;
    proxyHostEdit->setEnabled(manual);
    proxyPortEdit->setEnabled(manual);
    if (sel == 2)
        proxyPortEdit->setText(QStringLiteral("8080"));
    else if (sel == 3)
        proxyPortEdit->setText(QStringLiteral("1080"));
}

// Locking the fields does not clear them, so the name and password come back when authentication
// is ticked again.
void VAdvancedPage::on_proxy_auth_change()
{
    const bool on = proxyAuthBox->isChecked();
    proxyUserEdit->setEnabled(on);
    proxyPasswordEdit->setEnabled(on);
}

// Copies the widgets to the configuration, the engine, the log and the import manager. The
// colour-management page must have been applied before, since its gamma flag is read from the
// configuration here.
void VAdvancedPage::apply()
{
    VConfigurationContext& config = configuration();
    config.set(&VConfigurationContext::proxyHost, proxyHostEdit->text());
    config.set(&VConfigurationContext::proxyType, proxyCombo->currentData().toInt());
    config.set(&VConfigurationContext::proxyPort, proxyPortEdit->text().toInt());
    config.set(&VConfigurationContext::proxyUsername, proxyUserEdit->text());
    config.set(&VConfigurationContext::proxyPassword, proxyPasswordEdit->text());
    config.set(&VConfigurationContext::enableProxyAuthentication, proxyAuthBox->isChecked());

    tvkRT_api* api = context->realtimeApi();
    const bool fast = fastUpdatesBox->isChecked();
    // The engine's flag is reduced to true or false before the comparison, as a nonzero value
    // other than 1 also means on. The snapshot is updated as well, so a second apply() does not
    // send the same change again.
    if (fast != (engineSettings.fast_updates != 0)) {
        engineSettings.fast_updates = fast;
        if (api)
            api->set_settings(&engineSettings, RTSET_FAST_UPDATES, 0);
    }
    config.set(&VConfigurationContext::enableGpu, graphicsEffectsBox->isChecked());
    const bool ordering = orderingBox->isChecked();
    if (ordering != (engineSettings.extra.b != 0)) {
        engineSettings.extra.b = ordering;
        if (api)
            api->set_settings(&engineSettings, RTSET_EXTRA, RTX_ANIMATION_ORDERING);
    }
    config.set(&VConfigurationContext::useGlossInsteadOfRoughness, glossBox->isChecked());
    config.set(&VConfigurationContext::linkDuplicateMaterials, linkMaterialsBox->isChecked());
    // Empty text converts to 0 and is raised to 32, which is stored as 33554432 bytes; 1024 is
    // stored as 1073741824.
    const int mebibytes = std::clamp(memoryEdit->text().toInt(), kMinMemoryMiB, kMaxMemoryMiB);
    config.set(&VConfigurationContext::maxOutputWindowMemory, qint64(mebibytes) << 20);

    // Stored by the colour-management page earlier in the same save.
    VCOLOR::setEnableGammaCorrection(config.colorGammaCorrection);
    // The graphics-effects flag reaches the engine with the next scene: the scene loader
    // reads enable_gpu from the configuration when it starts.

    if (VLogContext* log = context->log()) {
        // With no log these three values are dropped, which matches the disabled group.
        log->setShowCritical(showCriticalBox->isChecked());
        log->setHistoryThreshold(quint64(historySpin->value()));
        log->setThreshold(thresholdCombo->currentData().toInt());
    }

    // The port is stored before the listener is switched, so that a listener started below can
    // already read the new number. The import manager is told only when the switch itself has
    // changed.
    storeLiveLinkPort(liveLinkPortEdit->text().toInt());
    const bool liveLink = liveLinkBox->isChecked();
    if (liveLink != config.enableLiveLinking) {
        config.set(&VConfigurationContext::enableLiveLinking, liveLink);
        if (tvkImport_manager* import = context->importManager())
            import->set_live_link(liveLink, -1);
    }
}
