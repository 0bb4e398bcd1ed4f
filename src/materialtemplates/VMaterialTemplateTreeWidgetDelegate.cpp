/*
 * Opens line editors for the template rows and writes an accepted edit to the current template
 * first, then to the model. createEditor() loads the library's names into wordList, and each
 * keystroke in the new-material cell replaces the completer's list with the matching part of it.
 * When editing ends, the commit signal makes the view call setModelData(), which also saves the
 * template. wordList is shared by the whole delegate and belongs to the new-material editor opened
 * last.
 */
#include "VMaterialTemplateTreeWidgetDelegate.h"

#include "VContext.h"
#include "VLibraryContext.h"
#include "VMaterialTemplate.h"
#include "VMaterialTemplateTreeWidget.h"

#include <QCompleter>
#include <QLineEdit>
#include <QStringListModel>

#include <algorithm>

VMaterialTemplateTreeWidgetDelegate::VMaterialTemplateTreeWidgetDelegate(VMaterialTemplateTreeWidget* tree)
    : QStyledItemDelegate(tree), tree(tree)
{
}

QWidget* VMaterialTemplateTreeWidgetDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                           const QModelIndex& index) const
{
    // The row number is used as a top-level index, which is right only while the rows have no
    // children.
    const QTreeWidgetItem* row = tree->topLevelItem(index.row());
    if (index.column() == 0 && VMaterialTemplateTreeWidget::isCatchAll(row))
        return nullptr;
    auto* line = new QLineEdit(parent);
    if (index.column() == 1) {
        VLibraryContext* library = tree->context() ? tree->context()->library() : nullptr;
        wordList = library ? library->materialNames() : QStringList();
        auto* completer = new QCompleter(wordList, line);
        // The popup shows its list as it is, since namesMatching() has already narrowed it; the
        // completer's usual prefix match would lose names that hold the typed word further in.
        completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setModelSorting(QCompleter::CaseSensitivelySortedModel);
        line->setCompleter(completer);
        line->setMinimumWidth(tree->columnWidth(1));
        connect(line, &QLineEdit::textEdited, this,
                &VMaterialTemplateTreeWidgetDelegate::destinationNameEdited);
    }
    connect(line, &QLineEdit::editingFinished, this, &VMaterialTemplateTreeWidgetDelegate::editingFinished);
    return line;
}

void VMaterialTemplateTreeWidgetDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // setText() does not emit textEdited, so loading the cell does not filter the completion list.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(index.data(Qt::EditRole).toString());
}

void VMaterialTemplateTreeWidgetDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                                       const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    VMaterialTemplate* current = tree->currentTemplate();
    // A blank input, or an editor that is not a QLineEdit, gives an empty text, and neither
    // template nor cell changes.
    const QString text = line ? line->text().simplified() : QString();
    QTreeWidgetItem* row = tree->topLevelItem(index.row());
    if (text.isEmpty() || !current || !row)
        return;
    // The old pair identifies the mapping to replace, so both texts are read before setData()
    // overwrites one of them.
    const QString source = row->text(0);
    const QString destination = row->text(1);
    // The template keys this row by "*" while the cell shows "Default". Changing its material from
    // Oak to Pine therefore calls replaceMapping("*", "Oak", "*", "Pine").
    const bool catchAll = VMaterialTemplateTreeWidget::isCatchAll(row);
    if (index.column() == 1 && catchAll)
        current->replaceMapping(QStringLiteral("*"), destination, QStringLiteral("*"), text);
    else if (index.column() == 1)
        current->replaceMapping(source, destination, source, text);
    else if (!catchAll)
        current->replaceMapping(source, destination, text, destination);
    else
        return;
    tree->saveCurrent();
    model->setData(index, text, Qt::EditRole);
    // The typed catch-all moved to the end: the tree is rebuilt once the editor has closed.
    if (index.column() == 0 && text == QLatin1String("*"))
        QMetaObject::invokeMethod(tree, &VMaterialTemplateTreeWidget::refreshItems, Qt::QueuedConnection);
}

// Word order and position do not matter: "oak dark" keeps "Dark Oak Matte" and drops "Oak Light".
// A blank text has no words, so the test holds for every name and the full list comes back.
QStringList VMaterialTemplateTreeWidgetDelegate::namesMatching(const QStringList& names, const QString& text)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList matching;
    for (const QString& name : names) {
        const bool all = std::all_of(words.begin(), words.end(), [&](const QString& word) {
            return name.contains(word, Qt::CaseInsensitive);
        });
        if (all)
            matching << name;
    }
    return matching;
}

void VMaterialTemplateTreeWidgetDelegate::destinationNameEdited(const QString& text)
{
    // One slot serves all the editors, so sender() tells which one was typed in.
    auto* line = qobject_cast<QLineEdit*>(sender());
    QCompleter* completer = line ? line->completer() : nullptr;
    if (!completer)
        return;
    // A completer built from a string list holds a QStringListModel, so the cast fits the editors
    // made by createEditor().
    auto* model = qobject_cast<QStringListModel*>(completer->model());
    if (model)
        model->setStringList(namesMatching(wordList, text));
}

void VMaterialTemplateTreeWidgetDelegate::editingFinished()
{
    auto* line = qobject_cast<QLineEdit*>(sender());
    if (!line)
        return;
    disconnect(line, &QLineEdit::textEdited, this,
               &VMaterialTemplateTreeWidgetDelegate::destinationNameEdited);
    // Commit has to come before close: setModelData() still reads the text from the editor, which
    // the view gives up on closing.
    emit commitData(line);
    emit closeEditor(line);
}
