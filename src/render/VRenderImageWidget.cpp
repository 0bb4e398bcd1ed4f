/*
 * Edits the name, folder, format, pixel size and print size of a still image, storing changes in
 * the render settings reached through the context. The pixel size lives in those settings; the
 * print size is held here in the current unit and is recomputed whenever pixels or DPI change.
 * While the aspect is locked, the side set last leads and the other follows from the aspect. Each
 * slot stores its value first and then refreshes the fields that depend on it. Showing the page
 * makes the shared settings those of a still image again.
 */
#include "VRenderImageWidget.h"

#include "VAspectLockBox.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VDirEdit.h"
#include "VFinalRenderContext.h"
#include "VFileEdit.h"
#include "VGuiHelpers.h"
#include "VOutputNaming.h"
#include "VRenderContext.h"
#include "VRenderRecord.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

constexpr float kCentimetresPerInch = 2.54f;
// Both the value of printUnit() and the position of "cm" in the units box, so the order of the
// items added there has to match.
constexpr int kCentimetres = 1;

// At most the three decimals the print fields' validator takes, so that a shown size can be
// confirmed as it stands; trailing zeros are left out.
QString printText(float value)
{
    // Three fixed decimals guarantee a decimal point, so the loop cannot eat the zeros of a whole
    // number: 100 becomes "100.000", then "100.", then "100". In the same way 2.54 loses one zero.
    QString text = QString::number(double(value), 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QHBoxLayout* rowOf(std::initializer_list<QWidget*> widgets)
{
    auto* row = new QHBoxLayout;
    for (QWidget* widget : widgets)
        row->addWidget(widget);
    row->addStretch();
    return row;
}

} // namespace

// The order matters: DPI and aspect are read before the controls that show them, and the controls
// are filled before they are connected, so filling them runs no slot.
VRenderImageWidget::VRenderImageWidget(VContext* owner) : context(owner)
{
    // JPEG goes without alpha, so a flag left over from another format is cleared.
    if (settings().output_type == VRENDER_JPEG)
        setRenderSetting(context, &VRender_parm::alpha, false);
    if (const VConfigurationContext* configuration = context->configuration())
        dpi = configuration->renderDpi;
    // A height of zero keeps the aspect's initial value and avoids a division by zero.
    if (settings().height > 0)
        aspect = double(settings().width) / double(settings().height);
    buildControls();
    connectControls();
    printSizeFromPixels();
    showPixels();
    showPrintSize();
}

const VRender_parm& VRenderImageWidget::settings() const
{
    return renderSettings(context);
}

void VRenderImageWidget::storeSize(int width, int height)
{
    setRenderSetting(context, &VRender_parm::width, width);
    setRenderSetting(context, &VRender_parm::height, height);
}

void VRenderImageWidget::buildControls()
{
    nameField = new VFileEdit;
    nameField->setMinimumWidth(180);
    nameField->setText(QString::fromUtf8(settings().file_name.c_str()));
    folderField = new VDirEdit;
    // The folder shown comes from the configuration, not from the render settings; showEvent
    // copies it into them.
    if (const VConfigurationContext* configuration = context->configuration())
        folderField->setText(configuration->screenshotFolder);
    folderButton = new QToolButton;
    folderButton->setAutoRaise(true);
    folderButton->setObjectName(QStringLiteral("FlatButton"));
    folderButton->setIcon(
        iconFromFiles(":/ui/project/open_icon_inactive.png", ":/ui/project/open_icon_hover.png"));

    formats = new QComboBox;
    for (const VImageFormatEntry& format : kImageFormats)
        formats->addItem(QLatin1String(format.text), format.code);
    // findData gives -1 for a type that is not in the list; the first format is shown then.
    formats->setCurrentIndex(qMax(0, formats->findData(settings().output_type)));
    alphaCheck = new QCheckBox(tr("Include alpha (transparency)"));
    showAlphaFor(settings().output_type);

    widthField = new QLineEdit;
    heightField = new QLineEdit;
    // A line edit does not report editingFinished while its validator finds the text unacceptable,
    // so an empty field or a 0 typed here does not become a size.
    for (QLineEdit* field : {widthField, heightField})
        field->setValidator(new QIntValidator(1, 500000, field));
    // Names the real-input tests find the fields by.
    nameField->setObjectName(QStringLiteral("RenderName"));
    folderField->setObjectName(QStringLiteral("RenderFolder"));
    widthField->setObjectName(QStringLiteral("RenderWidth"));
    heightField->setObjectName(QStringLiteral("RenderHeight"));
    formats->setObjectName(QStringLiteral("RenderFormat"));
    presetButton = new QPushButton(tr("Presets"));
    presetButton->setAutoDefault(false);
    presetButton->setMenu(presets.menu());
    aspectLock = new VAspectLockBox(context, QStringLiteral("RenderAspectLock"));
    nameHint = new QLabel;
    nameHint->setObjectName(QStringLiteral("RenderNameNote"));
    nameHint->setWordWrap(true);
    QFont small = nameHint->font();
    small.setItalic(true);
    nameHint->setFont(small);
    showNameNote();

    printWidthField = new QLineEdit;
    printHeightField = new QLineEdit;
    for (QLineEdit* field : {printWidthField, printHeightField}) {
        auto* validator = new QDoubleValidator(0.01, 500000.0, 3, field);
        validator->setNotation(QDoubleValidator::StandardNotation);
        field->setValidator(validator);
    }
    units = new QComboBox;
    units->addItems({tr("inch"), tr("cm")});
    // The unit is used directly as the index.
    units->setCurrentIndex(context->printUnit());
    dpiField = new QSpinBox;
    dpiField->setRange(1, 200000);
    dpiField->setSuffix(QStringLiteral(" ") + tr("DPI"));
    dpiField->setSingleStep(50);
    // Without keyboard tracking, typing 300 reports one value when the entry is done. Otherwise 3
    // and 30 would pass through dpiUpdated and into the configuration on the way.
    dpiField->setKeyboardTracking(false);
    dpiField->setValue(dpi);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Name")), 0, 0);
    grid->addWidget(nameField, 0, 1);
    grid->addWidget(nameHint, 1, 1);
    grid->addWidget(new QLabel(tr("Folder")), 2, 0);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folderField);
    folderRow->addWidget(folderButton);
    grid->addLayout(folderRow, 2, 1);
    grid->addWidget(new QLabel(tr("Format")), 3, 0);
    grid->addLayout(rowOf({formats, alphaCheck}), 3, 1);
    grid->addWidget(new QLabel(tr("Resolution")), 4, 0);
    grid->addLayout(rowOf({widthField, new QLabel(QStringLiteral("X")), heightField, presetButton}), 4, 1);
    grid->addWidget(aspectLock, 5, 1);
    grid->addWidget(new QLabel(tr("Print size")), 6, 0);
    grid->addLayout(rowOf({printWidthField, new QLabel(QStringLiteral("X")), printHeightField, units,
                           new QLabel(tr("at")), dpiField}),
                    6, 1);
    auto* group = new QGroupBox(tr("Image Output"));
    group->setLayout(grid);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(group, 0, Qt::AlignTop);
}

// Mostly connects signals that only the user sets off. The code fills the same controls itself,
// and that must not come back as an edit.
void VRenderImageWidget::connectControls()
{
    connect(nameField, &QLineEdit::editingFinished, this, &VRenderImageWidget::fileUpdated);
    // textEdited is silent on setText, so a numbered name put in by the code does not count as
    // typed.
    connect(nameField, &QLineEdit::textEdited, this, &VRenderImageWidget::nameEdited);
    connect(aspectLock, &VAspectLockBox::toggled, this, &VRenderImageWidget::aspectLockToggled);
    connect(folderField, &QLineEdit::editingFinished, this, &VRenderImageWidget::folderUpdated);
    connect(folderButton, &QToolButton::clicked, this, &VRenderImageWidget::folderClicked);
    // activated is silent on setCurrentIndex, so showing another format does not run imageType.
    connect(formats, &QComboBox::activated, this, &VRenderImageWidget::imageType);
    connect(alphaCheck, &QCheckBox::clicked, this, &VRenderImageWidget::checkAlphaUpdated);
    connect(widthField, &QLineEdit::editingFinished, this, &VRenderImageWidget::resolutionUpdated);
    connect(heightField, &QLineEdit::editingFinished, this, &VRenderImageWidget::resolutionUpdated);
    connect(presets.menu(), &QMenu::triggered, this, &VRenderImageWidget::menuResolution);
    connect(printWidthField, &QLineEdit::editingFinished, this, &VRenderImageWidget::printSizeUpdated);
    connect(printHeightField, &QLineEdit::editingFinished, this, &VRenderImageWidget::printSizeUpdated);
    connect(units, &QComboBox::activated, this, &VRenderImageWidget::unitUpdated);
    connect(dpiField, &QSpinBox::valueChanged, this, &VRenderImageWidget::dpiUpdated);
    if (VRenderContext* render = context->renderContext())
        connect(render, &VRenderContext::realtimeResolutionChanged, this,
                &VRenderImageWidget::update_resolution);
}

float VRenderImageWidget::toUnit(float inches) const
{
    return context->printUnit() == kCentimetres ? inches * kCentimetresPerInch : inches;
}

// 3000 pixels at 300 DPI are 10 inches, or 25.4 in centimetres.
void VRenderImageWidget::printSizeFromPixels()
{
    printWidth = toUnit(float(settings().width) / float(dpi));
    printHeight = toUnit(float(settings().height) / float(dpi));
}

void VRenderImageWidget::showPixels()
{
    widthField->setText(QString::number(settings().width));
    heightField->setText(QString::number(settings().height));
}

void VRenderImageWidget::showPrintSize()
{
    printWidthField->setText(printText(printWidth));
    printHeightField->setText(printText(printHeight));
}

// The box shows the stored flag, so callers switching to JPEG clear that flag first.
void VRenderImageWidget::showAlphaFor(int outputType)
{
    alphaCheck->setEnabled(outputType != VRENDER_JPEG);
    alphaCheck->setChecked(settings().alpha);
}

bool VRenderImageWidget::aspectLocked() const
{
    return VAspectLockBox::locked(context);
}

// The stored pixels together with the side that leads, as the starting point for a change of size.
VOutputSize VRenderImageWidget::heldSize() const
{
    return {settings().width, settings().height, lead};
}

// Takes up the current aspect of the realtime view. With the lock on, the stored size is fitted to
// it and saved before the print size is worked out from it; with the lock off, the pixels stay as
// they are.
void VRenderImageWidget::update_resolution()
{
    aspect = realtimeAspect(context->renderContext(), aspect);
    aspectLock->refresh();
    if (aspectLocked()) {
        VOutputSize size = heldSize();
        size.follow(aspect);
        storeSize(size.width, size.height);
    }
    printSizeFromPixels();
    showPrintSize();
    showPixels();
    presets.followAspect(aspect);
    emit refreshRegion();
}

void VRenderImageWidget::aspectLockToggled(bool on)
{
    // Switching the lock off changes no size.
    if (on)
        update_resolution();
}

// Serves both pixel fields and tells them apart by sender(), so it is meant to run from their
// signals; a direct call would be taken for a width.
void VRenderImageWidget::resolutionUpdated()
{
    const bool heightTyped = sender() == heightField;
    QLineEdit* field = heightTyped ? heightField : widthField;
    VOutputSize size = heldSize();
    // Leaving a field that shows the size held typed nothing: the size stays.
    if (!size.type(heightTyped ? VOutputSize::Height : VOutputSize::Width, field->text().toInt(), aspect,
                   aspectLocked()))
        return;
    // From now on this side leads when the aspect changes.
    lead = size.lead;
    storeSize(size.width, size.height);
    if (!aspectLocked()) {
        printSizeFromPixels();
    } else if (heightTyped) {
        // The print size from the unrounded side, as the size typed sets it.
        printWidth = toUnit(float(size.height * aspect / dpi));
        printHeight = toUnit(float(size.height) / float(dpi));
    } else {
        // Width 1000 at aspect 1.5 and 300 DPI gives a height of 2.222 inches, from 666.67 pixels;
        // a whole 667 would give 2.223.
        printWidth = toUnit(float(size.width) / float(dpi));
        printHeight = toUnit(float(size.width / aspect / dpi));
    }
    showPixels();
    showPrintSize();
    emit refreshRegion();
}

// The way back from print size to pixels. The field typed in keeps its text; the other print field
// and both pixel fields are rewritten.
void VRenderImageWidget::printSizeUpdated()
{
    const float perInch = context->printUnit() == kCentimetres ? kCentimetresPerInch : 1.0f;
    const bool locked = aspectLocked();
    if (sender() == printHeightField) {
        printHeight = printHeightField->text().toFloat();
        // Truncated, unlike the width (the height field's own rule).
        const int height = int(float(dpi) * printHeight / perInch);
        lead = VOutputSize::Height;
        // With the lock on, a height of 3507 at aspect 1.5 gives 5260.5, stored as 5261. With it
        // off, the width stays.
        storeSize(locked ? qRound(height * aspect) : settings().width, height);
        // Worked out from the typed size and not from the rounded pixels, so the two print sizes
        // keep the exact aspect.
        if (locked)
            printWidth = float(printHeight * aspect);
        printWidthField->setText(printText(printWidth));
    } else {
        printWidth = printWidthField->text().toFloat();
        const int width = qRound(float(dpi) * printWidth / perInch);
        lead = VOutputSize::Width;
        storeSize(width, locked ? qRound(width / aspect) : settings().height);
        if (locked)
            printHeight = float(printWidth / aspect);
        printHeightField->setText(printText(printHeight));
    }
    showPixels();
}

// Changes the print size and leaves the pixels alone: 3000 pixels go from 10 inches at 300 DPI to
// 20 at 150. The value is also stored in the configuration, where the constructor finds it next
// time.
void VRenderImageWidget::dpiUpdated(int value)
{
    dpi = value;
    printSizeFromPixels();
    showPrintSize();
    if (VConfigurationContext* configuration = context->configuration())
        configuration->set(&VConfigurationContext::renderDpi, value);
}

void VRenderImageWidget::unitUpdated(int index)
{
    // Compared before setPrintUnit below, which would make both equal. Picking the unit already in
    // use must not convert a second time.
    if (index != context->printUnit()) {
        const bool toCentimetres = index == kCentimetres;
        // Converts the sizes held and does not start again from the pixels, so a typed print size
        // is not rounded to whole pixels: 10 inches become 25.4 cm and return as 10.
        printWidth = toCentimetres ? printWidth * kCentimetresPerInch : printWidth / kCentimetresPerInch;
        printHeight = toCentimetres ? printHeight * kCentimetresPerInch : printHeight / kCentimetresPerInch;
    }
    context->setPrintUnit(index);
    showPrintSize();
}

// A preset sets both sides as they are, even with the aspect locked, and the width leads
// afterwards. An action that is no preset is ignored.
void VRenderImageWidget::menuResolution(QAction* action)
{
    const VRenderPresetMenu::Preset* preset = presets.find(action);
    if (!preset)
        return;
    lead = VOutputSize::Width;
    storeSize(preset->width, preset->height);
    printSizeFromPixels();
    showPixels();
    showPrintSize();
    emit refreshRegion();
}

// Stores the type before asking for the next file name, and clears alpha before the check box is
// refreshed from it. The new name replaces the one in the field.
void VRenderImageWidget::imageType(int index)
{
    const int type = formats->itemData(index).toInt();
    setRenderSetting(context, &VRender_parm::output_type, type);
    if (type == VRENDER_JPEG)
        setRenderSetting(context, &VRender_parm::alpha, false);
    showAlphaFor(type);
    const QString name = nextOutputFileName(false);
    setRenderSetting(context, &VRender_parm::file_name, name.toStdString());
    nameField->setText(name);
    showNameNote();
}

void VRenderImageWidget::checkAlphaUpdated()
{
    setRenderSetting(context, &VRender_parm::alpha, alphaCheck->isChecked());
}

// Stores the name when the field is left. A name the user emptied is first replaced by the
// numbered one, and a typed one may then change the format.
void VRenderImageWidget::fileUpdated()
{
    VFinalRenderContext* next = nextRender(context);
    if (next && next->fileNameTyped() && nameField->text().trimmed().isEmpty()) {
        // An emptied name goes back to the numbered one.
        next->setFileNameTyped(false);
        // The field is refilled here because the line after this block stores whatever it shows.
        setRenderSetting(context, &VRender_parm::file_name, context->fileName().toStdString());
        nameField->setText(nextOutputFileName(false));
    }
    setRenderSetting(context, &VRender_parm::file_name, nameField->text().toStdString());
    // A typed image extension chooses the format, so the file is written under the name typed.
    if (const int named = outputTypeOfName(nameField->text());
        next && next->fileNameTyped() && named >= 0 && named != settings().output_type &&
        outputExtension(named) != outputExtension(settings().output_type)) {
        setRenderSetting(context, &VRender_parm::output_type, named);
        if (named == VRENDER_JPEG)
            setRenderSetting(context, &VRender_parm::alpha, false);
        // This does not set off imageType, which would overwrite the name just typed.
        formats->setCurrentIndex(qMax(0, formats->findData(named)));
        showAlphaFor(named);
    }
    showNameNote();
}

// Runs at each change the user makes to the text, so the flag is already set when fileUpdated
// reads it.
void VRenderImageWidget::nameEdited()
{
    if (VFinalRenderContext* next = nextRender(context))
        next->setFileNameTyped(true);
}

void VRenderImageWidget::showNameNote()
{
    // Without a final render context the note says that names are numbered.
    const VFinalRenderContext* next = nextRender(context);
    if (next && next->fileNameTyped())
        nameHint->setText(tr("Written as typed. Clear the name to number each render again."));
    else
        nameHint->setText(
            tr("Numbered: each render takes the next number. A name you type is written as typed."));
}

void VRenderImageWidget::folderUpdated()
{
    setRenderSetting(context, &VRender_parm::render_folder, folderField->text().toStdString());
}

void VRenderImageWidget::folderClicked()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Select folder"), folderField->text(),
                                                             QFileDialog::ShowDirsOnly);
    // An empty result means the user cancelled; the folder stays.
    if (folder.isEmpty())
        return;
    // setText does not report editingFinished, so folderUpdated does not run and the folder is
    // stored here.
    folderField->setText(folder);
    setRenderSetting(context, &VRender_parm::render_folder, folder.toStdString());
}

// Reads everything again after the settings changed elsewhere. The aspect comes from the stored
// size here, not from the realtime view as in update_resolution.
void VRenderImageWidget::refresh()
{
    refreshFileName();
    if (const VConfigurationContext* configuration = context->configuration())
        folderField->setText(configuration->screenshotFolder);
    formats->setCurrentIndex(qMax(0, formats->findData(settings().output_type)));
    showAlphaFor(settings().output_type);
    if (settings().height > 0)
        aspect = double(settings().width) / double(settings().height);
    printSizeFromPixels();
    showPixels();
    showPrintSize();
}

void VRenderImageWidget::refreshFileName()
{
    nameField->setText(QString::fromUtf8(settings().file_name.c_str()));
    showNameNote();
}

// The render settings are shared, so each time the page appears it puts its own folder in them and
// turns animation rendering off.
void VRenderImageWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setRenderSetting(context, &VRender_parm::render_folder, folderField->text().toStdString());
    setRenderSetting(context, &VRender_parm::animation_rendering, false);
    showAlphaFor(settings().output_type);
    formats->setCurrentIndex(formats->findData(settings().output_type));
    // Last, so the size, the fields and the region are brought up to date with the current aspect.
    update_resolution();
}
