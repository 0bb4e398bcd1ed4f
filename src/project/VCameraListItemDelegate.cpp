/*
 * Draws each camera row by hand and handles the in-place name editor from placement to commit.
 * Painting finds the camera node through the row's item in the list widget, which also supplies
 * the lock pictures and the application context. Editing runs through setEditorData, which strips
 * the unsaved suffix, and setModelData, which checks the name, renames the node and asks for a
 * later rebuild of the list.
 */
#include "VCameraListItemDelegate.h"

#include "VCameraContext.h"
#include "VCameraListWidget.h"
#include "VContext.h"
#include "VNode.h"
#include "VPromptService.h"
#include "tvkScene_manager.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>

namespace
{

} // namespace

VCameraListItemDelegate::VCameraListItemDelegate(VCameraListWidget* owner)
    : QStyledItemDelegate(owner), list(owner)
{
}

void VCameraListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& given,
                                    const QModelIndex& index) const
{
    // The given option is const, and initStyleOption has to fill in the row's text and icon, so a
    // copy is used from here on.
    QStyleOptionViewItem option = given;
    initStyleOption(&option, index);
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    // The style draws a background panel only for selected or hovered rows; other rows get just
    // their text and pictures.
    if (selected || (option.state & QStyle::State_MouseOver)) {
        option.showDecorationSelected = true;
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, option.widget);
    }

    const QPixmap& lockShape = list->lockPixmap();
    const int decorationWidth = option.decorationSize.width();
    QRect textRect = option.rect;
    textRect.setLeft(textRect.left() + decorationWidth + 4);
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    // The name never runs under the lock icon.
    const int textWidth = list->width() - decorationWidth - lockShape.width() - 12;
    // Eliding in the middle keeps both ends readable, which helps with long names that differ only
    // in a trailing number.
    const QString text = option.fontMetrics.elidedText(option.text, Qt::ElideMiddle, textWidth);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);

    if (!option.icon.isNull()) {
        // Centres the icon in the row: a 16 pixel icon in a 24 pixel row starts 4 pixels below the
        // top.
        const int top = option.rect.top() + (option.rect.height() - option.decorationSize.height()) / 2;
        painter->drawPixmap(option.rect.left() + 2, top,
                            option.icon.pixmap(option.decorationSize, QIcon::Normal, QIcon::Off));
    }

    VNode* node = VCameraListWidget::cameraOf(list->item(index.row()));
    VContext* context = list->applicationContext();
    tvkScene_manager* scene = context->sceneManager();
    const QPixmap* lockPicture = nullptr;
    // The active camera shows the lock state of the live camera context, in the highlight pictures
    // that suit its selected row. The other rows show the lock stored in their node, and a row
    // without a node counts as unlocked.
    if (scene && node && scene->active_camera() == node) {
        VCameraContext* camera = context->camera();
        lockPicture =
            camera && camera->isLocked() ? &list->lockHighlightPixmap() : &list->unlockHighlightPixmap();
    } else {
        lockPicture = VCameraListWidget::storedLock(node) ? &list->lockPixmap() : &list->unlockPixmap();
    }
    const int lockTop = option.rect.top() + (option.rect.height() - lockPicture->height()) / 2;
    painter->drawPixmap(option.rect.right() - lockPicture->width() - 2, lockTop, *lockPicture);
    painter->restore();
}

QSize VCameraListItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The width follows the viewport, so a long name never makes a row wider than the list; only
    // the height comes from the base class.
    return QSize(list->viewport()->width() - 2, QStyledItemDelegate::sizeHint(option, index).height());
}

void VCameraListItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                   const QModelIndex&) const
{
    // The editor starts after the camera icon and is 50 pixels narrower than the row, which leaves
    // the right end free. It stands out one pixel above and below so that its frame does not
    // squeeze the text.
    const QRect row = option.rect;
    editor->setGeometry(row.left() + option.decorationSize.width(), row.top() - 1, row.width() - 50,
                        row.height() + 2);
}

void VCameraListItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line)
        return;
    QString text = index.data(Qt::DisplayRole).toString();
    if (index.data(VCameraListWidget::UnsavedRole).toBool()) {
        // Searching from the end removes only the suffix the list added: "Camera 2 (unsaved)" is
        // edited as "Camera 2", so the marker cannot end up in the stored name.
        const int cut = text.lastIndexOf(VCameraListWidget::unsavedSuffix(), -1, Qt::CaseSensitive);
        if (cut >= 0)
            text.truncate(cut);
    }
    line->setText(text);
}

void VCameraListItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                           const QModelIndex& index) const
{
    // Each early return below leaves both the node and the row's text as they were.
    auto* line = qobject_cast<QLineEdit*>(editor);
    VNode* node = VCameraListWidget::cameraOf(list->item(index.row()));
    VContext* context = list->applicationContext();
    tvkScene_manager* scene = context->sceneManager();
    if (!line || !node || !scene)
        return;
    const QString name = line->text().simplified();
    if (name.isEmpty()) {
        VPromptService::warning(tr("Camera names cannot be empty."), list, tr("Camera Name"));
        return;
    }
    // Deleted cameras keep their names: an undo would bring two of a kind back.
    for (const VNode* other : scene->camera_nodes()) {
        // Case is ignored, so "front" is refused while "Front" exists. The camera itself is
        // skipped, which allows changing only the case of its own name.
        if (other != node && QString::fromUtf8(other->name).compare(name, Qt::CaseInsensitive) == 0) {
            VPromptService::warning(tr("Camera %1 already exists.").arg(name), list, tr("Camera Exists"));
            return;
        }
    }
    // The node is renamed before the row's text is written, because the rebuild queued below takes
    // the names from the nodes.
    node->rename(name.toUtf8());
    QStyledItemDelegate::setModelData(editor, model, index);
    // The list is rebuilt once the editor has closed: clearing it while the view commits the
    // edit would take the row from under the view.
    if (VCameraContext* camera = context->camera())
        QMetaObject::invokeMethod(camera, &VCameraContext::notifyCameraListUpdated, Qt::QueuedConnection);
}
