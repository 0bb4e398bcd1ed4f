/*
 * Turns the text typed into a list row into a rename in the store, and changes the row only once
 * the store has accepted it.
 */
#include "VMaterialTemplateListDelegate.h"

#include "VMaterialTemplate.h"
#include "VMaterialTemplateList.h"
#include "VMaterialTemplateManager.h"
#include "VPromptService.h"

#include <QLineEdit>

VMaterialTemplateListDelegate::VMaterialTemplateListDelegate(VMaterialTemplateList* list)
    : QStyledItemDelegate(list), list(list)
{
}

void VMaterialTemplateListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                                 const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    VMaterialTemplateManager* store = list->store();
    VMaterialTemplate* current = store ? store->currentTemplate : nullptr;
    if (!line || !current)
        return;
    // simplified() trims the ends and folds inner runs of blanks, so "  Old   Wood " becomes "Old
    // Wood".
    const QString newName = line->text().simplified();
    const QString oldName = current->name();
    if (newName.isEmpty() || newName == oldName)
        return;
    if (store->renameCurrentTemplate(newName)) {
        // The base class copies the editor's text into the model, so the cleaned name has to be in
        // the editor first.
        line->setText(newName);
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    VPromptService::warning(tr("Failed to rename material template from %1 to %2.").arg(oldName, newName),
                            list, tr("Material Template Rename"));
}
