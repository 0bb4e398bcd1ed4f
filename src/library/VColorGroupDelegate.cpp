/*
 * Paints tree rows on top of the stock delegate and writes a finished in-place rename to the group
 * object first and to the row text second. Both methods read raw pointers that VColorGroupTree
 * stored as void* under its item roles, so a null pointer means that the row has no icon or is no
 * group.
 */
#include "VColorGroupDelegate.h"

#include "VColorGroupTree.h"
#include "VColorLibraryGroup.h"
#include "VPromptService.h"

#include <QLineEdit>
#include <QPainter>

void VColorGroupDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QRect r = option.rect;
    if (index.data(VColorGroupTree::SeparatorRole).toInt() == 1) {
        painter->save();
        painter->setPen(Qt::gray);
        QFont font = option.font;
        font.setItalic(true);
        painter->setFont(font);
        // The offset 5 - r.left() puts the text at x = 5 whatever the indentation: with r.left()
        // at 20 it shifts the edge by -15.
        painter->drawText(r.adjusted(5 - r.left(), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          tr("Shared Folders"));
        painter->drawLine(0, r.top() + 4, r.right(), r.top() + 4);
        painter->restore();
        return;
    }
    const auto* icon = static_cast<const QPixmap*>(index.data(VColorGroupTree::IconRole).value<void*>());
    if (icon)
        painter->drawPixmap(r.right() - icon->width() - 2,
                            r.top() + (r.bottom() - r.top() - icon->height() + 1) / 2, *icon);
}

void VColorGroupDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                       const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    auto* group = static_cast<VColorLibraryGroup*>(index.data(VColorGroupTree::GroupRole).value<void*>());
    if (!line || !group)
        return;
    // Text made of blanks alone is refused, and group and row keep the old name.
    if (line->text().simplified().isEmpty()) {
        VPromptService::warning(tr("Could not rename from %1 to %2.").arg(group->name(), line->text()),
                                editor, tr("Rename"));
        return;
    }
    group->setName(line->text());
    model->setData(index, line->text(), Qt::DisplayRole);
}
