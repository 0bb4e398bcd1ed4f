/*
 * Keeps one row per camera and turns presses and menu choices into signals or an in-place edit.
 * Rows hold a plain pointer to their node under NodeRole, which cameraOf reads back for the
 * delegate and other callers. addCameraListItem only appends, so whoever refreshes the list clears
 * it first. It also selects the active camera's row, so a caller that reacts to selection changes
 * should block the list's signals while filling it.
 */
#include "VCameraListWidget.h"

#include "VCameraContext.h"
#include "VCameraListItemDelegate.h"
#include "VContext.h"
#include "VFreeCamera.h"
#include "VNode.h"
#include "VPromptService.h"
#include "tvkScene_manager.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace
{

// A padlock of 16 x 16 pixels, for a picture the resources do not hold.
QPixmap drawnLock(bool closed, const QColor& colour)
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.5));
    painter.setBrush(Qt::NoBrush);
    // The shackle: open ones stand off to the right.
    const QRectF shackle = closed ? QRectF(4.5, 1.5, 7, 8) : QRectF(8.5, 0.5, 7, 8);
    // Qt counts arc angles in sixteenths of a degree from three o'clock, so 180 * 16 draws the
    // upper half of the ellipse.
    painter.drawArc(shackle, 0, 180 * 16);
    painter.drawLine(QPointF(shackle.left(), 5.5), QPointF(shackle.left(), 8));
    // The body spans x 2.5 to 12.5 from y 8 down. An open shackle has its left leg at 8.5 standing
    // on the body and its right leg at 15.5 ending at y 6, free in the air.
    painter.drawLine(QPointF(shackle.right(), 5.5), QPointF(shackle.right(), closed ? 8 : 6));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(2.5, 8, 10, 7), 1.5, 1.5);
    return picture;
}

// Falls back to the drawn padlock when the path yields no picture, so the delegate always has a
// pixmap with a real width and height to lay out.
QPixmap picture(const char* path, bool closed, const QColor& colour)
{
    QPixmap loaded(QString::fromLatin1(path));
    return loaded.isNull() ? drawnLock(closed, colour) : loaded;
}

} // namespace

VCameraListWidget::VCameraListWidget(VContext* owner, QWidget* parent)
    : QListWidget(parent), context(owner),
      lock(picture(":/ui/project/lock_icon_inactive.png", true, QColor(90, 90, 90))),
      lockHighlight(picture(":/ui/project/lock_icon_inactive_white.png", true, Qt::white)),
      unlock(picture(":/ui/project/unlock_icon_inactive.png", false, QColor(90, 90, 90))),
      unlockHighlight(picture(":/ui/project/unlock_icon_inactive_white.png", false, Qt::white))
{
    setObjectName(QStringLiteral("CameraList"));
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::DoubleClicked);
    setFixedHeight(120);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new VCameraListItemDelegate(this));
}

// The list appends this text and the delegate cuts it off again, so both must take it from here; a
// second wording would leave the suffix in edited names.
QString VCameraListWidget::unsavedSuffix()
{
    return QStringLiteral(" ") + QCoreApplication::translate("VCameraPage", "(unsaved)");
}

VNode* VCameraListWidget::cameraOf(const QListWidgetItem* row)
{
    // The pointer must be read back as void*, the type addCameraListItem stored it as; a null row
    // gives a null node.
    return row ? static_cast<VNode*>(row->data(NodeRole).value<void*>()) : nullptr;
}

bool VCameraListWidget::storedLock(const VNode* node)
{
    return node && node->isLocked();
}

bool VCameraListWidget::storedViewset(const VNode* node)
{
    return node && node->isViewset();
}

void VCameraListWidget::addCameraListItem(VNode* node)
{
    const QString name = QString::fromUtf8(node->name);
    const bool free = name == QLatin1String(kFreeCamera);
    // Passing the list as parent appends the row at once, so the data and flags below are set on a
    // row already in the list.
    auto* row = new QListWidgetItem(name, this);
    row->setData(NodeRole, QVariant::fromValue(static_cast<void*>(node)));
    row->setData(UnsavedRole, false);
    // Without the editable flag, a double click on the free camera opens no editor, so it cannot
    // be renamed in place.
    row->setFlags(free ? Qt::ItemIsSelectable | Qt::ItemIsEnabled
                       : Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    row->setIcon(QIcon(!free && storedViewset(node)
                           ? QStringLiteral(":/ui/project/viewset_icon_inactive.png")
                           : QStringLiteral(":/ui/project/camera_icon_inactive.png")));
    tvkScene_manager* scene = context->sceneManager();
    if (scene && scene->active_camera() == node) {
        clearSelection();
        row->setSelected(true);
        setCurrentItem(row);
        VCameraContext* camera = context->camera();
        // The role is set together with the text, since the delegate strips the suffix only where
        // UnsavedRole is true. The free camera never carries it.
        if (camera && camera->isModified() && !free) {
            row->setText(name + unsavedSuffix());
            row->setData(UnsavedRole, true);
        }
    }
    row->setToolTip(row->text());
}

void VCameraListWidget::mousePressEvent(QMouseEvent* event)
{
    // The base class runs first, so the pressed row is already selected when toggleLock is
    // emitted.
    QListWidget::mousePressEvent(event);
    QListWidgetItem* row = itemAt(event->position().toPoint());
    const int x = event->position().toPoint().x();
    // The hit zone covers the lock picture at the right end: in a list 260 pixels wide with a 16
    // pixel lock, x from 243 to 257 counts.
    if (row && x > width() - lock.width() - 2 && x < width() - 2)
        emit toggleLock(row);
}

void VCameraListWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QListWidgetItem* row = itemAt(event->pos());
    if (!row)
        return;
    QMenu menu;
    QAction* toggle = menu.addAction(tr("Toggle Lock"));
    QAction* rename = nullptr;
    QAction* remove = nullptr;
    // Comparing the shown text is enough, because the free camera's row never gets the unsaved
    // suffix.
    if (row->text() != QLatin1String(kFreeCamera)) {
        rename = menu.addAction(tr("Rename"));
        menu.addSeparator();
        remove = menu.addAction(tr("Delete"));
    }
    // Chosen is known to be set past the check below, so for the free camera the null rename and
    // remove entries cannot match it by accident.
    QAction* chosen = VPromptService::menu(&menu, event->globalPos());
    if (!chosen)
        return;
    if (chosen == toggle)
        emit toggleLock(row);
    else if (chosen == rename)
        editItem(row);
    else if (chosen == remove)
        emit deleteCamera(row);
}
