#include "VLibraryListDelegate.h"

#include "VAbstractLibrary.h"
#include "VPromptService.h"

#include <QLineEdit>

VLibraryListDelegate::VLibraryListDelegate(QObject* parent, VAbstractLibrary* library)
    : VIconListItemDelegate(parent), library(library)
{
}

void VLibraryListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                        const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    auto* item = static_cast<VAbstractLibraryItem*>(index.data(Qt::UserRole).value<void*>());
    if (!line || !item)
        return;
    const QString text = line->text();
    // A typed name is a file name: it never carries a folder part.
    const bool bare = !text.contains(QLatin1Char('/')) && !text.contains(QLatin1Char('\\'));
    if (text == item->name() || (bare && !text.isEmpty() && library->renameItem(item, text))) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    VPromptService::warning(tr("Could not rename from %1 to %2.").arg(item->name(), text), editor,
                            tr("Rename"));
}
