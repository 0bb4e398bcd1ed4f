// The items of the chosen favourite group on the Favorites tab. Each row keeps its kind under
// Qt::UserRole and its library item under Qt::UserRole + 1; one row at a time is dragged, in
// the format the library pages use for that kind.
#pragma once
#include <QListWidget>

#include <functional>

class QDrag;
class QMimeData;

Q_MOC_INCLUDE(<QListWidgetItem>)
class VFavoritesListWidget : public QListWidget
{
    Q_OBJECT

  public:
    // The kinds, as the group tree numbers them.
    enum Kind { Material = 1, Color = 2, Texture = 3, Environment = 4, Backplate = 5 };

    explicit VFavoritesListWidget(QWidget* parent = nullptr);
    ~VFavoritesListWidget() override;

    static int kindOf(const QListWidgetItem* row);
    static void* itemOf(const QListWidgetItem* row);
    // The drag data of one row, or null when the row holds no item.
    static QMimeData* dragData(const QListWidgetItem* row);

    // Runs a started drag; tests install their own to look at it instead.
    using DragRunner = std::function<void(QDrag*)>;
    static void setDragRunner(DragRunner runner);

  signals:
    // "Remove" was chosen for these rows.
    void deleteItems(const QList<QListWidgetItem*>& rows);

  protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    QAbstractItemDelegate* delegate;
};
