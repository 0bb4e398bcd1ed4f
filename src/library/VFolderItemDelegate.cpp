#include "VFolderItemDelegate.h"

#include "VFolderTreeWidget.h"

#include <QPainter>
#include <QPixmap>

void VFolderItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    if (index.data(VFolderTreeWidget::HeadingRole).toInt() == 1) {
        QStyleOptionViewItem plain(option);
        plain.showDecorationSelected = false;
        QStyledItemDelegate::paint(painter, plain, index);
        painter->save();
        painter->setPen(Qt::gray);
        QFont font = option.font;
        font.setItalic(true);
        painter->setFont(font);
        QRect text = option.rect;
        text.setLeft(5);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, tr("Shared Folders"));
        painter->drawLine(0, option.rect.top() + 4, option.rect.right(), option.rect.top() + 4);
        painter->restore();
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
    auto* mark = static_cast<const QPixmap*>(index.data(VFolderTreeWidget::ReadOnlyIconRole).value<void*>());
    if (mark && !mark->isNull()) {
        const int x = option.rect.right() - 2 - mark->width();
        const int y = option.rect.top() + (option.rect.height() - mark->height()) / 2;
        painter->drawPixmap(x, y, *mark);
    }
}
