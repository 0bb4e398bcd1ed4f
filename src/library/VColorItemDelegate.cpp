/*
 * Draws colour entries in two layouts, chosen by the view mode of the list view that owns the
 * option. Size hint, painting and editor placement each ask iconMode, so their measurements have
 * to be changed together. The colour comes from a raw pointer under Qt::UserRole and is read at
 * paint time, which means a changed colour appears at the next repaint without any change to the
 * item.
 */
#include "VColorItemDelegate.h"

#include "VColorLibraryItem.h"
#include "VPromptService.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPainter>

namespace
{

// Null when the row carries no pointer; paint then uses a transparent fill and setModelData does
// nothing.
VColorLibraryItem* colorAt(const QModelIndex& index)
{
    return static_cast<VColorLibraryItem*>(index.data(Qt::UserRole).value<void*>());
}

} // namespace

// Without a widget, or with one that is no QListView, the list layout applies.
bool VColorItemDelegate::iconMode(const QStyleOptionViewItem& option) const
{
    const auto* view = qobject_cast<const QListView*>(option.widget);
    return view && view->viewMode() == QListView::IconMode;
}

void VColorItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    // Only the background panel is left to the style, and only for selected or hovered entries;
    // text and swatch are drawn below in place of the stock ones.
    if (opt.state & (QStyle::State_Selected | QStyle::State_MouseOver))
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, option.widget);
    const VColorLibraryItem* color = colorAt(index);
    const QColor fill = color ? color->color().getQColor() : QColor(Qt::transparent);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QRect r = option.rect;
    const QFontMetrics metrics(option.font);
    if (iconMode(option)) {
        painter->drawText(r, Qt::AlignBottom | Qt::AlignHCenter,
                          metrics.elidedText(text, Qt::ElideRight, r.width()));
        // The bottom margin keeps a strip free for the name. In a 64 by 64 cell with a font height
        // of 15 the swatch is 54 wide and 64 - 4 - 17 = 43 high.
        const QRect swatch = r.adjusted(5, 4, -5, -(metrics.height() + 2));
        painter->setPen(Qt::black);
        painter->setBrush(fill);
        painter->drawRect(swatch);
    } else {
        const int iconWidth = option.decorationSize.width();
        painter->drawText(r.adjusted(iconWidth + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        // Both corner points belong to the rectangle: an icon width of 16 fills x offsets 2 to 18,
        // and the text starts at 22.
        painter->fillRect(
            QRect(QPoint(r.left() + 2, r.top() + 2), QPoint(r.left() + iconWidth + 2, r.bottom() - 2)), fill);
    }
    painter->restore();
}

QSize VColorItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* view = qobject_cast<const QListView*>(option.widget);
    const QSize icon = view ? view->iconSize() : option.decorationSize;
    // The cell is exactly the icon size; the name is taken out of that height, not added to it.
    if (iconMode(option))
        return icon;
    const QFontMetrics metrics(option.font);
    const QString text = index.data(Qt::DisplayRole).toString();
    // A name 20 pixels wide beside a 16 pixel icon needs 20 + 16 + 6 = 42; the height is the
    // larger of icon plus 4 and text plus 2.
    return {metrics.horizontalAdvance(text) + icon.width() + 6,
            qMax(icon.height() + 4, metrics.height() + 2)};
}

void VColorItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    const QRect r = option.rect;
    if (!iconMode(option)) {
        editor->setGeometry(r.adjusted(19, 0, 0, 0));
        return;
    }
    const QFontMetrics metrics(option.font);
    const int textWidth = metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString());
    // The editor covers the name strip and widens to the right if the name is longer than the
    // cell. With a font height of 15 and the cell's bottom at 63 it spans y 50 to 66.
    editor->setGeometry(QRect(QPoint(r.left(), r.bottom() - metrics.height() + 2),
                              QPoint(r.left() + qMax(textWidth, r.width()), r.bottom() + 3)));
}

void VColorItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                      const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    VColorLibraryItem* color = colorAt(index);
    if (!line || !color)
        return;
    const QString name = line->text().simplified();
    // A name of blanks alone changes neither the colour nor the row.
    if (name.isEmpty()) {
        VPromptService::warning(QStyledItemDelegate::tr("Please specify a name"), editor,
                                QStyledItemDelegate::tr("Rename"));
        return;
    }
    color->setName(name);
    model->setData(index, line->text(), Qt::DisplayRole);
}
