// The search field above the scene tree and its "Filter" menu: the rows under Models are
// filtered by the typed words, and with "Select Parts" the matches are selected.
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VNode.h"
#include "VPropertiesTab.h"
#include "VScenePage.h"
#include "VSceneTreeHelpers.h"
#include "VSceneTreeWidget.h"
#include "VSceneTreeWidgetItem.h"
#include "VSearchLineEdit.h"
#include "VSelection.h"
#include "VToolBar.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <set>

namespace
{

constexpr int kSelectParts = 1;
constexpr int kPartNames = 2;
constexpr int kMaterialNames = 4;
constexpr int kSelectionDelayMs = 500;
constexpr int kDefaultFilterState = kSelectParts | kPartNames;

bool holdsEveryWord(const QString& text, const QStringList& words)
{
    return std::all_of(words.begin(), words.end(),
                       [&text](const QString& word) { return text.contains(word, Qt::CaseInsensitive); });
}

// Rows the scene itself hides (deleted, outside the active scene set) stay hidden whatever
// the search says.
bool hiddenByScene(const VNode* node)
{
    if (!node->shown)
        return true;
    for (const VNode* up = node; up; up = up->parent)
        if (up->deleted || (up->flags & kNodeExcluded))
            return true;
    return false;
}

int filterStateOf(const QAction* selectParts, const QAction* partNames, const QAction* materialNames)
{
    return (selectParts->isChecked() ? kSelectParts : 0) + (partNames->isChecked() ? kPartNames : 0) +
           (materialNames->isChecked() ? kMaterialNames : 0);
}

} // namespace

QWidget* VScenePage::makeSearchBar()
{
    selectionTimer = new QTimer(this);
    selectionTimer->setSingleShot(true);
    searchEdit = new VSearchLineEdit;
    auto* bar = new VToolBar(true);
    bar->addWidget(searchEdit);

    filterMenu = new QMenu(tr("Filter"), this);
    filterMenu->addAction(tr("Clear"), searchEdit, &QLineEdit::clear);
    filterMenu->addSeparator();
    selectPartsAction = filterMenu->addAction(tr("Select Parts"));
    partNamesAction = filterMenu->addAction(tr("Filter by Part Names"));
    materialNamesAction = filterMenu->addAction(tr("Filter by Material Names"));
    VConfigurationContext* configuration = context->configuration();
    const int state = configuration ? configuration->filterState : kDefaultFilterState;
    const std::pair<QAction*, int> bits[] = {{selectPartsAction, kSelectParts},
                                             {partNamesAction, kPartNames},
                                             {materialNamesAction, kMaterialNames}};
    for (const auto& [action, bit] : bits) {
        action->setCheckable(true);
        action->setChecked(state & bit);
        connect(action, &QAction::triggered, this, &VScenePage::filterMenuAction);
    }
    // One of the two name filters is always on.
    if (!materialNamesAction->isChecked())
        partNamesAction->setChecked(true);
    searchEdit->setMenu(filterMenu);

    connect(selectionTimer, &QTimer::timeout, this, &VScenePage::selectionTimerAction);
    connect(searchEdit, &QLineEdit::textChanged, this, &VScenePage::searchTextEdited);
    return bar;
}

void VScenePage::clearSearch()
{
    selectionTimer->stop();
    pendingSelection.clear();
    searchEdit->clear();
}

void VScenePage::filterMenuAction()
{
    if (sender() == partNamesAction)
        materialNamesAction->setChecked(!partNamesAction->isChecked());
    else if (sender() == materialNamesAction)
        partNamesAction->setChecked(!materialNamesAction->isChecked());
    // In memory: the file takes it when the configuration is next saved.
    if (VConfigurationContext* configuration = context->configuration())
        configuration->set(&VConfigurationContext::filterState,
                           filterStateOf(selectPartsAction, partNamesAction, materialNamesAction));
}

void VScenePage::searchTextEdited(const QString& text)
{
    if (!modelsItem)
        return;
    VSelection* selection = context->selection();
    sceneTree->setUpdatesEnabled(false);
    {
        // The tree follows neither its own selection nor the scene's node by node here.
        const Quiet tree(quietTree);
        if (selection)
            disconnect(selection, &VSelection::nodeSelected, this, &VScenePage::nodeSelected);
        selectionTimer->stop();
        pendingSelection.clear();
        sceneTree->clearSelection();
        // The panels go with the selection: the tree selects the matches later, quietly, and
        // no panel may stay on a node that is no longer selected.
        propertiesTab->showModelProperties();
        if (selection)
            selection->clear(true);

        const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The checked entries, which also stand for a stored state without a name filter.
        const int state = filterStateOf(selectPartsAction, partNamesAction, materialNamesAction);
        for (int i = 0; i < modelsItem->childCount(); ++i)
            searchFilterText(static_cast<VSceneTreeWidgetItem*>(modelsItem->child(i)), words, state,
                             pendingSelection);
        modelsItem->setExpanded(true);
        if (!pendingSelection.isEmpty())
            selectionTimer->start(kSelectionDelayMs);
        if (selection)
            connect(selection, &VSelection::nodeSelected, this, &VScenePage::nodeSelected);
    }
    sceneTree->setUpdatesEnabled(true);
}

bool VScenePage::searchFilterText(VSceneTreeWidgetItem* item, const QStringList& words, int state,
                                  QList<VSceneTreeWidgetItem*>& list)
{
    if (item->node && hiddenByScene(item->node)) {
        item->setHidden(true);
        return true;
    }
    bool hidden = false;
    if (!words.isEmpty()) {
        const bool matches = (!(state & kPartNames) || holdsEveryWord(item->text(0), words)) &&
                             (!(state & kMaterialNames) || holdsEveryWord(item->text(1), words));
        if (matches) {
            if (item->parent())
                item->parent()->setExpanded(true);
            if (state & kSelectParts) {
                list << item;
                if (item->node && context->selection())
                    context->selection()->add(item->node, true);
            }
        }
        hidden = !matches;
    }
    for (int i = 0; i < item->childCount(); ++i) {
        if (searchFilterText(static_cast<VSceneTreeWidgetItem*>(item->child(i)), words, state, list))
            continue;
        hidden = false;
        // Every ancestor of a match opens, not only its parent.
        if (!words.isEmpty())
            item->setExpanded(true);
    }
    item->setHidden(hidden);
    return hidden;
}

void VScenePage::selectionTimerAction()
{
    if (pendingSelection.isEmpty())
        return;
    selectionTimer->stop();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    sceneTree->setUpdatesEnabled(false);
    {
        // Only rows still in the tree: a drop may have let one go since the search.
        std::set<QTreeWidgetItem*> rows;
        collect_tree_items(modelsItem, rows);
        // The scene selection already holds the matched nodes.
        const Quiet tree(quietTree);
        for (VSceneTreeWidgetItem* item : pendingSelection)
            if (rows.count(item))
                item->setSelected(true);
    }
    sceneTree->setUpdatesEnabled(true);
    sceneTree->viewport()->update();
    QApplication::restoreOverrideCursor();
}
