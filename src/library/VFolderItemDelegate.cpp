/*
 * Adds to the standard painting of a row what the tree stores under its own data roles, and lets
 * an in-place edit reach the model only if the folder agrees with the new name. The roles are the
 * only link to the tree; pixmap and folder come as untyped pointers, and a null one means there is
 * nothing to draw or rename.
 */
#include "VFolderItemDelegate.h"

#include "VFolderTreeWidget.h"
#include "VLibraryFolder.h"
#include "VPromptService.h"

#include <QLineEdit>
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
        // Leaves a gap at the right edge and centres vertically: with a right edge of 199 and a
        // mark 16 wide, x is 181.
        const int x = option.rect.right() - 2 - mark->width();
        const int y = option.rect.top() + (option.rect.height() - mark->height()) / 2;
        painter->drawPixmap(x, y, *mark);
    }
}

void VFolderItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                       const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    auto* folder = static_cast<VLibraryFolder*>(index.data(VFolderTreeWidget::FolderRole).value<void*>());
    if (!line || !folder)
        return;
    const QString text = line->text();
    const bool bare = !text.contains(QLatin1Char('/')) && !text.contains(QLatin1Char('\\'));
    // An empty name or one with a separator never reaches rename(). A refused name still passes if
    // the folder already bears it, so closing the editor unchanged gives no warning.
    if (!(bare && !text.isEmpty() && folder->rename(text)) && folder->name() != text) {
        VPromptService::warning(tr("Could not rename from %1 to %2.").arg(folder->name(), text), editor,
                                tr("Rename"));
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}
