/*
 * Builds the page group by group and moves values between its widgets, the configuration and the
 * cloud service. The constructor first creates the widgets and then loads the pause, format and
 * quality values into them. Those edits wait in the widgets until apply() stores them, and a
 * changed pause time is also sent to the render API. The cloud controls bypass apply(): their
 * slots call the service directly, and refreshCloud() reads its state back whenever the page is
 * shown. The service can be absent, so each use of it is checked first.
 */
#include "VGeneralPage.h"

#include "VCloudPlugin.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VLoftBayService.h"
#include "VPromptService.h"
#include "VTextFormat.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <cstring>

namespace
{

// The text is marked for translation in the VGeneralPage context and translated when the combo is
// filled; `seconds` becomes the item's data and is what gets stored.
struct PauseChoice {
    const char* text;
    int seconds;
};

// The order matters: entry 0 must be the one for no pause and the rest must ascend, because
// pauseIndexFor() walks the table upwards and its result is used directly as the combo index.
constexpr std::array<PauseChoice, 9> kPauseChoices = {{{QT_TRANSLATE_NOOP("VGeneralPage", "Never"), 0},
                                                       {QT_TRANSLATE_NOOP("VGeneralPage", "15 seconds"), 15},
                                                       {QT_TRANSLATE_NOOP("VGeneralPage", "30 seconds"), 30},
                                                       {QT_TRANSLATE_NOOP("VGeneralPage", "45 seconds"), 45},
                                                       {QT_TRANSLATE_NOOP("VGeneralPage", "1 minute"), 60},
                                                       {QT_TRANSLATE_NOOP("VGeneralPage", "5 minute"), 300},
                                                       {QT_TRANSLATE_NOOP("VGeneralPage", "15 minute"), 900},
                                                       {QT_TRANSLATE_NOOP("VGeneralPage", "30 minute"), 1800},
                                                       {QT_TRANSLATE_NOOP("VGeneralPage", "1 hour"), 3600}}};

// In bytes: 16, 64, 128 and 256 times 1024 * 1024. The combo can gain one more value when the
// service reports a limit that is not in this list.
constexpr std::array<qint64, 4> kCacheLimits = {16777216, 67108864, 134217728, 268435456};

// Sends the realtime pause time to the render API. The API keeps its idle limit as float
// seconds, so the value goes in the float member of the extra value.
void sendPauseTime(tvkRT_api* api, int seconds)
{
    // With no render API there is nothing to send; apply() has stored the value by then.
    if (!api)
        return;
    tvkRT_settings settings;
    // Only extra.f is filled in, so the rest of the struct is cleared first and holds no
    // indeterminate bytes.
    std::memset(&settings, 0, sizeof settings);
    settings.extra.f = float(seconds);
    api->set_settings(&settings, RTSET_EXTRA, RTX_CODE_24);
}

} // namespace

VGeneralPage::VGeneralPage(VContext* context) : VPreferencesPage(context)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildGeneralGroup());
    layout->addWidget(buildScreenshotGroup());
    layout->addWidget(buildEnvironmentGroup());
    layout->addWidget(buildBackupGroup());
    layout->addWidget(buildCloudGroup());
    layout->addStretch();

    // The build functions above must have run by now, as they create the widgets that are filled
    // here.
    const VConfigurationContext& config = configuration();
    pauseCombo->setCurrentIndex(pauseIndexFor(config.pauseAfterSeconds));
    // The stored format is used as an index, which works because the data of the two items, 0 and
    // 1, equals their positions.
    formatCombo->setCurrentIndex(config.screenshotFormat);
    // Must come before formatActivated(), which takes the slider's value from this text.
    qualityEdit->setText(QString::number(config.screenshotCompression));
    // Setting the index in code sends no textActivated(), so the slider's range is set up by a
    // direct call.
    formatActivated(formatCombo->currentText());
}

// For 100 seconds the loop passes 30, 45 and 60 and stops at 300, which gives index 4, "1 minute".
// Values from 1 to 14 also give "15 seconds", zero and negative ones give "Never", and 3600 or
// more gives the last item.
int VGeneralPage::pauseIndexFor(int seconds)
{
    if (seconds <= 0)
        return 0;
    // Each choice covers the seconds from its own value up to the next one.
    for (int i = 1; i + 1 < int(kPauseChoices.size()); ++i)
        if (seconds < kPauseChoices[size_t(i) + 1].seconds)
            return i;
    return int(kPauseChoices.size()) - 1;
}

QWidget* VGeneralPage::buildGeneralGroup()
{
    const VConfigurationContext& config = configuration();
    auto* group = new QGroupBox(tr("General"));
    auto* layout = new QVBoxLayout(group);
    welcomeBox =
        checkBox(tr("Show news window at application start up"), config.showWelcomeWindow, "welcome");
    aspectBox =
        checkBox(tr("Adjust aspect ratio to backplate"), config.adjustAspectRatioToBackplate, "aspect");
    autoUpdateBox = checkBox(tr("Auto update"), config.enableAutoUpdate, "autoUpdate");
    layout->addWidget(welcomeBox);
    layout->addWidget(aspectBox);
    layout->addWidget(autoUpdateBox);

    pauseCombo = new QComboBox;
    pauseCombo->setObjectName(QStringLiteral("pause"));
    // Items are added in table order, so an index from pauseIndexFor() selects the matching item.
    for (const PauseChoice& choice : kPauseChoices)
        pauseCombo->addItem(tr(choice.text), choice.seconds);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Pause Realtime Render after:")));
    row->addWidget(pauseCombo);
    row->addStretch();
    layout->addLayout(row);
    return group;
}

QWidget* VGeneralPage::buildScreenshotGroup()
{
    const VConfigurationContext& config = configuration();
    auto* group = new QGroupBox(tr("Screenshots"));
    auto* layout = new QVBoxLayout(group);

    formatCombo = new QComboBox;
    formatCombo->setObjectName(QStringLiteral("format"));
    // The item data is the number apply() stores; keep it equal to the item's position, since the
    // constructor selects by index.
    formatCombo->addItem(QStringLiteral("JPEG"), 0);
    formatCombo->addItem(QStringLiteral("PNG"), 1);
    qualitySlider = new QSlider(Qt::Horizontal);
    qualitySlider->setObjectName(QStringLiteral("qualitySlider"));
    qualityEdit = new QLineEdit;
    qualityEdit->setObjectName(QStringLiteral("quality"));
    // With a validator set, editingFinished() is sent only for an acceptable number, so
    // compressionEditChanged() sees values from 0 to 100.
    qualityEdit->setValidator(new QIntValidator(0, 100, qualityEdit));
    qualityEdit->setFixedWidth(50);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Format")));
    row->addWidget(formatCombo);
    row->addSpacing(10);
    row->addWidget(new QLabel(tr("Quality")));
    row->addWidget(qualitySlider, 1);
    row->addWidget(qualityEdit);
    layout->addLayout(row);

    promptBox = checkBox(tr("Ask where to save each screenshot"), config.screenshotPromptFilename, "prompt");
    cameraBox = checkBox(tr("Save a camera with each screenshot"), config.screenshotSaveCamera, "saveCamera");
    layout->addWidget(promptBox);
    layout->addWidget(cameraBox);

    connect(formatCombo, &QComboBox::textActivated, this, &VGeneralPage::formatActivated);
    // The slider and the edit update each other; formatActivated() breaks this loop for a moment
    // through setSliderSilently().
    connect(qualitySlider, &QSlider::valueChanged, this, &VGeneralPage::compressionSliderChanged);
    connect(qualityEdit, &QLineEdit::editingFinished, this, &VGeneralPage::compressionEditChanged);
    return group;
}

QWidget* VGeneralPage::buildEnvironmentGroup()
{
    auto* group = new QGroupBox(tr("Material Environment Image"));
    auto* layout = new QHBoxLayout(group);
    environmentEdit = new QLineEdit(configuration().materialHdrImage);
    environmentEdit->setObjectName(QStringLiteral("environment"));
    environmentEdit->setToolTip(environmentEdit->text());
    // The edit is the parent of both the model and the completer, so they are deleted together
    // with it.
    auto* model = new QFileSystemModel(environmentEdit);
    model->setRootPath(QString());
    environmentEdit->setCompleter(new QCompleter(model, environmentEdit));
    auto* browse = new QToolButton;
    browse->setText(QStringLiteral("..."));
    browse->setObjectName(QStringLiteral("environmentBrowse"));
    layout->addWidget(environmentEdit);
    layout->addWidget(browse);
    connect(browse, &QToolButton::clicked, this, &VGeneralPage::fileBrowseClicked);
    return group;
}

QWidget* VGeneralPage::buildBackupGroup()
{
    const VConfigurationContext& config = configuration();
    auto* group = new QGroupBox(tr("Backup versions"));
    auto* layout = new QVBoxLayout(group);
    backupBox = checkBox(
        tr("Backup versions by enabling serialized saves. Every time you save, you make a new revision."),
        config.enableBackupVersions, "backup");
    layout->addWidget(backupBox);
    backupDepth = new QSpinBox;
    backupDepth->setObjectName(QStringLiteral("backupDepth"));
    // The range is set before the value, so a stored count outside it is clamped: 0 shows as 1 and
    // 150 as 99, and apply() would store the clamped number.
    backupDepth->setRange(1, 99);
    backupDepth->setSingleStep(1);
    backupDepth->setValue(config.backupVersionCount);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Backup history depth")));
    row->addWidget(backupDepth);
    row->addStretch();
    layout->addLayout(row);
    return group;
}

QWidget* VGeneralPage::buildCloudGroup()
{
    auto* group = new QGroupBox(tr("Vistrel Cloud"));
    group->setObjectName(QStringLiteral("cloud"));
    auto* layout = new QVBoxLayout(group);

    loginLabel = new QLabel;
    loginLabel->setObjectName(QStringLiteral("login"));
    logoutButton = new QPushButton(tr("Logout"));
    logoutButton->setObjectName(QStringLiteral("logout"));
    // Stays hidden until refreshCloud() finds a logged-in user.
    logoutButton->hide();
    auto* loginRow = new QHBoxLayout;
    loginRow->addWidget(loginLabel);
    loginRow->addWidget(logoutButton);
    loginRow->addStretch();
    layout->addLayout(loginRow);

    // The false here and for the next box is only a starting state; refreshCloud() sets the boxes
    // from the service.
    notifyStartBox = checkBox(tr("Notify when an import starts"), false, "notifyStart");
    notifyStartBox->setToolTip(tr("Shows a dialog with information about the import."));
    notifyFinishBox = checkBox(tr("Notify when an import finishes"), false, "notifyFinish");
    notifyFinishBox->setToolTip(tr("Shows a dialog that explains where to find the imported items."));
    layout->addWidget(notifyStartBox);
    layout->addWidget(notifyFinishBox);

    auto* clear = new QToolButton;
    clear->setObjectName(QStringLiteral("clearCache"));
    clear->setText(tr("Clear Cache"));
    // A click on the button itself clears everything, like the first menu entry; the arrow beside
    // it opens the menu with the narrower choices.
    clear->setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(clear);
    QAction* all = menu->addAction(tr("Clear all"));
    menu->addSeparator();
    QAction* general = menu->addAction(tr("Clear general cache"));
    QAction* application = menu->addAction(tr("Clear application cache"));
    clear->setMenu(menu);
    cacheLabel = new QLabel;
    cacheLabel->setObjectName(QStringLiteral("cacheSizes"));
    cacheLabel->setToolTip(tr("Note that the size of the empty application cache database can take up around "
                              "10-100 KB."));
    auto* clearRow = new QHBoxLayout;
    clearRow->addWidget(clear);
    clearRow->addWidget(cacheLabel);
    layout->addLayout(clearRow);

    cacheLimitCombo = new QComboBox;
    cacheLimitCombo->setObjectName(QStringLiteral("cacheLimit"));
    // The label is formatted text, so the exact byte count travels as item data, and both lookup
    // and change use that.
    for (qint64 bytes : kCacheLimits)
        cacheLimitCombo->addItem(formatByteSize(bytes, 0), bytes);
    auto* limitRow = new QHBoxLayout;
    limitRow->addWidget(new QLabel(tr("Max disk cache:")));
    limitRow->addWidget(cacheLimitCombo);
    limitRow->addStretch();
    layout->addLayout(limitRow);

    connect(logoutButton, &QPushButton::clicked, this, &VGeneralPage::onLoftBayLogoutClicked);
    connect(notifyStartBox, &QCheckBox::stateChanged, this, &VGeneralPage::onLoftBayImportChanged);
    connect(notifyFinishBox, &QCheckBox::stateChanged, this, &VGeneralPage::onLoftBayImportChanged);
    connect(clear, &QToolButton::clicked, this, &VGeneralPage::onLoftBayClearCache);
    connect(all, &QAction::triggered, this, &VGeneralPage::onLoftBayClearCache);
    connect(general, &QAction::triggered, this, &VGeneralPage::onLoftBayClearGeneralCache);
    connect(application, &QAction::triggered, this, &VGeneralPage::onLoftBayClearAppCache);
    // Connected only after the items were added: the first addItem() makes item 0 current, and
    // with the signal connected that would already set the service's limit to 16777216.
    connect(cacheLimitCombo, &QComboBox::currentIndexChanged, this, &VGeneralPage::onLoftBayMaxCacheChanged);

    // Without the plug-in there is nothing to show or change.
    group->setEnabled(service() != nullptr);
    // refreshCloud() returns early without a service, so the label gets its text here.
    if (!service())
        loginLabel->setText(tr("Not logged in."));
    return group;
}

// Moves the slider without compressionSliderChanged() running, which would otherwise overwrite the
// quality edit in the middle of a format change.
void VGeneralPage::setSliderSilently(int value)
{
    disconnect(qualitySlider, &QSlider::valueChanged, this, &VGeneralPage::compressionSliderChanged);
    qualitySlider->setValue(value);
    connect(qualitySlider, &QSlider::valueChanged, this, &VGeneralPage::compressionSliderChanged);
}

// The edit holds the stored quality; for PNG the slider shows it in steps of ten.
void VGeneralPage::formatActivated(const QString& text)
{
    if (text != QLatin1String("PNG")) {
        // The range is widened before the value is set; with the PNG range still in place, a
        // quality of 80 would be clamped to 10.
        qualitySlider->setRange(0, 100);
        setSliderSilently(qualityEdit->text().toInt());
        return;
    }
    // The value goes in before the range shrinks. For 85 the slider gets 8, which fits into 0 to
    // 10, so setRange() changes nothing and sends no signal. The other way round, setRange() would
    // clamp 85 to 10 and the connected slot would write 100 into the edit.
    setSliderSilently(qualityEdit->text().toInt() / 10);
    qualitySlider->setRange(0, 10);
    // Brings the edit to the step the slider shows: 85 becomes 80, and 80 is what apply() stores.
    qualityEdit->setText(QString::number(qualitySlider->value() * 10));
}

// A maximum of 10 marks the PNG scale here and in compressionEditChanged(): slider value 7 is
// quality 70 for PNG and 7 for JPEG. Another slider range needs a change in both.
void VGeneralPage::compressionSliderChanged(int value)
{
    qualityEdit->setText(QString::number(qualitySlider->maximum() == 10 ? value * 10 : value));
}

// The slider's own signal writes the value back to the edit. With PNG at 80, typing 57 moves the
// slider to 5, and the edit then reads 50.
void VGeneralPage::compressionEditChanged()
{
    const int value = qualityEdit->text().toInt();
    qualitySlider->setValue(qualitySlider->maximum() == 10 ? value / 10 : value);
}

void VGeneralPage::fileBrowseClicked()
{
    const QString file = VPromptService::openFileName(
        this, tr("Material Environment Image"), configuration().defaultEnvironmentFolder(),
        tr("Environment Image") + QStringLiteral(" (*.hdz *.hdr *.exr *.dds)"));
    // An empty name means no file was chosen, so the current image stays.
    if (file.isEmpty())
        return;
    environmentEdit->setText(file);
    environmentEdit->setToolTip(file);
}

// Copies the widgets to the configuration. The cloud controls do not appear here because their
// slots have already passed each change to the service.
void VGeneralPage::apply()
{
    VConfigurationContext& config = configuration();
    config.set(&VConfigurationContext::adjustAspectRatioToBackplate, aspectBox->isChecked());
    config.set(&VConfigurationContext::enableAutoUpdate, autoUpdateBox->isChecked());
    config.set(&VConfigurationContext::screenshotFormat, formatCombo->currentData().toInt());
    config.set(&VConfigurationContext::screenshotPromptFilename, promptBox->isChecked());
    config.set(&VConfigurationContext::screenshotSaveCamera, cameraBox->isChecked());
    const int pause = pauseCombo->currentData().toInt();
    // Compared before the new value is stored, so the render API hears only of a real difference.
    // A stored 100 is shown as "1 minute", so saving the page stores 60 and sends it.
    if (pause != config.pauseAfterSeconds) {
        config.set(&VConfigurationContext::pauseAfterSeconds, pause);
        sendPauseTime(context->realtimeApi(), pause);
    }
    config.set(&VConfigurationContext::screenshotCompression, qualityEdit->text().toInt());
    config.set(&VConfigurationContext::materialHdrImage, environmentEdit->text());
    config.set(&VConfigurationContext::enableBackupVersions, backupBox->isChecked());
    config.set(&VConfigurationContext::backupVersionCount, backupDepth->value());
    config.set(&VConfigurationContext::showWelcomeWindow, welcomeBox->isChecked());
}

// The constructor does not read the service's state; reading it on each show picks up a login or
// cache size that changed while the page was hidden.
void VGeneralPage::showEvent(QShowEvent* event)
{
    VPreferencesPage::showEvent(event);
    refreshCloud();
}

// Null both without the plug-in and when the plug-in has no service. It is asked anew each time
// and not kept, so callers need their own null check.
VLoftBayService* VGeneralPage::service() const
{
    VCloudPlugin* plugin = context->cloudPlugin();
    return plugin ? plugin->service() : nullptr;
}

// Copies the service's state into the widgets. The check boxes and the limit combo are connected
// while this runs, so a changed widget calls its slot, which hands the service the same value that
// was just read from it.
void VGeneralPage::refreshCloud()
{
    VLoftBayService* cloud = service();
    if (!cloud)
        return;
    const bool loggedIn = cloud->isLoggedIn();
    loginLabel->setText(loggedIn ? tr("Logged in as %1.").arg(cloud->userName()) : tr("Not logged in."));
    logoutButton->setVisible(loggedIn);
    notifyStartBox->setChecked(cloud->notifyImportStart());
    notifyFinishBox->setChecked(cloud->notifyImportFinish());

    QMap<int, qint64> sizes;
    cloud->cacheSizes(sizes);
    // The keys 0, 1 and 2 are the total, general and application sizes, the same numbers
    // clearCloudCache() takes. A key missing from the map reads as 0.
    cacheLabel->setText(tr("Cache: %1 (general: %2, application: %3)")
                            .arg(formatByteSize(sizes.value(0), 2), formatByteSize(sizes.value(1), 2),
                                 formatByteSize(sizes.value(2), 2)));

    const qint64 limit = cloud->maxCacheSize();
    int index = cacheLimitCombo->findData(limit);
    // A limit outside the fixed choices gets its own item: 33554432 would be appended at index 4.
    // The next refresh finds it by its data and adds no second one.
    if (index < 0) {
        cacheLimitCombo->addItem(formatByteSize(limit, 0), limit);
        index = cacheLimitCombo->count() - 1;
    }
    cacheLimitCombo->setCurrentIndex(index);
}

// Serves both notification boxes and tells them apart by sender(), so it works only when run
// through a signal; a direct call finds no box and returns.
void VGeneralPage::onLoftBayImportChanged(int state)
{
    auto* box = qobject_cast<QCheckBox*>(sender());
    VLoftBayService* cloud = service();
    if (!box || !cloud)
        return;
    const bool on = state == Qt::Checked;
    if (box == notifyStartBox)
        cloud->setNotifyImportStart(on);
    else if (box == notifyFinishBox)
        cloud->setNotifyImportFinish(on);
}

void VGeneralPage::onLoftBayLogoutClicked()
{
    if (VLoftBayService* cloud = service()) {
        cloud->logout();
        // Reads the state again, so the label and the logout button follow what the service now
        // reports.
        refreshCloud();
    }
}

// Shared by the three clear slots. The refresh afterwards updates the sizes in the label.
void VGeneralPage::clearCloudCache(int kind)
{
    if (VLoftBayService* cloud = service()) {
        cloud->clearCache(kind);
        refreshCloud();
    }
}

void VGeneralPage::onLoftBayClearCache()
{
    clearCloudCache(0);
}

void VGeneralPage::onLoftBayClearGeneralCache()
{
    clearCloudCache(1);
}

void VGeneralPage::onLoftBayClearAppCache()
{
    clearCloudCache(2);
}

// Also runs when refreshCloud() selects an item in code, not only on a user's choice.
void VGeneralPage::onLoftBayMaxCacheChanged(int index)
{
    VLoftBayService* cloud = service();
    if (cloud && index >= 0)
        cloud->setMaxCacheSize(cacheLimitCombo->itemData(index).toLongLong());
}
