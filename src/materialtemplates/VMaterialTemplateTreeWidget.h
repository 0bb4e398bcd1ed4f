// The rows of the current material template: source on the left, new material on the right,
// the catch-all row "Default" last. Cells are edited in place; a material dropped on a row
// becomes its new material; rows are dragged to reorder them; parts dropped from the scene
// tree add rows. Every change goes into the store's current template and is saved at once.
#pragma once
#include <QList>
#include <QPoint>
#include <QTreeWidget>

class QContextMenuEvent;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QPaintEvent;
class VContext;
class VMaterialTemplate;
class VMaterialTemplateManager;

class VMaterialTemplateTreeWidget : public QTreeWidget
{
    Q_OBJECT

  public:
    // Item data roles of column 0.
    static constexpr int FlagRole = Qt::UserRole;
    static constexpr int CatchAllRole = Qt::UserRole + 1;

    explicit VMaterialTemplateTreeWidget(VContext* context, QWidget* parent = nullptr);

    VContext* context() const { return appContext; }
    VMaterialTemplateManager* store() const;
    VMaterialTemplate* currentTemplate() const;
    // Saves the current template with the current render API.
    void saveCurrent() const;

    // Adds a row: "*" as the catch-all row at the end, any other source before it.
    static QTreeWidgetItem* addMappingItem(QTreeWidget* tree, const QString& src, const QString& dst,
                                           int flag);
    static bool isCatchAll(const QTreeWidgetItem* item);
    // Moves rows before the row at targetIndex (nothing for a negative index); the catch-all
    // row is never moved and stays last. Emits updateItems().
    void moveItems(QList<QTreeWidgetItem*> rows, int targetIndex);
    // Adds rows for the parts of a scene-tree node drag: each number must name the row of a
    // live node; the rows below it count too. Returns the number of rows added.
    int addNodeRows(const QByteArray& payload);

  signals:
    void addItem();
    void deleteItem();
    void updateItems();
    void refreshItems();

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void dropMaterial(QDropEvent* event);
    void dropNodes(QDropEvent* event);
    void hideMarker();

    VContext* appContext;
    bool markerShown = false;
    QPoint markerPosition;
};
