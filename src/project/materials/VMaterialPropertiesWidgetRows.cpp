// The rows of the shader parameter panel, picked by parameter type and hint flags, and the
// slots that write a row's edits back into its parameter entry.
#include "VMaterialPropertiesWidget.h"

#include "VCheckBox.h"
#include "VColor.h"
#include "VColorWidget.h"
#include "VComboBox.h"
#include "VContext.h"
#include "VDoubleSliderEdit.h"
#include "VGuiHelpers.h"
#include "VIntegerSliderEdit.h"
#include "VLibraryContext.h"
#include "VParameterHints.h"
#include "VShaderParameterList.h"
#include "VSystemHelpers.h"
#include "VTextureMapInputWidget.h"
#include "tvkMaterial_manager.h"
#include "tvkShader_edit_parm.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

namespace
{

QString hintOf(const tvkShader_edit_parm* parameter)
{
    // A null entry or null help text gives an empty string, so the pattern searches built on this
    // need no checks of their own.
    return parameter && parameter->help ? QString::fromUtf8(parameter->help) : QString();
}

// Capture 1 of the first match of a "-flag,(\w+)-" pattern; \w takes Unicode letters.
QString firstCapture(const tvkShader_edit_parm* parameter, const char* flag)
{
    // The flag is spliced into the pattern: for "section", the help text "-section,base_coat-"
    // yields "base_coat". The closing dash is part of the match, so a name holding a space or
    // another dash right after its first word, or one without the final dash, is handled by the
    // pattern and not by the caller.
    const QRegularExpression pattern(QStringLiteral("-%1,(\\w+)-").arg(QLatin1String(flag)),
                                     QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = pattern.match(hintOf(parameter));
    // No match gives an empty string, which callers read as "hint absent".
    return match.hasMatch() ? match.captured(1) : QString();
}

// The widget has no parent yet. Whoever adds the finished row to a layout or parent takes it over.
// The layouts put on it clear their own margins too, because a layout's margins come on top of the
// widget's.
QWidget* rowWidget()
{
    auto* row = new QWidget;
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

// The entry supplies three floats in red, green, blue order and no alpha, so the colour handed to
// the controls is opaque.
QColor colorOf(tvkShader_edit_parm* parameter)
{
    const float* rgb = parameterColor(parameter);
    return QColor::fromRgbF(rgb[0], rgb[1], rgb[2], 1.0f);
}

} // namespace

// ---------------------------------------------------------------- writing values

void VMaterialPropertiesWidget::storeColor(tvkShader_edit_parm* parameter, const QColor& color)
{
    // The alpha of the picked colour is dropped here, since entries keep only the three channels
    // that colorOf() reads back.
    const float r = float(color.redF()), g = float(color.greenF()), b = float(color.blueF());
    if (manager) {
        manager->set_parameter_color(parameter, r, g, b);
        return;
    }
    float* rgb = parameterColor(parameter);
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
}

void VMaterialPropertiesWidget::storeFloat(tvkShader_edit_parm* parameter, float value)
{
    if (manager)
        manager->set_parameter_float(parameter, value);
    else
        *parameterFloat(parameter) = value;
}

void VMaterialPropertiesWidget::storeInt(tvkShader_edit_parm* parameter, int value)
{
    if (manager)
        manager->set_parameter_int(parameter, value);
    else
        *parameterInt(parameter) = value;
}

void VMaterialPropertiesWidget::storeBool(tvkShader_edit_parm* parameter, bool value)
{
    if (manager)
        manager->set_parameter_bool(parameter, value);
    else
        *parameterBool(parameter) = value;
}

void VMaterialPropertiesWidget::storeText(tvkShader_edit_parm* parameter, const QByteArray& utf8)
{
    if (manager)
        manager->set_parameter_text(parameter, utf8);
    else
        setParameterString(parameter, utf8);
}

// The id only has to stay the same for one control while it lives, so that its edits can be
// recognised as coming from one source. It is not meant to be turned back into a pointer.
int VMaterialPropertiesWidget::updateIdOf(const QObject* control)
{
    // On 64-bit builds the upper half of the address is cut off. An address ending in 0x9abcdef0
    // has its top bit set and becomes the negative int -1698898192, so receivers must not assume
    // positive ids.
    return int(quint32(quintptr(control) & 0xffffffffu));
}

QString VMaterialPropertiesWidget::displayName(const QString& name)
{
    // Whitespace runs and single underscores both separate words. "coat__color" has an empty piece
    // between its underscores, which SkipEmptyParts drops; that also guarantees that piece[0]
    // below exists.
    static const QRegularExpression separators(QStringLiteral("(\\s+|_)"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QStringList pieces = name.split(separators, Qt::SkipEmptyParts);
    // Only the first letter changes and the rest keeps its case, so "IOR_scale" becomes "IOR
    // Scale".
    for (QString& piece : pieces)
        piece[0] = piece[0].toUpper();
    return API::tr(pieces.join(QLatin1Char(' ')).toUtf8().constData());
}

QString VMaterialPropertiesWidget::sectionOf(const tvkShader_edit_parm* parameter)
{
    // Empty when the entry's help text names no section.
    return firstCapture(parameter, "section");
}

QString VMaterialPropertiesWidget::parameterGroupOf(const tvkShader_edit_parm* parameter)
{
    return firstCapture(parameter, "pargroup");
}

// Decides three things for file rows: whether a missing path is searched for, which filter the
// file dialog uses, and whether promptForIesFile() may open it. Without a manager there is no base
// shader name, so the answer is false.
bool VMaterialPropertiesWidget::isIesLight() const
{
    const char* base = manager ? manager->base_shader_name() : nullptr;
    return base && std::strcmp(base, "tvk_ies_light") == 0;
}

tvkMaterial_texture* VMaterialPropertiesWidget::colorSlot() const
{
    // This points into the manager itself, so it is valid only as long as the manager is, and it
    // is null for a panel without one. Callers have to test it before use.
    return manager ? &manager->color_map : nullptr;
}

tvkMaterial_texture* VMaterialPropertiesWidget::specularSlot() const
{
    return manager ? &manager->specular_map : nullptr;
}

// Picks the row builder by the entry's kind. A ready-made label widget is used only by the float
// row and the plain integer row; the other builders work from the text label and ignore it.
QWidget* VMaterialPropertiesWidget::createParameterRow(tvkShader_edit_parm* parameter, const QString& label,
                                                       QWidget* labelWidget)
{
    switch (parameterKind(parameter)) {
    case VParameterKind::Int:
        // An integer with this hint is a choice among named ids, so it gets a combo box in place
        // of a slider.
        if (helpHasHint(parameter->help, "-combobox"))
            return createComboBoxRow(parameter, label);
        return createIntRow(parameter, label, labelWidget);
    case VParameterKind::Color:
        return createColorRow(parameter, label);
    case VParameterKind::Float:
        return createFloatRow(parameter, label, labelWidget);
    case VParameterKind::Bool:
        return createBoolRow(parameter, label);
    case VParameterKind::String:
        return createFileRow(parameter, label);
    case VParameterKind::Other:
        break;
    }
    // Kinds without an editor end here, so callers must be ready for a null row.
    return nullptr;
}

// ---------------------------------------------------------------- colour rows

QWidget* VMaterialPropertiesWidget::createColorRow(tvkShader_edit_parm* parameter, const QString& label)
{
    // The colour flag is tested first, so an entry carrying both flags becomes the colour map row
    // and not the specular one.
    if (parameter->flags & tvkShader_edit_parm::ColorHint)
        return createMapInputRow(parameter, label, false);
    if (parameter->flags & tvkShader_edit_parm::SpecularHint)
        return createMapInputRow(parameter, label, true);
    return createSwatchRow(parameter, label);
}

QWidget* VMaterialPropertiesWidget::createMapInputRow(tvkShader_edit_parm* parameter, const QString& label,
                                                      bool specular)
{
    QWidget* row = rowWidget();
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* input = new VTextureMapInputWidget(VContext::instance(), label);
    layout->addWidget(input);
    // Both conditional expressions below yield the member itself, so the assignments store into
    // the matching pair of members. The panel remembers one input and one entry per slot;
    // colorUpdated() and the two map slots rely on that pair belonging together.
    const tvkMaterial_texture* slot = specular ? specularSlot() : colorSlot();
    (specular ? specularMapInput : colorMapInput) = input;
    (specular ? specularMapParameter : colorMapParameter) = parameter;

    // The input is filled before its signals are connected, so whatever it emits while being set
    // up cannot write to the entry or announce an edit.
    input->setColor(colorOf(parameter));
    // The metadata kept under the parameter's name is the colour name that colorUpdated() stores,
    // shown here as the tooltip.
    if (manager)
        input->setColorToolTip(manager->metadata(parameter->name));
    if (slot) {
        input->setBlendWithColor(slot->blend_with_color);
        input->setTexture(slot->path, QPixmap());
        input->setTextureEnabled(slot->enabled, false);
    }
    // This signal carries no hint of which map it came from, so the choice of slot here is what
    // keeps colour and specular edits in their own entries.
    connect(input, &VTextureMapInputWidget::valueUpdated, this,
            specular ? &VMaterialPropertiesWidget::specularMapUpdated
                     : &VMaterialPropertiesWidget::textureMapUpdated);
    // Load, delete and refresh share one slot for both inputs, because those slots pass the
    // sending input on and the owner can tell the two apart by it.
    connect(input, &VTextureMapInputWidget::loadTextureMap, this, &VMaterialPropertiesWidget::loadMap);
    connect(input, &VTextureMapInputWidget::deleteTextureMap, this, &VMaterialPropertiesWidget::deleteMap);
    connect(input, &VTextureMapInputWidget::showTextureMap, this,
            specular ? &VMaterialPropertiesWidget::showSpecularMap
                     : &VMaterialPropertiesWidget::showColorMap);
    connect(input, &VTextureMapInputWidget::refreshTextureMap, this, &VMaterialPropertiesWidget::refreshMap);
    // Both inputs and all swatches report to the same slot, which tells them apart by sender.
    connect(input, &VTextureMapInputWidget::updateColorName, this, &VMaterialPropertiesWidget::colorUpdated);
    return row;
}

QWidget* VMaterialPropertiesWidget::createSwatchRow(tvkShader_edit_parm* parameter, const QString& label)
{
    QWidget* row = rowWidget();
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* swatch = new VColorWidget(QSize(64, 24), QColor(255, 255, 255, 255));
    swatch->colorTemperature = helpHasHint(parameter->help, "-kelvin-");
    swatch->acceptColorDrops = true;
    connect(swatch, &VColorWidget::saveColorToLibrary, this, &VMaterialPropertiesWidget::saveColorToLibrary);
    // The starting colour is set before colorUpdated is connected, so showing the stored value
    // does not count as an edit.
    swatch->setColor(colorOf(parameter));
    if (manager)
        swatch->setToolTip(manager->metadata(parameter->name));
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel(label), 0, Qt::AlignLeft);
    line->addWidget(swatch, 0, Qt::AlignRight);
    layout->addLayout(line);
    // colorUpdated() finds the entry through this map and ignores a swatch that is not in it.
    colorWidgets.insert(swatch, parameter);
    connect(swatch, qOverload<const QColor&, const QString&>(&VColorWidget::colorUpdated), this,
            &VMaterialPropertiesWidget::colorUpdated);
    return row;
}

// ---------------------------------------------------------------- numeric, bool and choice rows

QWidget* VMaterialPropertiesWidget::createFloatRow(tvkShader_edit_parm* parameter, const QString& label,
                                                   QWidget* labelWidget)
{
    // Missing or cut-short "-spin" and "-limits" numbers keep the defaults.
    const VFloatHints hints = VFloatHints::parse(parameter->help);
    // The control holds a pointer to this copy for as long as it exists. Adding to the end of a
    // deque leaves references to earlier elements valid, so later rows do not disturb it; a vector
    // could move its elements when it grows and leave the controls with dangling pointers.
    float* shown = &floatValues.emplace_back(BoundValue<float>{parameter, *parameterFloat(parameter)}).value;
    VDoubleSliderEdit* edit = labelWidget
                                  ? new VDoubleSliderEdit(labelWidget, hints.sliderMin, hints.sliderMax,
                                                          shown, hints.lowest, hints.highest)
                                  : new VDoubleSliderEdit(label, hints.sliderMin, hints.sliderMax, shown,
                                                          hints.lowest, hints.highest);
    // A typed value outside the slider widens it, and the slider narrows back to its own range.
    edit->autoExtendRange = true;
    edit->autoShrinkRange = true;
    // Each control is its own source, so a run of edits on one control is one undo step.
    connect(edit, &VDoubleSliderEdit::valueUpdated, this, [this, edit, parameter, shown] {
        // The copy goes into the entry before the signal is sent, because the owner commits the
        // entries when it receives parameterUpdated. Swapping the two lines would commit the
        // previous value.
        storeFloat(parameter, *shown);
        emit parameterUpdated(updateIdOf(edit));
    });
    floatEdits.append(edit);
    return edit;
}

QWidget* VMaterialPropertiesWidget::createIntRow(tvkShader_edit_parm* parameter, const QString& label,
                                                 QWidget* labelWidget)
{
    VIntegerHints hints = VIntegerHints::parse(parameter->help);
    // Without explicit limits the ends of the slider are also the limits: a slider from 1 to 8
    // passes 1 and 8 as lowest and highest. The float row differs, as it passes its parsed limits
    // on unchanged.
    if (!helpHasHint(parameter->help, "-limits")) {
        hints.lowest = hints.sliderMin;
        hints.highest = hints.sliderMax;
    }
    // As in the float row, the address must stay valid while rows are added, which the deque
    // guarantees.
    int* shown = &intValues.emplace_back(BoundValue<int>{parameter, *parameterInt(parameter)}).value;
    VIntegerSliderEdit* edit = labelWidget
                                   ? new VIntegerSliderEdit(labelWidget, hints.sliderMin, hints.sliderMax,
                                                            shown, hints.lowest, hints.highest)
                                   : new VIntegerSliderEdit(label, hints.sliderMin, hints.sliderMax, shown,
                                                            hints.lowest, hints.highest);
    connect(edit, &VIntegerSliderEdit::valueUpdated, this, [this, edit, parameter, shown] {
        storeInt(parameter, *shown);
        emit parameterUpdated(updateIdOf(edit));
    });
    intEdits.append(edit);
    return edit;
}

QWidget* VMaterialPropertiesWidget::createBoolRow(tvkShader_edit_parm* parameter, const QString& label)
{
    // The box is bound to the panel's own copy, so the entry itself changes only through
    // storeBool() below.
    auto* box = new VCheckBox(label, boundBool(parameter));
    connect(box, &VCheckBox::valueUpdated, this, [this, box, parameter] {
        storeBool(parameter, box->isChecked());
        emit parameterUpdated(updateIdOf(box));
    });
    checkBoxes.append(box);
    return box;
}

// Builds the items from the hint text. With ",planar;0,box;4" the box gets "Planar" with id 0 and
// "Box" with id 4; an entry value of 4 then selects index 1. Index and id are separate numbers,
// and only the id is ever stored.
QWidget* VMaterialPropertiesWidget::createComboBoxRow(tvkShader_edit_parm* parameter, const QString& label)
{
    QWidget* row = rowWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(label), 0, Qt::AlignLeft);
    auto* box = new VComboBox;
    layout->addWidget(box, 0, Qt::AlignRight);

    const int value = *parameterInt(parameter);
    // Stays -1 when the entry's value matches none of the ids, and the box then shows no choice.
    int selected = -1;
    static const QRegularExpression choice(QStringLiteral(",(\\w+);(\\d+)"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    for (auto matches = choice.globalMatch(hintOf(parameter)); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        QString name = match.captured(1);
        // The pattern requires at least one character in the name, so the first one can be
        // accessed.
        name[0] = name[0].toUpper();
        bool converted = false;
        const int id = match.captured(2).toInt(&converted, 10);
        // The pattern lets digits through without a length limit, so a number too large for an
        // int, such as 3000000000, fails here and its choice is left out.
        if (!converted) {
            qDebug() << "Failed to convert " << name << " id " << match.captured(2)
                     << " to int for parameter " << label;
            continue;
        }
        // The id travels as item data, which comboBoxChanged() reads back when the user picks the
        // item.
        box->addItem(API::tr(name.toUtf8().constData()), id);
        // The item just added is the last one, so its index is taken from the count. Counting
        // matches would be wrong after a skipped choice. If two items share the id, the later one
        // is selected.
        if (id == value)
            selected = box->count() - 1;
    }
    qDebug() << "Selected index is " << selected << " should corespond to " << value;
    // A combo box selects its first item by itself when that item is added, so -1 has to be set
    // explicitly to show that nothing matches. This also has to come before the connection below,
    // or the initial selection would be handled as a user's edit.
    box->setCurrentIndex(selected);
    connect(box, &QComboBox::currentIndexChanged, this, &VMaterialPropertiesWidget::comboBoxChanged);
    comboBoxes.insert(box, parameter);
    return row;
}

// ---------------------------------------------------------------- file rows

QWidget* VMaterialPropertiesWidget::createFileRow(tvkShader_edit_parm* parameter, const QString& label)
{
    QWidget* row = rowWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(label), 0, Qt::AlignLeft);
    layout->addSpacing(10);
    const QString value = parameterString(parameter);
    auto* field = new QLineEdit(value);
    field->setToolTip(value);
    layout->addWidget(field, 1);
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setObjectName(QStringLiteral("FlatButton"));
    button->setIcon(iconFromFiles(":ui/project/open_icon_inactive.png", ":ui/project/open_icon_hover.png"));
    layout->addWidget(button, 0, Qt::AlignRight);

    if (isIesLight()) {
        // Remembers whether the entry had no file when the row was made; promptForIesFile() uses
        // it to decide whether to ask for one.
        fileWasEmpty = value.isEmpty();
        // A path that does not exist as given is looked up on the engine search path. A hit
        // changes only the text and tooltip of the field: the entry keeps its original path until
        // editing of the field finishes. With no hit the original text stays.
        if (!value.isEmpty() && !QFile::exists(value)) {
            const QString found = findOnEngineSearchPath(value);
            if (!found.isEmpty()) {
                field->setText(QDir::toNativeSeparators(found));
                field->setToolTip(field->text());
            }
        }
    }
    // The signal has no argument to fill the slot's parameter, hence the lambda. As it runs with
    // the panel as its context, sender() inside the slot still returns the field.
    connect(field, &QLineEdit::editingFinished, this, [this] { stringUpdateFinished(); });
    connect(button, &QToolButton::clicked, this, &VMaterialPropertiesWidget::fileButtonClicked);
    textEdits.insert(field, parameter);
    // Lets fileButtonClicked() get from the clicked button to the field it fills.
    fileButtons.insert(button, field);
    return row;
}

// ---------------------------------------------------------------- writing back

void VMaterialPropertiesWidget::stringUpdateFinished(QLineEdit* le)
{
    // Null means the call came from a field's own signal. fileButtonClicked() passes the field
    // explicitly, because during its call sender() is the button.
    if (!le)
        le = qobject_cast<QLineEdit*>(sender());
    // The lookup gives null for an unknown or null field, so the text is not touched after a
    // failed cast.
    tvkShader_edit_parm* parameter = textEdits.value(le);
    if (!parameter)
        return;
    storeText(parameter, le->text().toUtf8());
    le->setToolTip(le->text());
    emit parameterUpdated(updateIdOf(le));
}

void VMaterialPropertiesWidget::fileButtonClicked()
{
    QLineEdit* field = fileButtons.value(qobject_cast<QToolButton*>(sender()));
    if (!field)
        return;
    VContext* context = VContext::instance();
    // The flag has to be cleared on every way out, so both branches run on to the reset below and
    // the check for a cancelled dialog comes after it.
    context->setFileDialogOpen(true);
    QString chosen;
    if (isIesLight()) {
        // An empty field starts the dialog on the desktop; otherwise it starts at the path shown,
        // which may be the one found on the search path.
        const QString start =
            field->text().isEmpty() ? storageLocation(QStandardPaths::DesktopLocation) : field->text();
        chosen = QFileDialog::getOpenFileName(this, tr("Find File"), start, tr("IES Files") + " (*.ies)");
    } else {
        chosen = QFileDialog::getOpenFileName(this, tr("Find File"), field->text());
    }
    context->setFileDialogOpen(false);
    // A cancelled dialog returns an empty string, and the field and entry stay as they were.
    if (chosen.isEmpty())
        return;
    field->setText(chosen);
    // Setting the text from code does not emit editingFinished, so the write to the entry has to
    // be triggered here.
    stringUpdateFinished(field);
}

void VMaterialPropertiesWidget::colorUpdated(QColor c, QString name)
{
    QObject* origin = sender();
    // A map input's colour name is only remembered; its colour comes with valueUpdated().
    if (origin && origin == colorMapInput && colorMapParameter) {
        if (manager)
            manager->set_metadata(colorMapParameter->name, name);
        return;
    }
    if (origin && origin == specularMapInput && specularMapParameter) {
        if (manager)
            manager->set_metadata(specularMapParameter->name, name);
        return;
    }
    // Anything other than a registered swatch ends with a null entry and is ignored.
    auto* swatch = qobject_cast<VColorWidget*>(origin);
    tvkShader_edit_parm* parameter = colorWidgets.value(swatch);
    if (!parameter)
        return;
    // Colour and name are both in place before the signal goes out, so the owner's commit covers
    // the two together.
    storeColor(parameter, c);
    if (manager)
        manager->set_metadata(parameter->name, name);
    emit parameterUpdated(updateIdOf(swatch));
}

void VMaterialPropertiesWidget::textureMapUpdated()
{
    const tvkMaterial_texture* slot = colorSlot();
    // With an enabled map the entry takes the input's blend colour, otherwise its plain colour.
    // The enabled state is read from the manager's slot, not from the input, and a panel without a
    // manager takes the plain colour.
    if (colorMapInput && colorMapParameter)
        storeColor(colorMapParameter,
                   slot && slot->enabled ? colorMapInput->blendColor() : colorMapInput->color());
    // The blend flag lives in the map slot and not in a parameter entry, so it is written directly
    // to the manager.
    if (colorMapInput && manager)
        manager->color_map.blend_with_color = colorMapInput->blendWithColor();
    // Map edits send the neutral id 0 instead of a control's own id, and they send it even when
    // nothing could be stored.
    emit parameterUpdated(0);
}

void VMaterialPropertiesWidget::specularMapUpdated()
{
    if (specularMapInput) {
        const tvkMaterial_texture* slot = specularSlot();
        // Follows the same rule as the colour map: blend colour when the slot is enabled, plain
        // colour otherwise.
        if (specularMapParameter)
            storeColor(specularMapParameter,
                       slot && slot->enabled ? specularMapInput->blendColor() : specularMapInput->color());
        if (manager)
            manager->specular_map.blend_with_color = specularMapInput->blendWithColor();
    }
    emit parameterUpdated(0);
}

// Only the box the user changed writes its value: the others keep theirs, also when their
// value matches none of their items.
void VMaterialPropertiesWidget::comboBoxChanged(int)
{
    auto* box = qobject_cast<QComboBox*>(sender());
    // At index -1 there is no item data and the conversion would give 0, so the check keeps that 0
    // from overwriting the entry. The null test comes first, which also covers a sender that is
    // not a registered box.
    if (tvkShader_edit_parm* parameter = comboBoxes.value(box); parameter && box->currentIndex() >= 0)
        storeInt(parameter, box->currentData().toInt());
    emit parameterUpdated(0);
}

void VMaterialPropertiesWidget::loadMap()
{
    // Loading is left to the owner; the input goes along as the origin so that the owner knows
    // which map is meant.
    emit loadTextureMap(qobject_cast<QWidget*>(sender()));
}

void VMaterialPropertiesWidget::refreshMap()
{
    emit refreshTextureMap(qobject_cast<QWidget*>(sender()));
}

void VMaterialPropertiesWidget::deleteMap()
{
    emit deleteTextureMap(qobject_cast<QWidget*>(sender()));
}

void VMaterialPropertiesWidget::saveColorToLibrary(VColor color)
{
    // Without a library the colour is dropped silently.
    if (VLibraryContext* library = VContext::instance()->library())
        library->saveColorToLibrary(color);
}

void VMaterialPropertiesWidget::promptForIesFile()
{
    // The click runs fileButtonClicked() at once, so this returns only after the dialog is closed.
    // The test for an empty map must stay, as firstKey() needs at least one entry. The map is
    // ordered by button address and not by row, so the first key is certain to be the wanted
    // button only with a single file row.
    if (isIesLight() && fileWasEmpty && !fileButtons.isEmpty())
        fileButtons.firstKey()->click();
}
