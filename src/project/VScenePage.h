// The Scene page of the project window: the scene as a tree with three top items, "Models"
// (the first model root with its groups, parts, lights and animations), "Cameras" (with
// their animations and the camera-switch events that switch away from them) and "Scene
// Sets". Every node row keeps its node; the tree knows each node's row, and the rows follow the
// scene-tree model (VSceneTreeModel) for what changes elsewhere. The page's own changes of the
// node tree place their rows themselves (VSceneTreeWidget::OwnChanges).
//
// The page keeps three selections in step, the tree's, the scene's and the timeline's, turns
// clicks on the rows' boxes into hide and show operations with undo, and rebuilds the tree
// when the scene changes. A scene change while the page is hidden only marks the tree dirty;
// it is rebuilt on the next show or before the next step through the scene sets.
//
// Programmatic changes of rows (texts, icons, boxes, selection) are made with the page's
// answers to them switched off, so that only the user's own clicks reach `changed` and
// `itemSelectionChanged`.
#pragma once
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <set>

class QAction;
class QContextMenuEvent;
class QDialog;
class QDragMoveEvent;
class QDropEvent;
class QMenu;
class QSplitter;
class QTimer;
class QTreeWidgetItem;
class VContext;
class VAddToGroupDialog;
struct VCameraDeletion;
class VNode;
class VNode_animation;
class VPatternToolDialog;
class VProjectMaterialModel;
class VPropertiesTab;
class VSearchLineEdit;
class VSceneTreeWidget;
class VSceneTreeWidgetItem;

class VScenePage : public QWidget
{
    Q_OBJECT

  public:
    // The properties tab's Materials tab shows the in-project material model's materials.
    explicit VScenePage(VContext* context, VProjectMaterialModel* materials = nullptr,
                        QWidget* parent = nullptr);
    // Saves the splitter's geometry.
    ~VScenePage() override;

    void rebuildTree();
    VSceneTreeWidget* tree() const { return sceneTree; }
    // The panels of the selection, under the tree.
    VPropertiesTab* properties() const { return propertiesTab; }
    // The open pattern tool, or null.
    VPatternToolDialog* patternTool() const;
    // Null until the first build.
    VSceneTreeWidgetItem* modelsTopItem() const { return modelsItem; }
    VSceneTreeWidgetItem* camerasTopItem() const { return camerasItem; }
    VSceneTreeWidgetItem* sceneSetsTopItem() const { return sceneSetsItem; }
    bool isTreeDirty() const { return treeDirty; }
    VSearchLineEdit* searchField() const { return searchEdit; }
    QMenu* searchFilterMenu() const { return filterMenu; }
    // The deferred tree selection of a search; its timeout selects the pending rows.
    QTimer* searchSelectionTimer() const { return selectionTimer; }
    const QList<VSceneTreeWidgetItem*>& pendingSearchSelection() const { return pendingSelection; }

    // The rows of a node subtree under parent. Rows of deleted nodes and of nodes without the
    // shown mark are left out; their children go under the nearest row above.
    void insertModel(VSceneTreeWidgetItem* parent, VNode* const node);
    // As insertModel; the rows are also selected as their nodes' marks say, and a camera gets
    // the rows of the camera-switch events that switch away from it.
    void insertItem(VSceneTreeWidgetItem* parent, VNode* const node);

    // The menu a right click on these rows shows (null for the scene-set menus, which run
    // as they are built).
    std::unique_ptr<QMenu> buildMenu(const QList<VSceneTreeWidgetItem*>& items);
    // Where the last context menu was opened, in the tree's viewport.
    QPoint lastMenuPosition() const { return contextMenuPos; }

    // How the page runs its modal dialogs (exec by default); tests answer them instead.
    std::function<int(VAddToGroupDialog& dialog)> runAddToGroupDialog;
    std::function<int(QDialog& dialog)> runMaterialTypeDialog;

  public slots:
    void sceneUpdated();
    // The camera rows follow the scene manager's camera list.
    void cameraListUpdated();
    // The scene selection reaches the tree.
    void nodeSelected(VNode* node, bool selected);
    void nodesClear();
    // A node picked in the realtime view (null: the page only comes to the front).
    void selectObject(VNode* node);
    void showSelectionInTree();
    // The tree's selection goes to the scene selection and to the timeline.
    void itemSelectionChanged();
    void timelineSelectionChanged();
    // A click on a row's box: hide or show its node with undo (Alt: show that node alone).
    void changed(QTreeWidgetItem* item, int column);
    void collapseItem(QTreeWidgetItem* item);
    void expandItem(QTreeWidgetItem* item);
    void collapseAll();
    // The selected rows (or the current one) with everything below them.
    void collapse();
    void expand();
    // Opens what the row stands for: a camera becomes active, a part's material is edited,
    // an animation shows the timeline, a scene set becomes active.
    void itemDoubleClick(VSceneTreeWidgetItem* item);
    void setActiveCamera();
    void addNewCamera();
    void addNewViewset();
    // The scene's information shows again when nothing, or the Models row, is selected.
    void refreshSceneInformation();

    // Activates the set the item names ("Default": none) and marks the active one.
    void makeSceneSetActive(VSceneTreeWidgetItem* item);
    // The next or previous scene set, wrapping among the sets; "Default" is only left.
    void nextSceneSet();
    void previousSceneSet();
    // Asks for the name and camera of a new set, makes it and makes it active.
    void addSceneSet();
    // Asks for a new name; "Default" and the other sets' names (any letter case) are refused.
    void renameSceneSet(VSceneTreeWidgetItem* item);
    // Deletes the sets of the listed rows after one question; "Default" is never deleted.
    void deleteSceneSet(QList<VSceneTreeWidgetItem*>& items);
    // A deleted set came back through undo: its row goes at the end of the list.
    void undoSceneSetDelete(const char* name);
    void sceneSetNameUpdated(const QString& oldName, const QString& newName);
    // The menu of a scene-set row (make active, and for a set rename and delete) or of the
    // Scene Sets row (add).
    void sceneSetsPopupMenu(QContextMenuEvent* event);
    // Right click in the tree: the selected rows, else the clicked row (which gets selected),
    // choose one of six menus; a click on empty space with nothing selected shows none.
    void popupMenu(QContextMenuEvent* event);
    // popupMenu for a position in the tree's viewport.
    void treeContextMenu(const QPoint& position);
    // The menu of a camera row; after it closes, "Save camera" or "Exit camera edit" store the
    // view into the active camera and the lock entry toggles the camera's lock.
    void cameraPopupMenu(QContextMenuEvent* event);
    void animationPopupMenu(QContextMenuEvent* event);

    // Animations. The add slots act on the current row: one animation of their kind with a
    // default name numbered by the scene's counters; camera kinds but the VR one make their
    // camera active first.
    void add_turntable();
    void add_translation();
    void add_rotation();
    void add_fade();
    void add_vrobject();
    void add_camera_orbit();
    void add_camera_zoom();
    void add_camera_inclination();
    void add_camera_translation();
    void add_vrcamera();
    // A switch from the current camera row's camera to the camera the action's data names; the
    // event lives under the model root and shows under the camera.
    void add_camera_switch_event(QAction* action);
    // Copy, unlink and edit act on the row under the last context menu's position.
    void copyAnimation();
    // Onto the selected rows, else the row under the menu's position, in one undo step.
    void pasteAnimation(bool linked);
    void pasteAnimation();
    void pasteLinkedAnimation();
    // The animation leaves its link and gets a name of its own; a link left with one
    // animation ends too.
    void unlinkAnimation();
    void editAnimation();
    // Deletes the chosen animations after one question, in one undo step.
    void deleteAnimationAction();
    // An animation deleted in the timeline goes, with the animations linked to it, in one step.
    void timelineDeleted(VNode_animation* node);

    // The search above the tree: the rows under Models whose names (or material names) hold
    // every typed word stay visible with their ancestors; with "Select Parts" they are
    // selected, in the scene at once and in the tree when typing pauses.
    void searchTextEdited(const QString& text);
    // Filters item and its subtree; returns whether item ends hidden.
    bool searchFilterText(VSceneTreeWidgetItem* item, const QStringList& words, int state,
                          QList<VSceneTreeWidgetItem*>& list);
    void filterMenuAction();
    void selectionTimerAction();

    // Visibility: hide and show the chosen nodes (linked animations together) with undo;
    // "Show only" hides every model and shows the chosen nodes in one step.
    void hideAction();
    void unhideAction();
    void showOnlyAction();
    void showAllParts();
    // Deletes the chosen rows after asking: scene sets first, then the nodes in one undo step;
    // cameras are asked about (events, scene sets) before anything is removed.
    void deleteAction();
    void addNewGroup();
    void addToGroup();
    void clone_object_action();
    // Opens the pattern tool on the first chosen node (one tool at a time).
    void duplicateAndArrange();
    void formationDialogUpdate();
    void lookAtObjectCenter();
    void moveWidgetAction();
    void debug_object_action();

    // Materials of the chosen nodes.
    void editMaterialAction();
    void copyAction();
    void pasteAction();
    void linkMaterialAction();
    void unlinkMaterialAction();
    void changeGroupShader();
    void dragMaterialMove(QDragMoveEvent* event);
    void dropMaterial(QDropEvent* event);
    void dragColorMove(QDragMoveEvent* event);
    void dropColor(QDropEvent* event);
    void materialRenamed(int materialId, const QString& name);

  signals:
    void showPage();
    void showTimeline();
    void refreshEnvironmentAndGroundSize(float environmentSize, float groundSize);
    // The materials a type change converted (empty when none needed it).
    void refreshMaterialEdit(const std::set<int>& materialIds);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    // The flags of the rows that can be selected but not edited, dragged or checked.
    static constexpr Qt::ItemFlags kSelectableOnly = Qt::ItemIsSelectable | Qt::ItemIsEnabled;

    // Each counter stands for one connection taken down while it is above zero: the tree's
    // itemChanged to `changed`, its itemSelectionChanged to `itemSelectionChanged`, and the
    // timeline's timelineSelectionChanged to `timelineSelectionChanged`. Guards nest.
    class Quiet
    {
      public:
        Quiet(int& counter) : count(counter) { ++count; }
        ~Quiet() { --count; }
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;

      private:
        int& count;
    };

    // The properties of the selected rows (the model's with none or with Models among them).
    void showProperties(const QList<VSceneTreeWidgetItem*>& items);
    // After the scene selection reached the tree from elsewhere: the properties follow it.
    void followSceneSelection();
    // The rows go (each lets go of its node).
    void clearRows();
    VSceneTreeWidgetItem* makeNodeRow(VSceneTreeWidgetItem* parent, VNode* node);
    void addCameraSwitchRows(VSceneTreeWidgetItem* cameraRow, VNode* camera);
    void selectAndShow(VSceneTreeWidgetItem* item);
    void setVisibility(VNode* node, bool visible);
    // direction +1 next, -1 previous.
    void stepSceneSet(int direction);
    VSceneTreeWidgetItem* addSceneSetItem(const QString& name);
    void hideModelRows();
    // After a scene set was applied: the rows under Models show what the active set shows.
    void showActiveSetRows();
    // The active set's row gets the active icon, every other row the inactive one.
    void markActiveSceneSet();
    QString activeSceneSetText() const;
    // The search field in its tool bar, with the filter menu.
    QWidget* makeSearchBar();
    // Empties the search field and forgets its pending rows (before the rows go).
    void clearSearch();
    // The selected rows, else the current row.
    QList<VSceneTreeWidgetItem*> chosenItems() const;
    // Asks before deleting nodes other than cameras; false when the user said No.
    bool confirmNodeDelete(const QList<VSceneTreeWidgetItem*>& items);
    // Asks about the cameras among the rows before anything is deleted; fills the plan.
    bool confirmCameraDelete(const QList<VSceneTreeWidgetItem*>& items, VCameraDeletion& plan);
    // Inserts the row of a node made under parentRow at the node's place and expands the parent.
    VSceneTreeWidgetItem* insertNewRow(VSceneTreeWidgetItem* parentRow, VNode* node);
    // The context menus, built but not run.
    enum MenuKind { SceneSetMenu, CameraMenu, AnimationMenu, CamerasItemMenu, ModelsItemMenu, GeneralMenu };
    // The camera menu's entries without a slot, told apart from the others by identity.
    struct CameraMenuEntries {
        QAction* lock = nullptr;
        QAction* save = nullptr;
    };
    QList<VSceneTreeWidgetItem*> menuItems(const QPoint& position, bool selectClicked);
    MenuKind chooseMenu(const QList<VSceneTreeWidgetItem*>& items) const;
    bool experimentalMode() const;
    bool offersAnimationPaste(const QList<VSceneTreeWidgetItem*>& items) const;
    std::unique_ptr<QMenu> buildCamerasItemMenu();
    std::unique_ptr<QMenu> buildModelsItemMenu();
    std::unique_ptr<QMenu> buildGeneralMenu(const QList<VSceneTreeWidgetItem*>& items);
    std::unique_ptr<QMenu> buildAnimationMenu(VSceneTreeWidgetItem* item);
    std::unique_ptr<QMenu> buildCameraMenu(VSceneTreeWidgetItem* item, CameraMenuEntries& entries);
    void addAnimationEntries(QMenu& menu, const QList<VSceneTreeWidgetItem*>& items);
    void addMaterialAndVisibilityEntries(QMenu& menu, const QList<VSceneTreeWidgetItem*>& items);
    void addMoveAndDuplicateEntries(QMenu& menu, const QList<VSceneTreeWidgetItem*>& items);
    void addCameraSwitchEntries(QMenu& menu, const VNode* camera);
    // Adds an animation of the kind to the current row's node; the new node or null.
    VNode* addAnimationOfKind(const char* installer, const QString& format);
    // The row of a new animation under item, selected in item's place.
    VSceneTreeWidgetItem* addAnimationRow(VSceneTreeWidgetItem* item, VNode* node);
    // Drops the trailing number of an unlinked animation's name and numbers it anew.
    void renameUnlinkedAnimation(VNode* node);

    VContext* context;
    VSceneTreeWidget* sceneTree;
    VPropertiesTab* propertiesTab;
    QSplitter* splitter;
    VSceneTreeWidgetItem* modelsItem = nullptr;
    VSceneTreeWidgetItem* camerasItem = nullptr;
    VSceneTreeWidgetItem* sceneSetsItem = nullptr;
    bool treeDirty = true;
    VSearchLineEdit* searchEdit = nullptr;
    QMenu* filterMenu = nullptr;
    QAction* selectPartsAction = nullptr;
    QAction* partNamesAction = nullptr;
    QAction* materialNamesAction = nullptr;
    QTimer* selectionTimer = nullptr;
    QList<VSceneTreeWidgetItem*> pendingSelection;
    int quietRows = 0;
    int quietTree = 0;
    int quietTimeline = 0;
    // Above zero while the tree's own selection is handed to the scene selection.
    int quietProperties = 0;
    QPointer<VPatternToolDialog> patternDialog;
    QPoint contextMenuPos;
};
