/*
 * Builds the wizard page that edits the output name, folder, frame size and loading icon, and
 * writes each choice straight into the wizard's shared settings. The fields only mirror those
 * settings: slots take a value from a field, store it, and write the resulting text back. The
 * frame size is tied to the aspect of the realtime view, which takeAspect() samples, and sizeLead
 * remembers which side holds when that aspect changes. The page listens to the view's resolution
 * only while it is shown, so each showing first catches up through update_resolution().
 */
#include "VVRWizardRenderPage.h"

#include "VCameraContext.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VDirEdit.h"
#include "VFileEdit.h"
#include "VPromptService.h"
#include "VRenderContext.h"
#include "VRender_parm.h"
#include "VVRSettings.h"
#include "VVRWizard.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// Presets fix only the width; their heights come from the current aspect.
const int kPresetWidths[] = {1920, 1600, 1280, 1024, 800, 640};

QString presetText(int width, int height)
{
    return QStringLiteral("%1 x %2").arg(width).arg(height);
}

// QLineEdit holds back editingFinished while its validator rejects the text, so an empty field or
// a 0 typed by the user does not reach the size slots.
QLineEdit* sizeField(QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setValidator(new QIntValidator(1, 500000, field));
    return field;
}

} // namespace

// Fills the fields before connecting them, then copies their values into the settings by hand,
// because setText() does not emit editingFinished.
VVRWizardRenderPage::VVRWizardRenderPage(VVRWizard* wizard) : wizard(wizard)
{
    VContext* context = wizard->applicationContext();
    // The aspect must be known before the preset heights are divided by it.
    takeAspect();
    presets = new QMenu(this);
    for (int width : kPresetWidths) {
        // Truncated here: at aspect 1.5 the width 1024 gives 682.67 and so 682. These heights last
        // until update_resolution() recomputes them, which happens on every showing.
        const int height = int(double(width) / aspect);
        QAction* action = presets->addAction(presetText(width, height));
        presetList.append({action, width, height});
    }
    connect(presets, &QMenu::triggered, this, &VVRWizardRenderPage::presetButtonSelected);

    auto* outputBox = new QGroupBox(tr("VistrelVR Output"), this);
    nameEdit = new VFileEdit(outputBox);
    nameEdit->setMinimumWidth(140);
    nameEdit->setObjectName(QStringLiteral("TurntableName"));
    nameNote = new QLabel(outputBox);
    nameNote->setObjectName(QStringLiteral("TurntableNameNote"));
    nameNote->setWordWrap(true);
    QFont italic = nameNote->font();
    italic.setItalic(true);
    nameNote->setFont(italic);
    folderEdit = new VDirEdit(outputBox);
    folderEdit->setObjectName(QStringLiteral("TurntableFolder"));
    auto* folderButton = new QPushButton(outputBox);
    folderButton->setFlat(true);
    folderButton->setIcon(QIcon(QStringLiteral(":/ui/toolbar/save_screenshot.png")));
    folderButton->setIconSize(QSize(20, 20));
    auto* outputLayout = new QGridLayout(outputBox);
    outputLayout->addWidget(new QLabel(tr("Name"), outputBox), 0, 0);
    outputLayout->addWidget(nameEdit, 0, 1, 1, 10);
    outputLayout->addWidget(nameNote, 1, 1, 1, 10);
    outputLayout->addWidget(new QLabel(tr("Folder"), outputBox), 2, 0);
    outputLayout->addWidget(folderEdit, 2, 1, 1, 10);
    outputLayout->addWidget(folderButton, 2, 11);

    auto* sizeBox = new QGroupBox(tr("Resolution"), this);
    widthEdit = sizeField(sizeBox);
    widthEdit->setObjectName(QStringLiteral("TurntableWidth"));
    heightEdit = sizeField(sizeBox);
    auto* presetButton = new QPushButton(tr("Presets"), sizeBox);
    presetButton->setMenu(presets);
    auto* sizeLayout = new QGridLayout(sizeBox);
    sizeLayout->addWidget(new QLabel(tr("Width"), sizeBox), 0, 0);
    sizeLayout->addWidget(widthEdit, 0, 1, 1, 6);
    sizeLayout->addWidget(new QLabel(tr("Height"), sizeBox), 1, 0);
    sizeLayout->addWidget(heightEdit, 1, 1, 1, 6);
    sizeLayout->addWidget(presetButton, 0, 7, 2, 1);

    auto* iconBox = new QGroupBox(tr("Loading icon"), this);
    iconPreview = new QLabel(iconBox);
    iconPreview->setFixedSize(80, 80);
    iconPreview->hide();
    auto* note = new QLabel(tr("Maximum image size: 80x80"), iconBox);
    QFont noteFont = note->font();
    noteFont.setPixelSize(11);
    noteFont.setItalic(true);
    note->setFont(noteFont);
    iconName = new QLabel(iconBox);
    browseButton = new QPushButton(tr("Browse"), iconBox);
    resetButton = new QPushButton(tr("Reset"), iconBox);
    auto* iconRow = new QHBoxLayout;
    iconRow->addWidget(iconName);
    iconRow->addStretch();
    iconRow->addWidget(browseButton);
    iconRow->addWidget(resetButton);
    auto* iconLayout = new QVBoxLayout(iconBox);
    iconLayout->addWidget(iconPreview, 0, Qt::AlignHCenter);
    iconLayout->addWidget(note, 0, Qt::AlignHCenter);
    iconLayout->addLayout(iconRow);

    auto* layout = new QGridLayout(this);
    layout->addWidget(outputBox, 0, 0);
    layout->addWidget(sizeBox, 1, 0);
    layout->addWidget(iconBox, 2, 0);

    // The base name stops at the first dot of the file name, so "car.v2.x" gives "car", and with
    // screenshot number 7 the field reads "car_VR.7". Without render output the base stays empty,
    // and without a configuration the number is 0.
    QString base;
    if (const VRender_parm* parm = context->renderContext()->renderOutput())
        base = QFileInfo(QString::fromStdString(parm->file_name)).fileName().section(QLatin1Char('.'), 0, 0);
    const VConfigurationContext* configuration = context->configuration();
    nameEdit->setText(
        QStringLiteral("%1_VR.%2").arg(base).arg(configuration ? configuration->screenshotNumber : 0));
    folderEdit->setText(configuration ? configuration->animationFolder : QString());
    widthEdit->setText(QString::number(realtimeWidth()));
    heightEdit->setText(QString::number(realtimeHeight()));
    // An empty path selects the icon already in the settings or, if there is none, the default
    // one.
    setLoadingIcon(QString());

    connect(nameEdit, &QLineEdit::editingFinished, this, &VVRWizardRenderPage::nameChanged);
    // textEdited fires for user edits only, so filling the field from code does not mark the name
    // as typed.
    connect(nameEdit, &QLineEdit::textEdited, this, &VVRWizardRenderPage::nameEdited);
    connect(folderEdit, &QLineEdit::editingFinished, this, &VVRWizardRenderPage::folderChanged);
    connect(folderButton, &QPushButton::clicked, this, &VVRWizardRenderPage::folderClicked);
    connect(widthEdit, &QLineEdit::editingFinished, this, &VVRWizardRenderPage::viewportWidthChanged);
    connect(heightEdit, &QLineEdit::editingFinished, this, &VVRWizardRenderPage::viewportHeightChanged);
    connect(browseButton, &QPushButton::clicked, this, &VVRWizardRenderPage::iconChooseClicked);
    connect(resetButton, &QPushButton::clicked, this, &VVRWizardRenderPage::iconClearClicked);

    VVRSettings& vr = wizard->settings();
    vr.name = nameEdit->text();
    vr.folder = folderEdit->text();
    // Each call reads its own field and then rewrites both, so the height read by the second call
    // is the one the first call left there.
    viewportWidthChanged();
    viewportHeightChanged();
    showNameNote();
}

VVRWizardRenderPage::~VVRWizardRenderPage() = default;

int VVRWizardRenderPage::realtimeWidth() const
{
    return wizard->applicationContext()->renderContext()->realtimeWidth();
}

int VVRWizardRenderPage::realtimeHeight() const
{
    return wizard->applicationContext()->renderContext()->realtimeHeight();
}

// Samples width divided by height, so a 1250 by 1000 view gives 1.25. Requiring both sides to be
// positive keeps aspect above zero, which the divisions by it rely on; before any usable view it
// is 1.0.
void VVRWizardRenderPage::takeAspect()
{
    // A view without a height keeps the last aspect.
    if (realtimeHeight() > 0 && realtimeWidth() > 0)
        aspect = double(realtimeWidth()) / double(realtimeHeight());
}

// Runs when editing ends and stores the text alone; whether the name counts as typed is decided in
// nameEdited().
void VVRWizardRenderPage::nameChanged()
{
    wizard->settings().name = nameEdit->text();
}

void VVRWizardRenderPage::folderChanged()
{
    wizard->settings().folder = folderEdit->text();
}

// Runs on each keystroke so that the note changes at once. A name of blanks only counts as empty,
// which returns the page to numbered names.
void VVRWizardRenderPage::nameEdited()
{
    wizard->settings().nameTyped = !nameEdit->text().trimmed().isEmpty();
    showNameNote();
}

void VVRWizardRenderPage::showNameNote()
{
    nameNote->setText(wizard->settings().nameTyped
                          ? tr("Written as typed.")
                          : tr("Numbered: the number at the end of the name advances after each render. A "
                               "name you type is written as typed."));
}

void VVRWizardRenderPage::viewportWidthChanged()
{
    takeTypedSize(VOutputSize::Width);
}

void VVRWizardRenderPage::viewportHeightChanged()
{
    takeTypedSize(VOutputSize::Height);
}

// Rebuilds a VOutputSize from the stored size and sizeLead, applies the field of the given side,
// and stores the result with its lead. Both fields are rewritten afterwards because typing one
// side can change the other.
void VVRWizardRenderPage::takeTypedSize(VOutputSize::Side side)
{
    VVRSettings& vr = wizard->settings();
    VOutputSize size{vr.width, vr.height, sizeLead};
    const QLineEdit* field = side == VOutputSize::Width ? widthEdit : heightEdit;
    size.type(side, field->text().toInt(), aspect, true);
    size.follow(aspect);
    sizeLead = size.lead;
    vr.width = size.width;
    vr.height = size.height;
    showSize();
}

// Setting the text here does not emit editingFinished, so the size slots are not entered again.
void VVRWizardRenderPage::showSize()
{
    const VVRSettings& vr = wizard->settings();
    widthEdit->setText(QString::number(vr.width));
    heightEdit->setText(QString::number(vr.height));
}

// Refits the stored size to the view's current aspect without changing which side leads, then
// refreshes the fields and the preset menu. It serves both as the resolution slot and as the
// catch-up step of showEvent().
void VVRWizardRenderPage::update_resolution()
{
    takeAspect();
    VVRSettings& vr = wizard->settings();
    VOutputSize size{vr.width, vr.height, sizeLead};
    size.follow(aspect);
    vr.width = size.width;
    vr.height = size.height;
    showSize();
    for (Preset& preset : presetList) {
        // Keep the width and derive the height again: at aspect 1.25 the 1280 preset becomes 1280
        // x 1024. The stored height and the menu text must change together, since
        // presetButtonSelected() uses the stored one.
        preset.height = nearestPixel(double(preset.width) / aspect);
        preset.action->setText(presetText(preset.width, preset.height));
    }
}

// Finds the preset by its action pointer and copies its size as it stands; an action that is not
// in the list changes nothing.
void VVRWizardRenderPage::presetButtonSelected(QAction* action)
{
    for (const Preset& preset : presetList) {
        if (preset.action != action)
            continue;
        VVRSettings& vr = wizard->settings();
        vr.width = preset.width;
        vr.height = preset.height;
        // A preset is defined by its width, so the width is the side to keep when the aspect
        // changes later.
        sizeLead = VOutputSize::Width;
        showSize();
        return;
    }
}

// The settings are written here as well as the field, because setText() does not trigger
// folderChanged(). A cancelled dialog returns an empty path and leaves both alone.
void VVRWizardRenderPage::folderClicked()
{
    const QString chosen = VPromptService::existingDirectory(this, tr("Select folder"), folderEdit->text());
    if (chosen.isEmpty())
        return;
    folderEdit->setText(chosen);
    wizard->settings().folder = chosen;
}

void VVRWizardRenderPage::iconChooseClicked()
{
    const QString chosen = VPromptService::openFileName(this, tr("Select loading icon"), QDir::homePath(),
                                                        tr("Images (*.jpg *.png)"));
    if (!chosen.isEmpty())
        setLoadingIcon(chosen);
}

void VVRWizardRenderPage::iconClearClicked()
{
    // The stored path must be cleared first, or the empty path passed next would select that same
    // icon again.
    wizard->settings().loadingIcon.clear();
    setLoadingIcon(QString());
}

// Shows the icon's name and preview and stores its path. An empty path is first resolved to the
// stored icon or the default, and the single nested call then does the work with a path that is
// not empty.
void VVRWizardRenderPage::setLoadingIcon(const QString& path)
{
    VVRSettings& vr = wizard->settings();
    if (path.isEmpty()) {
        setLoadingIcon(vr.loadingIcon.isEmpty() ? QString::fromLatin1(kDefaultIcon) : vr.loadingIcon);
        return;
    }
    if (path == QLatin1String(kDefaultIcon))
        iconName->setText(tr("Default loading icon"));
    else
        iconName->setText(iconName->fontMetrics().elidedText(path, Qt::ElideLeft, 200));
    // A file that does not load as an image hides the preview, yet its path is still stored.
    const QPixmap image(path);
    if (image.isNull()) {
        iconPreview->hide();
    } else {
        iconPreview->setPixmap(image);
        iconPreview->show();
    }
    vr.loadingIcon = path;
}

void VVRWizardRenderPage::showEvent(QShowEvent* event)
{
    wizard->setHeading(tr("Set VistrelVR Output"));
    VRenderContext* render = wizard->applicationContext()->renderContext();
    // The unique connection keeps repeated show events from running the slot several times per
    // change; hideEvent() removes it.
    connect(render, &VRenderContext::realtimeResolutionChanged, this, &VVRWizardRenderPage::update_resolution,
            Qt::UniqueConnection);
    VVRSettings& vr = wizard->settings();
    // The first showing starts from the view's size at that moment, replacing what the constructor
    // stored. Later showings keep the user's size and only refit it.
    if (firstShow) {
        firstShow = false;
        vr.width = realtimeWidth();
        vr.height = realtimeHeight();
        sizeLead = VOutputSize::Width;
        showSize();
    }
    // Resolution changes that came while the page was hidden were not received, so they are taken
    // up here.
    update_resolution();
    nameEdit->setText(vr.name);
    showNameNote();
    if (!vr.loadingIcon.isEmpty())
        setLoadingIcon(vr.loadingIcon);
    else
        iconName->setText(tr("None selected"));
    QWidget::showEvent(event);
}

// Ends the listening that showEvent() began, so a hidden page leaves the stored size alone when
// the view is resized.
void VVRWizardRenderPage::hideEvent(QHideEvent* event)
{
    disconnect(wizard->applicationContext()->renderContext(), &VRenderContext::realtimeResolutionChanged,
               this, &VVRWizardRenderPage::update_resolution);
    QWidget::hideEvent(event);
}

// Unlocks the camera, if there is one, before the wizard is left.
bool VVRWizardRenderPage::onCancel()
{
    if (VCameraContext* camera = wizard->applicationContext()->camera())
        camera->setLocked(false);
    return true;
}
