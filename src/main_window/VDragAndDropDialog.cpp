/*
 * Asks what a dropped image is to be used for and previews each answer on the material while its
 * button has the focus. The buttons let the focus follow the mouse; gaining it records an undo
 * step and applies the image, and losing it undoes that step. A click, a cancel and the destructor
 * all take back what is still previewed, so the dialog leaves behind the choice in chosen and not
 * a changed material. previewDepth counts the recorded steps that remain to be undone.
 */
#include "VDragAndDropDialog.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VImagePreview.h"
#include "VUndo.h"
#include "tvkMaterial_manager.h"

#include "tvkRT_api.h"
#include "image/tvk_image.h"
#include "shading/tvk_scene_images.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPixmap>

namespace
{

constexpr int kPictureSize = 48;

tvkMaterial_manager* mainManager(VContext* context)
{
    return context ? context->materialManager() : nullptr;
}

// A path without a loadable image, such as the empty one of an unused slot, gives a grey square.
// Pictures are stretched to 48 by 48 regardless of their shape, so the buttons line up.
QPixmap buttonPicture(const QString& path)
{
    const QPixmap preview = loadPreviewPixmap(path);
    if (preview.isNull()) {
        QPixmap grey(kPictureSize, kPictureSize);
        grey.fill(QColor(220, 220, 220));
        return grey;
    }
    return preview.scaled(kPictureSize, kPictureSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

} // namespace

// ---------------------------------------------------------------- ToolButton

void ToolButton::mouseMoveEvent(QMouseEvent* event)
{
    // Moves arrive without a pressed button only because addButton() turns mouse tracking on. The
    // position can lie outside while a pressed button holds the mouse; the focus, and the preview
    // with it, is then given up.
    QToolButton::mouseMoveEvent(event);
    if (hitButton(event->position().toPoint()))
        setFocus(Qt::MouseFocusReason);
    else
        clearFocus();
}

void ToolButton::focusInEvent(QFocusEvent* event)
{
    QToolButton::focusInEvent(event);
    // The flag pairs the signals: no second enter without a leave between, and no leave without an
    // enter. When the focus passes from one button to another, Qt tells the old one first, so its
    // preview is undone before the next is applied.
    if (!focusReported) {
        focusReported = true;
        emit focusEnter();
    }
}

void ToolButton::focusOutEvent(QFocusEvent* event)
{
    QToolButton::focusOutEvent(event);
    if (focusReported) {
        focusReported = false;
        emit focusLeave();
    }
}

// ---------------------------------------------------------------- VDragAndDropDialog

VDragAndDropDialog::VDragAndDropDialog(const QString& imagePath, QPoint dropPosition, VContext* context,
                                       QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint),
      context(context), imagePath(imagePath), dropPosition(dropPosition)
{
    setWindowTitle(tr("Texture Map Type"));
    setAttribute(Qt::WA_MouseTracking);
    layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    tvkMaterial_manager* manager = mainManager(context);
    // Without a manager or a slot the path is empty and the button shows the grey square.
    const auto slotPath = [&](int type) {
        const tvkMaterial_texture* slot = slotOf(context, type);
        return slot ? slot->path : QString();
    };
    if (manager && manager->has_color)
        addButton(tr("Color"), slotPath(Color));
    addButton(tr("Bump"), slotPath(Bump));
    if (manager && manager->has_specular)
        addButton(tr("Specular"), slotPath(Specular));
    addButton(tr("Opacity"), slotPath(Opacity));
    addButton(tr("Add label"), QString());
    // No button starts with the focus (which would preview it at once).
    setFocus();
}

VDragAndDropDialog::~VDragAndDropDialog()
{
    takeBackPreviews();
}

QList<ToolButton*> VDragAndDropDialog::buttons() const
{
    QList<ToolButton*> row;
    for (int i = 0; i < layout->count(); ++i)
        if (auto* button = qobject_cast<ToolButton*>(layout->itemAt(i)->widget()))
            row << button;
    return row;
}

// The text does more than label the button: typeOfText() later reads the map type back from it.
void VDragAndDropDialog::addButton(const QString& text, const QString& slotImage)
{
    auto* button = new ToolButton(this);
    button->setMouseTracking(true);
    const QPixmap picture = buttonPicture(slotImage);
    button->setIcon(QIcon(picture));
    button->setIconSize(picture.size());
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFocusPolicy(Qt::StrongFocus);
    connect(button, &ToolButton::clicked, this, &VDragAndDropDialog::onClicked);
    connect(button, &ToolButton::focusEnter, this, &VDragAndDropDialog::onFocusEnter);
    connect(button, &ToolButton::focusLeave, this, &VDragAndDropDialog::onFocusLeave);
    layout->addWidget(button);
}

// Compares with the same translated strings the constructor uses, so both places must change
// together, and a translation must keep the five texts different. An unknown text counts as
// Cancelled.
int VDragAndDropDialog::typeOfText(const QString& text) const
{
    if (text == tr("Color"))
        return Color;
    if (text == tr("Bump"))
        return Bump;
    if (text == tr("Specular"))
        return Specular;
    if (text == tr("Opacity"))
        return Opacity;
    if (text == tr("Add label"))
        return Label;
    return Cancelled;
}

// Returns the address of a member of the manager, so the pointer is not to be freed and is valid
// only as long as the manager. Label has no slot of its own and gives null.
tvkMaterial_texture* VDragAndDropDialog::slotOf(VContext* context, int type)
{
    tvkMaterial_manager* manager = mainManager(context);
    if (!manager)
        return nullptr;
    switch (type) {
    case Color:
        return &manager->color_map;
    case Bump:
        return &manager->bump_map;
    case Specular:
        return &manager->specular_map;
    case Opacity:
        return &manager->opacity_map;
    default:
        return nullptr;
    }
}

// Puts the image on the material as a new label at the given position. The image is loaded before
// anything is changed, so a failure returns false without an undo step or a half-made label. Pass
// recordUndo as false when the caller has already recorded a step, as the hover preview does.
bool VDragAndDropDialog::addLabel(VContext* context, const QString& imagePath, QPoint position,
                                  bool recordUndo)
{
    tvkMaterial_manager* manager = mainManager(context);
    tvkRT_api* api = manager ? manager->render_api() : nullptr;
    tvkScene* scene = api ? api->scene() : nullptr;
    if (!scene)
        return false;
    const QByteArray utf8 = imagePath.toUtf8();
    tvkImage* image = tvk_image_load(scene, utf8.constData(), true);
    if (!image)
        return false;
    // The context cannot be null here, or mainManager() would have given no manager.
    if (auto* configuration = context->configuration())
        configuration->set(&VConfigurationContext::lastOpenFolder, QFileInfo(imagePath).absolutePath());
    if (recordUndo)
        manager->push_material_undo();
    tvkMaterial_texture label;
    label.repeat = false;
    label.projection = ProjectionPlanar;
    label.enabled = true;
    load_texture_map_image(&label, imagePath, context, false);
    if (image->width > 0 && image->height > 0) {
        label.image_width = image->width;
        label.image_height = image->height;
        // Keeps the image's proportions: 400 by 200 pixels with a scale_u of 1 gives a scale_v of
        // 0.5. The check above prevents a division by zero.
        label.scale_v = float(label.image_height) * label.scale_u / float(label.image_width);
    }
    // New labels go on top.
    manager->labels.insert(manager->labels.begin(), label);
    // The list holds a copy, so the placing works on labels.front() and not on the local label.
    // The first rebuild takes in the new label, the second its position.
    manager->rebuild_composite();
    manager->place_texture_at_hit(&manager->labels.front(), position.x(), position.y(), true);
    manager->rebuild_composite();
    // This image served to check the file and give its size; it is released once the label is in
    // place.
    tvk_image_free(scene, image, false);
    return true;
}

void VDragAndDropDialog::onFocusEnter()
{
    auto* button = qobject_cast<ToolButton*>(sender());
    tvkMaterial_manager* manager = mainManager(context);
    if (!button || !manager)
        return;
    // Only a step that was recorded is ever taken back.
    if (manager->push_material_undo())
        ++previewDepth;
    const int type = typeOfText(button->text());
    if (tvkMaterial_texture* slot = slotOf(context, type)) {
        // A procedural texture is switched off and the composite rebuilt before the slot receives
        // the image.
        if (slot->procedural) {
            slot->procedural = false;
            slot->enabled = false;
            manager->rebuild_composite();
        }
        load_texture_map_image(slot, imagePath, context, true);
        slot->enabled = true;
        manager->rebuild_composite();
    } else if (type == Label && !labelPreviewed) {
        // No undo step is asked for, because the one recorded above already covers the label.
        labelPreviewed = addLabel(context, imagePath, dropPosition, false);
    }
}

void VDragAndDropDialog::onFocusLeave()
{
    if (qobject_cast<ToolButton*>(sender()))
        takeBackPreviews();
}

void VDragAndDropDialog::onClicked(bool)
{
    auto* button = qobject_cast<ToolButton*>(sender());
    if (!button)
        return;
    // The choice is read first, then the preview is undone, so the dialog closes with the material
    // as it was before.
    chosen = typeOfText(button->text());
    takeBackPreviews();
    accept();
}

// Escape and the title bar's close button end up here as well.
void VDragAndDropDialog::reject()
{
    chosen = Cancelled;
    // The focused button may keep its focus while the dialog closes.
    takeBackPreviews();
    QDialog::reject();
}

// Each undo() takes back the latest step, so nothing else may record steps while a preview is
// shown. The count falls even without an undo object, which ends the loop, and at 0 a repeated
// call does nothing; that lets several closing paths call this one after another.
void VDragAndDropDialog::takeBackPreviews()
{
    VUndo* undo = context ? context->undo() : nullptr;
    while (previewDepth > 0) {
        if (undo)
            undo->undo();
        --previewDepth;
    }
}
