// The list of the timeline: one row per bar of the timeline context, animation rows nested under
// folder rows as the bars are nested in their folders. Column 0 holds the name with a check box
// that shows or hides the animation, column 1 the bar editor, the hidden column 2 the sort key
// that orders the rows (folders first, then animations by their order number, highest first).
// The rows follow the context's signals; the selection is kept in step both ways. The tree makes
// the folder bars, keeps each animation's folder text, and moves rows by drag and drop.
#pragma once
#include <QMap>
#include <QTreeWidget>

#include <vector>

class QMimeData;
class VFolderTimeline;
class VNode;
class VNode_animation;
class VTimeline;
class VTimelineContext;
class VTimelineEditor;
class VTimelineTreeItemDelegate;

class VTimelineTree : public QTreeWidget
{
    Q_OBJECT

  public:
    static constexpr int kFirstFolderId = 100000;
    static constexpr int kFirstAnimationOrder = 100000;
    static constexpr int kRowHeight = 20;

    explicit VTimelineTree(VTimelineContext* context);
    ~VTimelineTree() override;

    // The next order number a new animation without one gets (counts for the whole process).
    static int nextAnimationOrder();

    VTimelineContext* timelineContext() const { return context; }
    QTreeWidgetItem* itemForTimeline(VTimeline* bar) const { return items.value(bar); }
    VTimeline* timelineForItem(QTreeWidgetItem* item) const;
    VFolderTimeline* folder(const QString& path) const { return folders.value(path); }
    QStringList folderPaths() const { return folders.keys(); }
    int nextFolderIdValue() const { return nextFolderId; }
    VTimelineEditor* barEditor(QTreeWidgetItem* item) const;
    bool dropLineVisible() const { return dropLineShown; }
    QPoint dropLine() const { return {dropLineX, dropLineY}; }
    bool dropsInto() const { return dropInto; }

    // What this tree's drags carry: a mark of the tree, no pointers. Drops act on the
    // context's selection as it stands, and only for drags marked by this tree.
    QMimeData* makeDragData() const;

    VTimelineEditor* createBarEditor(VTimeline* bar);
    void recreateBarEditors();
    void pushSelection();

    // Folders: paths, ids, stored texts and check states.
    VFolderTimeline* createFolder(const QString& path, VFolderTimeline* parent, int id);
    VFolderTimeline* ensureFolderPath(const QString& path);
    void applyFolderPath(VTimeline* bar, const QString& parentPath);
    void refreshFolderPaths();
    void moveSelectionToFolder(const QString& path);
    void updateFolderCheckState(const QString& path);
    void setFolderChecked(const QString& path, bool checked);
    void removeFolder(VFolderTimeline* folder);
    QString uniqueFolderName(const QString& path) const;
    // False when the user declines the cleaned name; name holds the accepted one.
    static bool checkFolderName(QWidget* parent, QString& name);
    int ensureFolderId(VFolderTimeline* folder);
    void renumberSiblings(VTimeline* dropped, QTreeWidgetItem* start, bool upwards, int base,
                          VFolderTimeline* folder, int mode);
    void updateSortKey(VTimeline* bar);

  public slots:
    void onNewTimeline(VTimeline* bar, VFolderTimeline* parent);
    void onMoveTimeline(VTimeline* bar, VFolderTimeline* parent);
    void onRemoveTimeline(VTimeline* bar, VFolderTimeline* parent);
    void onTimelineChanged(VTimeline* bar);
    void clearTimeline();
    void onTimelineSelectionChanged();
    void onItemClicked(QTreeWidgetItem* item, int column);
    void onCurrentSecChanged();
    void fpsUpdated();
    void deleteAnimations();
    void duplicateAnimations();
    void mirrorAnimations();
    void addToFolder();
    void addSubFolder();
    void renameFolder();
    void onVerticalScrollChanged(int value);
    void onEditorEditFinished();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    QTreeWidgetItem* newRow(VFolderTimeline* parent);
    void setAnimationRow(QTreeWidgetItem* row, VTimeline* bar);
    void restoreFolder(VTimeline* bar);
    void repaintAll();
    void selectWithoutEcho(VTimeline* bar);
    void showContextMenu(const QPoint& globalPosition, QTreeWidgetItem* row);
    bool selectionHoldsFolderWithItsContents() const;
    void deselectNestedRows();
    void copyAnimations(int mode);
    void copyFolder(VFolderTimeline* folder, int mode, VFolderTimeline* parent);
    void copyNodes(const std::vector<VNode*>& nodes, int mode, std::vector<VNode*>* copies);
    void setAnimationVisible(VNode_animation* node, bool visible);
    void addFolderFromInput(int mode);
    void startDrag();
    void hideDropLine();
    void dropAnimation(VTimeline* s, VTimeline* target, QTreeWidgetItem* targetRow, int& key);
    void dropFolder(VTimeline* s, VTimeline* target, QTreeWidgetItem* targetRow, int& key);
    void dropRenumber(VTimeline* s, QTreeWidgetItem* targetRow, VFolderTimeline* p, int base, int mode);
    // Drops the rows and maps of a folder bar (and of what it holds) the context removed.
    void forgetBar(VTimeline* bar);
    QString rootName() const;
    bool isOwnDrag(const QDropEvent* event) const;

    QMap<VTimeline*, QTreeWidgetItem*> items;
    QMap<QString, VFolderTimeline*> folders;
    VTimelineContext* context;
    bool dropAbove = false;
    bool dropInto = false;
    bool dropLineShown = false;
    int dropLineX = 0;
    int dropLineY = 0;
    int nextFolderId = kFirstFolderId;
    VTimelineTreeItemDelegate* delegate = nullptr;
    QByteArray dragMark;
};
