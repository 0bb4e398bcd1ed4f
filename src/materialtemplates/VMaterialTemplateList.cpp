/*
 * Fills the template list and routes its actions. Export and Duplicate are only passed on as
 * signals, while deletion is carried out here against the store and announced with updateList(),
 * so that a listener can refill the rows. The Delete key and the menu entry both end in
 * deleteEntry(), which takes the name from the store's current template and not from the selected
 * row, so the two must agree before it runs. In-place renaming goes through the delegate installed
 * in the constructor.
 */
#include "VMaterialTemplateList.h"

#include "VMaterialTemplate.h"
#include "VMaterialTemplateListDelegate.h"
#include "VMaterialTemplateManager.h"
#include "VPromptService.h"

#include <QContextMenuEvent>
#include <QIcon>
#include <QMenu>
#include <QShortcut>

VMaterialTemplateList::VMaterialTemplateList(VMaterialTemplateManager* store) : templates(store)
{
    setStyleSheet(
        QStringLiteral("QListView::item:selected { background: qlineargradient(x1: 0, y1: 0, x2: 0, "
                       "y2: 1, stop: 0 #b0c9f1, stop: 1 #7f9ed1); color: white; }\n"));
    setEditTriggers(QAbstractItemView::DoubleClicked);
    setItemDelegate(new VMaterialTemplateListDelegate(this));
    auto* shortcut = new QShortcut(QKeySequence::Delete, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &VMaterialTemplateList::deleteEntry);
}

void VMaterialTemplateList::addTemplateItem(const QString& name, bool readOnly)
{
    auto* item = new QListWidgetItem(name, this);
    if (readOnly) {
        item->setIcon(QIcon(QStringLiteral(":ui/lock.png")));
        // Without ItemIsEditable a double click opens no editor, so a read-only template cannot be
        // renamed in the list.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    } else {
        item->setIcon(QIcon(QStringLiteral(":ui/materialtemplate.png")));
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    }
}

void VMaterialTemplateList::contextMenuEvent(QContextMenuEvent* event)
{
    if (!currentItem())
        return;
    QMenu menu(this);
    connect(menu.addAction(tr("Export")), &QAction::triggered, this, &VMaterialTemplateList::exportTemplate);
    menu.addSeparator();
    connect(menu.addAction(tr("Duplicate")), &QAction::triggered, this,
            &VMaterialTemplateList::duplicateTemplate);
    connect(menu.addAction(tr("Delete")), &QAction::triggered, this, &VMaterialTemplateList::deleteEntry);
    VPromptService::menu(&menu, event->globalPos());
}

void VMaterialTemplateList::deleteEntry()
{
    VMaterialTemplate* current = templates ? templates->currentTemplate : nullptr;
    if (!currentItem() || !current)
        return;
    const QString name = current->name();
    // An empty template is deleted without asking; for a filled one, any answer but Yes leaves it
    // in place.
    if (!current->isEmpty()) {
        VPromptService::Question question;
        question.title = tr("Delete");
        question.text = tr("Are you sure you want to delete %1").arg(name);
        question.buttons = VPromptService::Yes | VPromptService::No;
        question.defaultButton = VPromptService::No;
        if (VPromptService::current().ask(question, this) != VPromptService::Yes)
            return;
    }
    if (current->readOnly) {
        VPromptService::warning(tr("Cannot delete read only material template."), this, tr("Delete"));
        return;
    }
    // The rows are not touched here: a deletion the store refuses emits nothing and leaves the
    // list as it was.
    if (templates->deleteTemplate(name))
        emit updateList();
}
