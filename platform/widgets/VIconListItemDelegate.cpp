/*
 * Paints and edits list items, leaving all but masked thumbnails to the base delegate. A masked
 * item is drawn here from a style option whose icon has been cut.
 */
#include "VIconListItemDelegate.h"

#include "VIconListWidget.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>

namespace
{

// Gives the list only when it is a VIconListWidget in icon mode with a mask set; null sends
// paint() to the base delegate.
const VIconListWidget* maskingList(const QStyleOptionViewItem& option)
{
    const auto* list = qobject_cast<const VIconListWidget*>(option.widget);
    return list && !list->isListMode() && !list->materialMask().isNull() ? list : nullptr;
}

} // namespace

VIconListItemDelegate::VIconListItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void VIconListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    const VIconListWidget* list = maskingList(option);
    if (!list) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The base paint() would fill the option again from the index and bring back the uncut icon,
    // so the changed copy goes straight to the style.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!opt.icon.isNull()) {
        QPixmap thumbnail = opt.icon.pixmap(opt.decorationSize);
        // A mask must have the pixmap's own size, and an icon may yield less than was asked for: a
        // 48x48 pixmap in a 64x64 decoration needs a 48x48 mask.
        thumbnail.setMask(QBitmap::fromPixmap(list->materialMask().scaled(thumbnail.size())));
        opt.icon = QIcon(thumbnail);
    }
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

QWidget* VIconListItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                             const QModelIndex&) const
{
    auto* editor = new QLineEdit(parent);
    editor->setFrame(true);
    return editor;
}

void VIconListItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                 const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const int height = editor->sizeHint().height();
    QRect r = opt.rect;
    if (opt.decorationPosition == QStyleOptionViewItem::Top) {
        // The editor sits 2 pixels below the thumbnail but is pulled up to stay inside the item.
        // With rows 0..99 and a 22 pixel editor, a 64 pixel thumbnail gives top 66, while a 90
        // pixel one gives 78 instead of 92. setTop() moves only the top edge, so setHeight() has
        // to follow it.
        r.setTop(std::min(opt.rect.top() + opt.decorationSize.height() + 2, opt.rect.bottom() - height + 1));
        r.setHeight(height);
    } else {
        r.setLeft(opt.rect.left() + opt.decorationSize.width() + 4);
    }
    editor->setGeometry(r);
}
