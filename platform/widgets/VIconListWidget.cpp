/*
 * Runs a list of thumbnails or rows whose selection can be dragged out as a copy. A drag goes from
 * startDrag() through buildMimeData() to the virtual dragData(), so a subclass changes the payload
 * by overriding that alone. Resizing, tool tips and copying are only signalled, for the owner to
 * act on. Both mode setters guard the drag and drop settings while they reconfigure the view, and
 * the item delegate reads the mode and mask from here when it paints.
 */
#include "VIconListWidget.h"

#include "VIconListItemDelegate.h"

#include <QDataStream>
#include <QDrag>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QWheelEvent>

namespace
{

// QListView ties dragging and drops to its movement: a change of view mode or a static
// movement switches the view's dragging, its drops and its viewport's drops off. Items here
// stay where the list puts them yet still drag out (and take drops where the owner asked for
// them), so a mode change keeps all three as they were.
class KeepDragAndDrop
{
  public:
    // Must be a named local made before the first mode setter: it records the settings here and
    // puts them back when the scope ends, after setMovement() has run.
    explicit KeepDragAndDrop(QListWidget* list)
        : list(list), dragging(list->dragEnabled()), drops(list->acceptDrops()),
          viewportDrops(list->viewport()->acceptDrops())
    {
    }
    ~KeepDragAndDrop()
    {
        list->setDragEnabled(dragging);
        list->setAcceptDrops(drops);
        list->viewport()->setAcceptDrops(viewportDrops);
    }
    KeepDragAndDrop(const KeepDragAndDrop&) = delete;
    KeepDragAndDrop& operator=(const KeepDragAndDrop&) = delete;

  private:
    QListWidget* list;
    bool dragging, drops, viewportDrops;
};

} // namespace

VIconListWidget::VIconListWidget(QWidget* parent, const QString& mimeType, const QString& multiMimeType)
    : QListWidget(parent), m_mimeType(mimeType), m_multiMimeType(multiMimeType)
{
    setSelectionMode(ExtendedSelection);
    setDragEnabled(true);
    setDragDropMode(DragOnly);
    setItemDelegate(new VIconListItemDelegate(this));
    connect(this, &QListWidget::itemDoubleClicked, this, &VIconListWidget::doubleClickItem);
    // Comes after the drag settings, since the guard inside keeps whatever is set by then.
    setIconMode();
}

// No count is written, so a reader goes on until the stream ends. Each text is a 4-byte length and
// its UTF-16 data: "ab" takes 8 bytes.
QByteArray VIconListWidget::dragData(const QList<QListWidgetItem*>& items)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Pins the stream format, so the bytes don't depend on the Qt version in use.
    out.setVersion(QDataStream::Qt_4_8);
    for (const QListWidgetItem* item : items)
        out << item->text();
    return bytes;
}

// The caller owns the result. An override of dragData() can veto a drag by returning no bytes. One
// item goes under m_mimeType, two or more under m_multiMimeType.
QMimeData* VIconListWidget::buildMimeData(const QList<QListWidgetItem*>& items)
{
    if (items.isEmpty())
        return nullptr;
    const QByteArray bytes = dragData(items);
    if (bytes.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(items.size() == 1 ? m_mimeType : m_multiMimeType, bytes);
    return data;
}

void VIconListWidget::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                  const QList<int>& roles)
{
    QListWidget::dataChanged(topLeft, bottomRight, roles);
    // An empty role list means that anything may have changed.
    const bool sizeMayChange = roles.isEmpty() || roles.contains(Qt::DecorationRole) ||
                               roles.contains(Qt::DisplayRole) || roles.contains(Qt::SizeHintRole) ||
                               roles.contains(Qt::FontRole);
    if (viewMode() == IconMode && sizeMayChange)
        scheduleDelayedItemsLayout();
}

// Ignores the offered actions and allows copying only; the dragged items stay in the list whatever
// the target does. exec() returns once the drag has ended.
void VIconListWidget::startDrag(Qt::DropActions)
{
    const QList<QListWidgetItem*> items = selectedItems();
    QMimeData* data = buildMimeData(items);
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // An empty selection has already returned above, as it gives no mime data, so there is a first
    // item.
    const QIcon icon = items.first()->icon();
    // Each side is limited on its own: an icon size of 96x48 asks for 64x48.
    if (!icon.isNull())
        drag->setPixmap(icon.pixmap(iconSize().boundedTo(QSize(64, 64))));
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void VIconListWidget::setIconMode()
{
    const KeepDragAndDrop keep(this);
    setViewMode(IconMode);
    setFlow(LeftToRight);
    setWrapping(true);
    setWordWrap(true);
    setTextElideMode(Qt::ElideRight);
    setResizeMode(Adjust);
    setMovement(Static);
}

void VIconListWidget::setListMode()
{
    const KeepDragAndDrop keep(this);
    setViewMode(ListMode);
    setFlow(TopToBottom);
    setWrapping(false);
    setWordWrap(false);
    setResizeMode(Adjust);
    setMovement(Static);
}

// A null mask turns masking off. Item sizes don't depend on the mask, so a repaint is enough; in
// list mode it is kept for the next icon mode.
void VIconListWidget::setMaterialMask(const QBitmap& mask)
{
    m_mask = mask;
    viewport()->update();
}

void VIconListWidget::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // The delta is signed, and usually 120 for one wheel notch. Returning here keeps the list
        // from scrolling as well.
        emit resize(event->angleDelta().y());
        event->accept();
        return;
    }
    QListWidget::wheelEvent(event);
}

bool VIconListWidget::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        QListWidgetItem* item = itemAt(static_cast<QHelpEvent*>(event)->pos());
        if (item)
            emit showToolTip(item);
        else
            emit hideToolTip();
        // Handled here in either case, so the view doesn't show a tool tip of its own.
        return true;
    }
    case QEvent::Leave:
        emit hideToolTip();
        break;
    default:
        break;
    }
    return QListWidget::viewportEvent(event);
}

void VIconListWidget::keyPressEvent(QKeyEvent* event)
{
    // Copies the current item, not the whole selection; with no current item the key goes on to
    // the base class.
    if (event->matches(QKeySequence::Copy) && currentItem()) {
        emit copyItem(currentItem());
        event->accept();
        return;
    }
    const bool editKey = event->key() == Qt::Key_F2;
    if (m_inPlaceRename && editKey && currentItem() && (currentItem()->flags() & Qt::ItemIsEditable)) {
        // editItem() opens the editor whatever the view's edit triggers are.
        editItem(currentItem());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void VIconListWidget::hideEvent(QHideEvent* event)
{
    emit hideToolTip();
    QListWidget::hideEvent(event);
}
