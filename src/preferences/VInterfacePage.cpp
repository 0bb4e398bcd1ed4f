/*
 * Lets the user set language, theme, outline limits, camera habits and the 3D mouse, and stores
 * the result. The constructor copies four settings into members, builds the two groups from them
 * and then selects the stored language and brightness. Slots and the sensitivity slider work on
 * these members, while the check boxes hold their own state until apply() collects it all. The
 * theme is the exception: themeSelected() stores and applies it at once. Two of the options make
 * apply() ask about a restart.
 */
#include "VInterfacePage.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VDoubleSlider.h"
#include "VPromptService.h"
#include "space_navigator_device.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace
{

// These paths are the data of the theme items and also the value stored as the stylesheet setting,
// so the combo finds the current theme by comparing them.
const char kLightStyle[] = ":/res/vistrel_light.style";
const char kDarkStyle[] = ":/res/vistrel_dark.style";

struct Brightness {
    const char* text;
    int level;
};
// The level is what gets stored, with 0 as the normal one and negative numbers for brighter. The
// constructor looks the stored level up by item data, so the order here affects only the display.
const Brightness kBrightness[] = {{QT_TRANSLATE_NOOP("VInterfacePage", "Brightest"), -3},
                                  {QT_TRANSLATE_NOOP("VInterfacePage", "Brighter"), -2},
                                  {QT_TRANSLATE_NOOP("VInterfacePage", "Bright"), -1},
                                  {QT_TRANSLATE_NOOP("VInterfacePage", "Normal"), 0},
                                  {QT_TRANSLATE_NOOP("VInterfacePage", "Dark"), 1},
                                  {QT_TRANSLATE_NOOP("VInterfacePage", "Darker"), 2},
                                  {QT_TRANSLATE_NOOP("VInterfacePage", "Darkest"), 3}};

// A probe that tests set in place of the 3D-mouse device (empty: the device answers).
std::function<bool()>& spaceNavigatorProbe()
{
    // A function-local static is created on first use, and the setter and the reader reach the
    // same object through the returned reference.
    static std::function<bool()> probe;
    return probe;
}

// The returned layout has no parent yet and must be added to another one; the outline row gets two
// more widgets before that.
QHBoxLayout* labelledRow(const QString& label, QWidget* control)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(label));
    row->addWidget(control);
    return row;
}

} // namespace

bool VInterfacePage::spaceNavigatorPresent()
{
    return spaceNavigatorProbe() ? spaceNavigatorProbe()() : isSpaceNavigatorConnected();
}

// An empty function brings the real device back. The page asks once, in its constructor, so a
// probe must be set before the page is created.
void VInterfacePage::setSpaceNavigatorProbe(std::function<bool()> probe)
{
    spaceNavigatorProbe() = std::move(probe);
}

VInterfacePage::VInterfacePage(VContext* context) : VPreferencesPage(context)
{
    // These copies must come before the build functions, which read the outline members and hand
    // out the address of `sensitivity`.
    const VConfigurationContext& config = configuration();
    language = config.language;
    sensitivity = config.spaceNavigatorSensitivity;
    outlineMode = config.disableOutlineMode;
    outlineLimit = config.disableOutlineLimit;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildInterfaceGroup());
    layout->addWidget(buildSpaceMouseGroup());
    layout->addStretch();
    spaceMouseGroup->setEnabled(spaceNavigatorPresent());

    selectLanguage();
    // Finds the item by its level: a stored 1 matches the fifth item, "Dark", at index 4.
    for (int i = 0; i < brightnessCombo->count(); ++i) {
        if (brightnessCombo->itemData(i).toInt() == config.backgroundBrightness) {
            brightnessCombo->setCurrentIndex(i);
            break;
        }
    }
}

QWidget* VInterfacePage::buildInterfaceGroup()
{
    const VConfigurationContext& config = configuration();
    auto* group = new QGroupBox(tr("Interface"));
    auto* layout = new QVBoxLayout(group);

    languageCombo = new QComboBox;
    languageCombo->setObjectName(QStringLiteral("language"));
    // Items follow the order of availableLanguages(), because selectLanguage() uses an index into
    // that table as the combo index.
    for (const LanguageEntry& entry : context->availableLanguages())
        languageCombo->addItem(entry.englishName);

    outlineCombo = new QComboBox;
    outlineCombo->setObjectName(QStringLiteral("outline"));
    // The item's position is the stored mode, 0, 1 or 2, so a new entry belongs at the end. Only
    // mode 2, "Custom", shows the triangle limit.
    outlineCombo->addItems({tr("Never"), tr("Auto"), tr("Custom")});
    outlineCombo->setCurrentIndex(outlineMode);
    outlineLimitEdit = new QLineEdit(QString::number(outlineLimit));
    outlineLimitEdit->setObjectName(QStringLiteral("outlineLimit"));
    outlineLimitEdit->setValidator(new QIntValidator(1, 1000000000, outlineLimitEdit));
    outlineLimitEdit->setFixedWidth(80);
    trianglesLabel = new QLabel(tr("triangles"));
    outlineLimitEdit->setVisible(outlineMode == 2);
    trianglesLabel->setVisible(outlineMode == 2);

    outlinesBox = checkBox(tr("Selection Outlines"), config.showOpenglPreview, "outlines");
    outlinesBox->setToolTip(tr("Disable this feature on slower systems"));
    cpuOutlinesBox =
        checkBox(tr("Use CPU for selection outlines"), config.useSlowObjectHighlight, "cpuOutlines");
    cpuOutlinesBox->setToolTip(tr("Enable this if object highlight is instable on your GPU."));
    oldPasteBox =
        checkBox(tr("Vistrel 2 style material paste/link"), config.oldStyleMaterialPaste, "oldPaste");
    undoCameraBox =
        checkBox(tr("Include camera movements in the undo stack"), config.undoCameraMovements, "undoCamera");
    reverseScrollBox = checkBox(tr("Reverse camera distance scrolling"),
                                config.reverseScrollingCameraDistance, "reverseScroll");
    submenusBox =
        checkBox(tr("Enable sub menus in the realtime view"), config.enableRealtimeSubmenus, "submenus");
    materialListBox = checkBox(tr("Show in-project material list under Material properties tab"),
                               config.showProjectMaterialViewInMaterialEditTab, "materialList");
    experimentalBox = checkBox(tr("Experimental features"), config.experimentalFeatures, "experimental");

    themeCombo = new QComboBox;
    themeCombo->setObjectName(QStringLiteral("theme"));
    themeCombo->addItem(tr("Light"), QString::fromLatin1(kLightStyle));
    themeCombo->addItem(tr("Dark"), QString::fromLatin1(kDarkStyle));
    int theme = themeCombo->findData(config.stylesheet);
    // Any stylesheet other than the two built-in ones is shown as an extra "Custom" item, which
    // carries no path as data.
    if (theme < 0) {
        themeCombo->addItem(tr("Custom"));
        theme = themeCombo->count() - 1;
    }
    themeCombo->setCurrentIndex(theme);

    brightnessCombo = new QComboBox;
    brightnessCombo->setObjectName(QStringLiteral("brightness"));
    for (const Brightness& level : kBrightness)
        brightnessCombo->addItem(tr(level.text), level.level);

    layout->addLayout(labelledRow(tr("Language"), languageCombo));
    layout->addLayout(labelledRow(tr("Theme"), themeCombo));
    layout->addLayout(labelledRow(tr("Background brightness"), brightnessCombo));
    QHBoxLayout* outlineRow = labelledRow(tr("Disable outline for large models"), outlineCombo);
    outlineRow->addWidget(outlineLimitEdit);
    outlineRow->addWidget(trianglesLabel);
    layout->addLayout(outlineRow);
    for (QCheckBox* box : {outlinesBox, cpuOutlinesBox, oldPasteBox, undoCameraBox, reverseScrollBox,
                           submenusBox, materialListBox, experimentalBox})
        layout->addWidget(box);

    // These three signals come only from a user's choice, so selecting the stored values in the
    // constructor brings up no restart message and loads no theme.
    connect(languageCombo, &QComboBox::textActivated, this, &VInterfacePage::languageSelected);
    connect(themeCombo, &QComboBox::activated, this, &VInterfacePage::themeSelected);
    connect(outlineCombo, &QComboBox::activated, this, &VInterfacePage::outlineSelected);
    return group;
}

QWidget* VInterfacePage::buildSpaceMouseGroup()
{
    const VConfigurationContext& config = configuration();
    spaceMouseGroup = new QGroupBox(tr("3Dconnexion Settings"));
    spaceMouseGroup->setObjectName(QStringLiteral("spaceMouse"));
    auto* layout = new QVBoxLayout(spaceMouseGroup);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("3D mouse sensitivity")));
    row->addSpacing(10);
    row->addWidget(new QLabel(tr("Low")));
    // The slider gets the address of the member; apply() stores that member and does not ask the
    // slider for its value.
    auto* slider = new VDoubleSlider(this, 0.0, 1.0, &sensitivity);
    slider->setObjectName(QStringLiteral("sensitivity"));
    row->addWidget(slider);
    row->addWidget(new QLabel(tr("High")));
    layout->addLayout(row);
    majorAxisBox = checkBox(tr("Restrict to dominant axis"), config.spaceNavigatorMajorAxis, "majorAxis");
    // Despite its label, this box stands for the setting named spaceNavigatorModelMode.
    invertBox = checkBox(tr("Invert Axis"), config.spaceNavigatorModelMode, "invertAxis");
    layout->addWidget(majorAxisBox);
    layout->addWidget(invertBox);
    return spaceMouseGroup;
}

// The stored language when it can be chosen, else English.
void VInterfacePage::selectLanguage()
{
    // Fetched once, so that the index and the key below come from the same table.
    const QVector<LanguageEntry> table = context->availableLanguages();
    auto indexOf = [&table](const QString& key) {
        for (int i = 0; i < table.size(); ++i)
            if (table[i].key == key)
                return i;
        return -1;
    };
    int index = language.isEmpty() ? -1 : indexOf(language);
    if (index < 0) {
        // Reached when no language is stored or the stored one is not in the table. If English is
        // missing too, both the combo and `language` stay as they are.
        index = indexOf(QStringLiteral("english"));
        if (index < 0)
            return;
        // The member follows the fallback, so the next apply() stores "english" and not the key
        // that could not be found.
        language = table[index].key;
    }
    languageCombo->setCurrentIndex(index);
}

// Goes from the shown English name back to the key and keeps it in the member only; the
// configuration gets it in apply(), and the first entry with that name wins.
void VInterfacePage::languageSelected(const QString& text)
{
    for (const LanguageEntry& entry : context->availableLanguages()) {
        if (entry.englishName == text) {
            language = entry.key;
            VPromptService::information(tr("Please restart Vistrel to change to language."), this,
                                        tr("Language change"));
            return;
        }
    }
}

// Applied at once and kept even when the dialog is cancelled.
void VInterfacePage::themeSelected(int index)
{
    const QString path = themeCombo->itemData(index).toString();
    // Stays empty when the item has no path or the file cannot be opened, and setting an empty
    // sheet below removes the application's style sheet.
    QString sheet;
    if (!path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            sheet = QString::fromUtf8(file.readAll());
    }
    // Written here and not in apply(), which has no line for the stylesheet.
    configuration().set(&VConfigurationContext::stylesheet, path);
    qApp->setStyleSheet(sheet);
}

// Hiding the limit does not clear it: the text stays in the edit and apply() stores it in every
// mode.
void VInterfacePage::outlineSelected(int index)
{
    outlineMode = index;
    outlineLimitEdit->setVisible(index == 2);
    trianglesLabel->setVisible(index == 2);
}

void VInterfacePage::apply()
{
    VConfigurationContext& config = configuration();
    config.set(&VConfigurationContext::showOpenglPreview, outlinesBox->isChecked());
    config.set(&VConfigurationContext::useSlowObjectHighlight, cpuOutlinesBox->isChecked());
    config.set(&VConfigurationContext::disableOutlineMode, outlineMode);
    // Taken from the edit, since the `outlineLimit` member only supplied the first text.
    config.set(&VConfigurationContext::disableOutlineLimit, outlineLimitEdit->text().toInt());
    config.set(&VConfigurationContext::spaceNavigatorMajorAxis, majorAxisBox->isChecked());
    config.set(&VConfigurationContext::spaceNavigatorModelMode, invertBox->isChecked());
    config.set(&VConfigurationContext::spaceNavigatorSensitivity, sensitivity);
    config.set(&VConfigurationContext::language, language);
    config.set(&VConfigurationContext::oldStyleMaterialPaste, oldPasteBox->isChecked());
    config.set(&VConfigurationContext::undoCameraMovements, undoCameraBox->isChecked());
    config.set(&VConfigurationContext::backgroundBrightness, brightnessCombo->currentData().toInt());
    config.set(&VConfigurationContext::reverseScrollingCameraDistance, reverseScrollBox->isChecked());
    config.set(&VConfigurationContext::enableRealtimeSubmenus, submenusBox->isChecked());

    // The two options that need a restart are compared with the stored values first and written
    // only at the end; storing them earlier would make the comparison below find no difference.
    const bool experimental = experimentalBox->isChecked();
    const bool materialList = materialListBox->isChecked();
    // Equal values need neither a question nor storing, and restartRequiredFlag is left alone.
    if (experimental == config.experimentalFeatures &&
        materialList == config.showProjectMaterialViewInMaterialEditTab)
        return;
    const QString text = tr("Changes to preferences are not updated until Vistrel is restarted.") +
                         QLatin1Char('\n') + tr("Would you like to restart now?");
    VPromptService::Question question;
    question.title = tr("Restart");
    question.text = text;
    question.buttons = VPromptService::Yes | VPromptService::No;
    question.defaultButton = VPromptService::No;
    // The answer sets only the restart flag; both options are stored below whether it is Yes or
    // No.
    restartRequiredFlag = VPromptService::current().ask(question, this) == VPromptService::Yes;
    config.set(&VConfigurationContext::experimentalFeatures, experimental);
    config.set(&VConfigurationContext::showProjectMaterialViewInMaterialEditTab, materialList);
}
