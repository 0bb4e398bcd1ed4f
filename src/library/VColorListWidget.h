// The colour page's list of colour entries: swatches with names as icons or a list, zoomed
// with Ctrl and the wheel or keys, dragged out as colour payloads, and accepting colours
// dropped from elsewhere. Edits are handed to the page through signals.
#pragma once
#include <QListWidget>

class VColor;
class VColorItemDelegate;
class VColorLibraryItem;
class VLibraryContext;

Q_MOC_INCLUDE(<QListWidgetItem>)
Q_MOC_INCLUDE("VColor.h")
Q_MOC_INCLUDE("VColorLibraryItem.h")
class VColorListWidget : public QListWidget
{
    Q_OBJECT

  public:
    static constexpr const char* colorMimeType = "vistrel/vcolor";
    static constexpr const char* colorsMimeType = "vistrel/multivcolor";
    static constexpr int minimumZoom = 32;
    static constexpr int maximumZoom = 128;

    explicit VColorListWidget(VLibraryContext* context, QWidget* parent = nullptr);
    ~VColorListWidget() override;

    static VColorLibraryItem* colorOf(const QListWidgetItem* entry);
    QMimeData* mimeData(const QList<QListWidgetItem*>& entries) const override;
    // Where the middle swatches of a drag image of n entries are drawn (integer step).
    static int dragImageStep(int entryCount);

    void setListMode();
    void setIconMode();

  signals:
    void dropColor(const VColor& color);
    void addColor();
    void renameItem(QListWidgetItem* entry);
    void editItem(QListWidgetItem* entry);
    void removeItems(const QList<QListWidgetItem*>& entries);
    void listModeUpdated(bool listMode);
    void iconSizeUpdated(int size);

  protected:
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void zoomTo(int size);
    QPixmap dragImage(const QList<QListWidgetItem*>& entries) const;

    VColorItemDelegate* m_delegate;
    VLibraryContext* m_context;
    bool m_dragEnded = false;
};
