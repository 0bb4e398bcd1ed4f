/*
 * Keeps the scene tree in step with the scene selection, the timeline and the properties panels,
 * and writes check marks and expansion back to the nodes. A change made in one of these places is
 * passed on to the others, and scoped Quiet guards on the quiet counters keep the echo from being
 * handled as a new change. When the scene is updated the tree is rebuilt at once if the page is
 * visible, or else the next time it is shown. Rows hold pointers to scene nodes, so they are
 * rebuilt rather than kept across scenes.
 */
#include "VScenePage.h"

#include "VCameraContext.h"
#include "VContext.h"
#include "VCreateSceneSetDialog.h"
#include "VNode.h"
#include "VPatternToolDialog.h"
#include "VProjectMaterialModel.h"
#include "VPromptService.h"
#include "VPropertiesTab.h"
#include "VRealtimeContext.h"
#include "VSceneTreeHelpers.h"
#include "VSceneTreeWidget.h"
#include "VSceneTreeWidgetItem.h"
#include "VSelection.h"
#include "VTimelineContext.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMenu>
#include <QScrollArea>
#include <QShortcut>
#include <QSettings>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

namespace
{

// Written by the destructor and read by the constructor; with another key, geometry stored earlier
// is no longer found.
const char* const kScenePageSplitterKey = "VScenePage.splitter";

// The node types that are handed to the scene selection. Animations go to the timeline instead,
// and a camera row reaches neither of them.
bool selectsInScene(const VNode* node)
{
    return node->type == NodeGroup || node->type == NodeObject || node->type == NodeInstance;
}

} // namespace

VScenePage::VScenePage(VContext* owner, VProjectMaterialModel* materials, QWidget* parent)
    : QWidget(parent), context(owner), sceneTree(new VSceneTreeWidget(owner)),
      propertiesTab(new VPropertiesTab(owner, materials)), splitter(new QSplitter(Qt::Vertical))
{
    auto* treeArea = new QWidget;
    auto* treeLayout = new QVBoxLayout(treeArea);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->addSpacing(5);
    treeLayout->addWidget(makeSearchBar(), 0, Qt::AlignTop);
    treeLayout->addWidget(sceneTree);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(treeArea);
    splitter->addWidget(scroll);
    splitter->addWidget(propertiesTab);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // itemChanged also fires when code sets a row's text, icon, flags or check mark. Code that
    // does so raises quietRows, so that changed() runs for the user's clicks.
    connect(sceneTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (quietRows == 0)
            changed(item, column);
    });
    connect(sceneTree, &VSceneTreeWidget::popupMenu, this, &VScenePage::popupMenu);
    // Raised wherever the tree follows a selection made elsewhere, which must not be sent back to
    // its source.
    connect(sceneTree, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (quietTree == 0)
            itemSelectionChanged();
    });
    connect(sceneTree, &QTreeWidget::itemCollapsed, this, &VScenePage::collapseItem);
    connect(sceneTree, &QTreeWidget::itemExpanded, this, &VScenePage::expandItem);
    connect(sceneTree, &VSceneTreeWidget::itemDoubleClick, this, &VScenePage::itemDoubleClick);
    connect(sceneTree, &VSceneTreeWidget::dragMaterialMove, this, &VScenePage::dragMaterialMove);
    connect(sceneTree, &VSceneTreeWidget::dropMaterial, this, &VScenePage::dropMaterial);
    connect(sceneTree, &VSceneTreeWidget::dragColorMove, this, &VScenePage::dragColorMove);
    connect(sceneTree, &VSceneTreeWidget::dropColor, this, &VScenePage::dropColor);
    auto* deleteKey = new QShortcut(QKeySequence::Delete, this, this, &VScenePage::deleteAction);
    // Limits the key to when the focus is on this page or a widget inside it, so Delete pressed
    // elsewhere in the window does not remove scene nodes.
    deleteKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(propertiesTab, &VPropertiesTab::sceneSetNameUpdated, this, &VScenePage::sceneSetNameUpdated);
    connect(propertiesTab, &VPropertiesTab::showTimeline, this, &VScenePage::showTimeline);
    connect(context, &VContext::sceneUpdated, this, &VScenePage::sceneUpdated);
    // Parts selected by their material replace whatever rows the tree held selected.
    if (materials)
        connect(materials, &VProjectMaterialModel::clearSceneTreeSelection, sceneTree->selectionModel(),
                &QItemSelectionModel::clearSelection);
    if (VCameraContext* camera = context->camera()) {
        connect(camera, &VCameraContext::cameraListUpdated, this, &VScenePage::cameraListUpdated);
        connect(camera, &VCameraContext::cameraKeepEnvironment, this, &VScenePage::cameraListUpdated);
    }
    if (VUndo* undo = context->undo())
        connect(undo, &VUndo::undo_delete_scene_set, this, &VScenePage::undoSceneSetDelete);
    if (VSelection* selection = context->selection()) {
        connect(selection, &VSelection::nodeSelected, this, &VScenePage::nodeSelected);
        connect(selection, &VSelection::nodesClear, this, &VScenePage::nodesClear);
    }
    if (VTimelineContext* timeline = context->timeline()) {
        // itemSelectionChanged sets the timeline's selection itself; without this test the
        // timeline's signal would clear and reselect the tree in the middle of that.
        connect(timeline, &VTimelineContext::timelineSelectionChanged, this, [this] {
            if (quietTimeline == 0)
                timelineSelectionChanged();
        });
        // Animations deleted on the timeline go from the scene, with undo.
        connect(timeline, &VTimelineContext::timelineDeleted, this, &VScenePage::timelineDeleted);
    }
    if (VRealtimeContext* realtime = context->realtime()) {
        connect(realtime, &VRealtimeContext::showInSceneTree, this, &VScenePage::selectObject);
        connect(realtime, &VRealtimeContext::showSelectionInSceneTree, this,
                &VScenePage::showSelectionInTree);
    }

    splitter->restoreGeometry(QSettings().value(QLatin1String(kScenePageSplitterKey)).toByteArray());
}

VScenePage::~VScenePage()
{
    delete patternDialog;
    QSettings().setValue(QLatin1String(kScenePageSplitterKey), splitter->saveGeometry());
}

// ---------------------------------------------------------------- building the tree

void VScenePage::rebuildTree()
{
    tvkScene_manager* scene = context->sceneManager();
    clearSearch();
    {
        // Both guards last for the whole build: new rows, check marks and selected nodes would
        // otherwise run the handlers on a half-filled tree.
        const Quiet rows(quietRows);
        const Quiet selection(quietTree);
        sceneTree->hide();
        clearRows();
        // The first top node stands behind the Models row and its children become the model rows.
        // Without a scene or top nodes it is null, and the heading stays without a node.
        VNode* root = scene && !scene->top_nodes().empty() ? scene->top_nodes().front() : nullptr;
        modelsItem = new VSceneTreeWidgetItem(sceneTree, tr("Models"),
                                              QIcon(QStringLiteral(":/ui/project/models.png")), root);
        camerasItem = new VSceneTreeWidgetItem(
            sceneTree, tr("Cameras"), QIcon(QStringLiteral(":/ui/project/camera_icon_inactive.png")));
        camerasItem->setFlags(kSelectableOnly);
        sceneSetsItem = new VSceneTreeWidgetItem(
            sceneTree, tr("Scene Sets"), QIcon(QStringLiteral(":ui/project/sceneset_icon_inactive.png")));
        sceneSetsItem->setFlags(kSelectableOnly);
        addSceneSetItem(tr("Default"));

        if (root)
            for (VNode* child : root->children)
                insertModel(modelsItem, child);
        modelsItem->setExpanded(true);
        if (scene)
            for (VNode* camera : scene->camera_nodes())
                insertItem(camerasItem, camera);
        // Only the camera rows themselves get these flags; the switch event rows below them keep
        // their own.
        for (int i = 0; i < camerasItem->childCount(); ++i)
            camerasItem->child(i)->setFlags(kSelectableOnly);

        // The set leaves each name once and sorts by bytes, so "B" comes before "a". The Default
        // row was added earlier and stays ahead of them.
        std::set<QByteArray> names;
        if (scene)
            scene->scene_set_names(names);
        for (const QByteArray& name : names)
            addSceneSetItem(QString::fromUtf8(name));
        // The active set is applied again, so the scene shows what it says.
        if (scene && !names.empty()) {
            hideModelRows();
            // Kept in a local so that the pointer from constData() stays valid through the call
            // below. An empty name is passed on as null.
            const QByteArray active = scene->active_scene_set();
            scene->activate_scene_set(active.isEmpty() ? nullptr : active.constData());
            showActiveSetRows();
        }
        markActiveSceneSet();
        sceneTree->show();
        // insertItem selected the rows of nodes marked as selected. They are cleared while the
        // guard holds, and the single call below then reports the empty selection.
        sceneTree->clearSelection();
    }
    // Nothing is selected: the scene and the timeline select nothing either.
    itemSelectionChanged();
}

void VScenePage::clearRows()
{
    // Deleting rows can change the selection; with signals blocked, no handler runs while the
    // three heading pointers still name rows that are going.
    const QSignalBlocker blocker(sceneTree);
    sceneTree->clear();
    modelsItem = camerasItem = sceneSetsItem = nullptr;
}

VSceneTreeWidgetItem* VScenePage::makeNodeRow(VSceneTreeWidgetItem* parent, VNode* node)
{
    // Deleted nodes and nodes not shown get no row. Callers must expect null and hang the children
    // on the parent row instead.
    if (node->deleted || !node->shown)
        return nullptr;
    const Quiet rows(quietRows);
    return new VSceneTreeWidgetItem(parent, node);
}

// Makes the row of a node directly under the Models root and leaves everything deeper to
// insertItem. Unlike insertItem it neither carries over the node's selected mark nor adds camera
// switch rows.
void VScenePage::insertModel(VSceneTreeWidgetItem* parent, VNode* const node)
{
    if (!parent || !node)
        return;
    VSceneTreeWidgetItem* row = makeNodeRow(parent, node);
    for (VNode* child : node->children)
        insertItem(row ? row : parent, child);
    // The state is read from the node, where expandItem and collapseItem store it, so the tree
    // keeps its shape over a rebuild.
    if (row)
        row->setExpanded(node->isExpanded());
}

// Adds a node and, by recursion, all that lies below it. If group G gets no row, its object O
// lands directly under the row that would have held G, so a child is not lost with its parent.
void VScenePage::insertItem(VSceneTreeWidgetItem* parent, VNode* const node)
{
    if (!parent || !node)
        return;
    VSceneTreeWidgetItem* row = makeNodeRow(parent, node);
    if (row && node->selected) {
        // The mark came from the scene selection: nothing to hand back to it.
        const Quiet selection(quietTree);
        row->setSelected(true);
    }
    if (row && node->type == NodeCamera)
        addCameraSwitchRows(row, node);
    for (VNode* child : node->children)
        insertItem(row ? row : parent, child);
    if (row)
        row->setExpanded(node->isExpanded());
}

void VScenePage::addCameraSwitchRows(VSceneTreeWidgetItem* cameraRow, VNode* camera)
{
    tvkScene_manager* scene = context->sceneManager();
    if (!scene)
        return;
    // The scene manager reads each event's "camera1" and releases what it read.
    const Quiet rows(quietRows);
    // Events are looked up by the camera's name, not by its pointer, and each becomes a child row
    // of the camera.
    for (VNode* event : scene->camera_switch_events_for(camera->name))
        new VSceneTreeWidgetItem(cameraRow, event);
}

void VScenePage::cameraListUpdated()
{
    tvkScene_manager* scene = context->sceneManager();
    // camerasItem is null until the tree is first built; that build reads the camera list itself,
    // so nothing is lost by leaving here.
    if (!camerasItem || !scene)
        return;
    const Quiet rows(quietRows);
    for (VNode* camera : scene->camera_nodes()) {
        // A camera that already has a row is updated in place, which keeps its selection and
        // expansion. A deleted one is only hidden, so its row can come back when the mark is gone
        // at a later update.
        if (VSceneTreeWidgetItem* row = sceneTree->rowOf(camera)) {
            row->setText(0, QString::fromUtf8(camera->name));
            row->setHidden(camera->deleted != 0);
            set_item_icon_silently(row, 0, scene_node_icon(camera));
            continue;
        }
        insertItem(camerasItem, camera);
        // Looked up again because insertItem makes no row for a camera that is deleted or not
        // shown.
        if (VSceneTreeWidgetItem* row = sceneTree->rowOf(camera))
            row->setFlags(kSelectableOnly);
    }
}

// ---------------------------------------------------------------- selection in step

void VScenePage::selectAndShow(VSceneTreeWidgetItem* item)
{
    // Not guarded here: unless the caller holds quietTree, selecting the row runs
    // itemSelectionChanged, which passes the selection on to the scene, the properties and the
    // timeline.
    item->setSelected(true);
    sceneTree->scrollToItem(item);
}

void VScenePage::nodeSelected(VNode* node, bool selected)
{
    VSceneTreeWidgetItem* row = sceneTree->rowOf(node);
    // A node without a row, such as one not shown, leaves both the tree and the properties as they
    // are.
    if (!row)
        return;
    {
        // The scene selection already holds this: the tree only follows.
        const Quiet tree(quietTree);
        row->setSelected(selected);
    }
    if (selected)
        sceneTree->scrollToItem(row);
    followSceneSelection();
}

void VScenePage::nodesClear()
{
    {
        const Quiet tree(quietTree);
        sceneTree->clearSelection();
    }
    followSceneSelection();
}

void VScenePage::followSceneSelection()
{
    // A selection made elsewhere (a click in the view) is edited in the properties: they show
    // the rows selected now. The tree's own selection shows them itself once it is handed on.
    if (quietProperties == 0)
        showProperties(sceneTree->selectedSceneItems());
}

void VScenePage::showProperties(const QList<VSceneTreeWidgetItem*>& items)
{
    // The Models row wins over whatever else is selected with it, and an empty selection is
    // treated the same way.
    if (items.isEmpty() || items.contains(modelsItem)) {
        propertiesTab->showModelProperties();
        return;
    }
    if (items.size() == 1 && sceneSetsItem && items.front()->parent() == sceneSetsItem) {
        propertiesTab->setSceneSet(items.front()->text(0));
        return;
    }
    // Rows without a node, such as the Cameras heading, are left out. If nothing remains, the
    // empty list makes setNodes show the scene's information.
    QList<VNode*> shown;
    for (VSceneTreeWidgetItem* item : items)
        if (item->node)
            shown << item->node;
    propertiesTab->setNodes(shown);
}

void VScenePage::selectObject(VNode* node)
{
    // Sent even for a null node. When it brings the page into view, showEvent first rebuilds an
    // outdated tree, so the row is looked up among current rows.
    emit showPage();
    if (!node)
        return;
    clearSearch();
    sceneTree->clearSelection();
    if (VSceneTreeWidgetItem* row = sceneTree->rowOf(node))
        selectAndShow(row);
}

void VScenePage::showSelectionInTree()
{
    // Clearing the tree clears the scene selection: its nodes are taken first.
    const std::vector<VNode*> nodes =
        context->selection() ? context->selection()->nodes() : std::vector<VNode*>();
    emit showPage();
    clearSearch();
    sceneTree->clearSelection();
    // The rows are selected without a guard, so the scene selection that was just cleared is
    // filled again from the tree.
    for (VNode* node : nodes)
        if (VSceneTreeWidgetItem* row = sceneTree->rowOf(node))
            selectAndShow(row);
}

// Passes the tree's selection on: scene nodes to the scene selection, animations to the timeline,
// and all of the rows to the properties. It is also called directly after guarded changes, when
// the tree's own signal was ignored.
void VScenePage::itemSelectionChanged()
{
    const QList<VSceneTreeWidgetItem*> items = sceneTree->selectedSceneItems();
    VSelection* selection = context->selection();
    VTimelineContext* timeline = context->timeline();
    // The scene selection hears of these rows from here: the properties are shown below.
    const Quiet properties(quietProperties);
    if (items.isEmpty()) {
        showProperties(items);
        if (selection)
            selection->clear(true);
        if (timeline) {
            const Quiet quiet(quietTimeline);
            timeline->clearSelection();
        }
        return;
    }
    // A lone scene set row only changes the properties; the scene and timeline selections stay as
    // they were.
    if (items.size() == 1 && sceneSetsItem && items.front()->parent() == sceneSetsItem) {
        showProperties(items);
        return;
    }

    QList<VNode_animation*> animations;
    std::vector<VNode*> sceneNodes;
    // Sorts the rows by receiver. Selecting an object, an animation and a camera puts the object
    // in sceneNodes and the animation in animations, while the camera goes only to the properties.
    for (VSceneTreeWidgetItem* item : items) {
        if (!item->node)
            continue;
        if (VNode_animation* animation = VNode_animation::from(item->node))
            animations.push_back(animation);
        else if (selectsInScene(item->node))
            sceneNodes.push_back(item->node);
    }
    if (selection) {
        // The Models row stands for the whole scene, so it clears the scene selection even when
        // objects are selected along with it. So does a selection of animations or cameras alone.
        if (items.contains(modelsItem) || sceneNodes.empty())
            selection->clear(false);
        else
            selection->setNodes(sceneNodes);
    }
    showProperties(items);
    if (timeline) {
        const Quiet quiet(quietTimeline);
        if (animations.isEmpty())
            timeline->clearSelection();
        else
            timeline->setSelectedAnimations(animations);
    }
}

void VScenePage::timelineSelectionChanged()
{
    VTimelineContext* timeline = context->timeline();
    if (!timeline)
        return;
    const QList<VNode_animation*> animations = timeline->selectedAnimations();
    // Stays false when no animation has a row. itemSelectionChanged must not run then: it would
    // find an empty tree and clear the very timeline selection being followed.
    bool selected = false;
    {
        const Quiet tree(quietTree);
        sceneTree->clearSelection();
        propertiesTab->setNodes({});
        for (VNode* node : animations) {
            if (VSceneTreeWidgetItem* row = sceneTree->rowOf(node)) {
                row->setSelected(true);
                selected = true;
            }
        }
    }
    // Once, when every row is selected: the scene selection and the timeline see them all.
    if (selected)
        itemSelectionChanged();
    if (!animations.empty())
        if (VSceneTreeWidgetItem* first = sceneTree->rowOf(animations.front()))
            sceneTree->scrollToItem(first);
}

// ---------------------------------------------------------------- visibility

void VScenePage::setVisibility(VNode* node, bool visible)
{
    const auto apply = [visible](VNode* target) {
        if (visible)
            target->show(false, true);
        else
            target->hide(false, true);
    };
    apply(node);
    // Linked animations are hidden and shown together.
    const int group = node->type == NodeAnimation ? node->animationGroupId() : -1;
    tvkScene_manager* scene = context->sceneManager();
    if (group == -1 || !scene)
        return;
    std::vector<VNode*> linked;
    scene->collect_animations(linked, group, true);
    // The collected group can contain the node itself, which has already been handled.
    for (VNode* other : linked)
        if (other != node)
            apply(other);
}

void VScenePage::changed(QTreeWidgetItem* item, int column)
{
    auto* row = dynamic_cast<VSceneTreeWidgetItem*>(item);
    // The check mark sits in column 0, and heading rows may have no node to show or hide.
    if (column != 0 || !row || !row->node)
        return;
    VNode* node = row->node;
    VUndo* undo = context->undo();
    // Without Alt, something happens only when the mark and node->hidden disagree, so an
    // itemChanged sent for another reason, such as a new text, leaves the visibility alone.
    const bool checked = row->checkState(0) == Qt::Checked;
    // An exact comparison: Alt together with Ctrl or Shift counts as an ordinary click.
    const bool alone = QGuiApplication::keyboardModifiers() == Qt::AltModifier;
    if (alone) {
        const Quiet rows(quietRows);
        if (undo)
            undo->beginGroup();
        // Alt shows this node alone. The click may have just cleared its mark, so it is set again,
        // under the guard. All top nodes are hidden first and the node shown after that; the other
        // way round it could be hidden again. The undo group keeps these steps together.
        row->setCheckState(0, Qt::Checked);
        if (tvkScene_manager* scene = context->sceneManager())
            for (VNode* top : scene->top_nodes())
                top->hide(false, true);
        node->show(false, true);
        if (undo)
            undo->endGroup();
    } else if (!checked && !node->hidden) {
        {
            const Quiet rows(quietRows);
            if (undo)
                undo->beginGroup();
            setVisibility(node, false);
            if (undo)
                undo->endGroup();
        }
        // Hiding a node clears the whole scene selection, not just that node; showing one leaves
        // the selection as it is.
        if (VSelection* selection = context->selection())
            selection->clear(true);
    } else if (checked && node->hidden) {
        const Quiet rows(quietRows);
        if (undo)
            undo->beginGroup();
        setVisibility(node, true);
        if (undo)
            undo->endGroup();
    }
    VTimelineContext* timeline = context->timeline();
    if (node->type != NodeAnimation || !timeline)
        return;
    // A linked group's bar belongs to one of its members.
    std::vector<VNode*> members{node};
    if (tvkScene_manager* scene = context->sceneManager(); scene && node->animationGroupId() != -1)
        scene->collect_animations(members, node->animationGroupId(), true);
    for (VNode* member : members)
        timeline->updateTimeline(VNode_animation::from(member));
}

// ---------------------------------------------------------------- expansion

void VScenePage::collapseItem(QTreeWidgetItem* item)
{
    auto* row = dynamic_cast<VSceneTreeWidgetItem*>(item);
    // Headings without a node have nowhere to store the state.
    if (row && row->node)
        row->node->setExpanded(false);
}

void VScenePage::expandItem(QTreeWidgetItem* item)
{
    auto* row = dynamic_cast<VSceneTreeWidgetItem*>(item);
    if (row && row->node)
        row->node->setExpanded(true);
}

void VScenePage::collapseAll()
{
    for (VSceneTreeWidgetItem* top : {modelsItem, camerasItem, sceneSetsItem})
        collapse_item_recursive(top);
}

void VScenePage::collapse()
{
    QList<VSceneTreeWidgetItem*> items = sceneTree->selectedSceneItems();
    // With no row selected, the current row is used; with neither, the loop below has nothing to
    // do.
    if (items.isEmpty() && sceneTree->currentSceneItem())
        items << sceneTree->currentSceneItem();
    for (VSceneTreeWidgetItem* item : items)
        collapse_item_recursive(item);
}

void VScenePage::expand()
{
    QList<VSceneTreeWidgetItem*> items = sceneTree->selectedSceneItems();
    if (items.isEmpty() && sceneTree->currentSceneItem())
        items << sceneTree->currentSceneItem();
    for (VSceneTreeWidgetItem* item : items)
        expand_item_recursive(item);
}

// ---------------------------------------------------------------- opening rows and cameras

void VScenePage::itemDoubleClick(VSceneTreeWidgetItem* item)
{
    if (!item)
        return;
    VNode* node = item->node;
    tvkScene_manager* scene = context->sceneManager();
    if (node && node->displayKind() == DisplayCamera) {
        if (scene) {
            // Keeps row changes made during the camera switch from being taken for clicks on a
            // check mark.
            const Quiet rows(quietRows);
            scene->set_active_camera(node, true);
        }
        propertiesTab->setNodes({node});
    } else if (node && (node->type == NodeObject || node->type == NodeInstance) && node->materialId != -1) {
        if (VRealtimeContext* realtime = context->realtime())
            realtime->requestEditMaterial(node->materialId, node->objectId);
    } else if (node && node->type == NodeAnimation) {
        emit showTimeline();
    } else if (sceneSetsItem && item->parent() == sceneSetsItem) {
        // The set is made active first, then its properties are shown; a single click on the row
        // only does the latter.
        makeSceneSetActive(item);
        propertiesTab->setSceneSet(item->text(0));
    }
}

void VScenePage::setActiveCamera()
{
    VSceneTreeWidgetItem* item = sceneTree->currentSceneItem();
    tvkScene_manager* scene = context->sceneManager();
    if (!item || !item->node || !scene)
        return;
    const Quiet rows(quietRows);
    scene->set_active_camera(item->node, true);
}

void VScenePage::addNewCamera()
{
    tvkScene_manager* scene = context->sceneManager();
    if (!scene)
        return;
    // No node may come back from add_camera, and the active camera then stays the same.
    if (VNode* node = scene->add_camera(tr("Camera").toUtf8(), true))
        scene->set_active_camera(node, true);
}

void VScenePage::addNewViewset()
{
    tvkScene_manager* scene = context->sceneManager();
    if (!scene)
        return;
    VNode* node = scene->add_camera(tr("Viewset").toUtf8(), true);
    if (!node)
        return;
    // setViewset is not told which camera is meant, so the new one is made active before it is
    // called.
    scene->set_active_camera(node, true);
    if (VCameraContext* camera = context->camera())
        camera->setViewset(true);
}

// ---------------------------------------------------------------- refresh

void VScenePage::sceneUpdated()
{
    // A new scene ends the pattern tool; its own copies rebuild the scene while it is open.
    if (patternDialog && !patternDialog->isVisible())
        patternDialog->deleteLater();
    // A hidden page only notes that the tree is outdated, so several updates in a row cost one
    // rebuild in showEvent.
    treeDirty = true;
    if (isVisible()) {
        rebuildTree();
        treeDirty = false;
    }
    // The nodes the panels showed may be gone.
    propertiesTab->showModelProperties();
}

void VScenePage::refreshSceneInformation()
{
    const QList<VSceneTreeWidgetItem*> items = sceneTree->selectedSceneItems();
    // Refreshes only when the selection calls for the scene's information anyway; otherwise it
    // would push out the panels of the selected nodes or scene set.
    if (items.isEmpty() || (modelsItem && items.contains(modelsItem)))
        propertiesTab->showModelProperties();
}

void VScenePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A rebuild ends with nothing selected, so it is done before the selection is switched on in
    // the view.
    if (treeDirty) {
        rebuildTree();
        treeDirty = false;
    }
    // The realtime view outlines the selected objects while the page shows.
    context->setSceneSelectionShown(true);
}

void VScenePage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Undoes what showEvent switched on; the selection itself is kept.
    context->setSceneSelectionShown(false);
}
