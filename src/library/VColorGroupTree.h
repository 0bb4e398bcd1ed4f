// The colour library's groups as a tree: top groups, their subgroups, read-only groups marked,
// shared groups below a separator row. Groups are added, renamed, removed and moved here;
// colours dragged from the colour list and colour files are dropped onto groups.
#pragma once
#include <QPixmap>
#include <QTreeWidget>

class VColorLibrary;
class VColorLibraryGroup;
class VColorLibraryItem;

Q_MOC_INCLUDE("VColorLibraryGroup.h")
Q_MOC_INCLUDE("VColorLibraryItem.h")
class VColorGroupTree : public QTreeWidget
{
    Q_OBJECT

  public:
    static constexpr int GroupRole = Qt::UserRole;
    static constexpr int SeparatorRole = Qt::UserRole + 1;
    static constexpr int IconRole = Qt::UserRole + 2;
    static constexpr const char* moveMimeType = "colortree/internal_folder_move";
    static constexpr const char* colorsMimeType = "vistrel/multivcolor";

    explicit VColorGroupTree(VColorLibrary* library, QWidget* parent = nullptr);

    void populate(bool includeReadOnly);
    void selectPath(const QString& path);
    static VColorLibraryGroup* groupOf(const QTreeWidgetItem* item);
    VColorLibraryGroup* selectedGroup() const;
    const QPixmap& readOnlyIcon() const { return m_readOnlyIcon; }
    // A drop onto an item as the drop event delivers it; source is the event's source widget
    // (null for data from another program).
    bool dropOnItem(QTreeWidgetItem* item, const QMimeData* data, QObject* source);

  signals:
    void newItem(VColorLibraryItem* item);
    void importFile(const QString& path, VColorLibraryGroup* group);
    // A group and its colours are about to be deleted.
    void groupAboutToBeRemoved(VColorLibraryGroup* group);

  public slots:
    void onNewGroup();
    void onRemoveGroup();
    void onRenameGroup();

  protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    bool dropMimeData(QTreeWidgetItem* parent, int index, const QMimeData* data,
                      Qt::DropAction action) override;
    void dropEvent(QDropEvent* event) override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    QTreeWidgetItem* makeItem(VColorLibraryGroup* group) const;
    void addChildren(QTreeWidgetItem* item, VColorLibraryGroup* group) const;
    void selectOnly(QTreeWidgetItem* item);
    QTreeWidgetItem* findItem(quint64 address) const;
    bool dropGroups(QTreeWidgetItem* target, const QByteArray& payload);
    bool dropColors(QTreeWidgetItem* target, const QByteArray& payload);
    bool dropFiles(QTreeWidgetItem* target, const QMimeData* data);

    VColorLibrary* m_library;
    QPixmap m_readOnlyIcon;
    QObject* m_dropSource = nullptr;
    QString m_lastNewGroupName;
};
