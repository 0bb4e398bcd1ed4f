// The list of the scene's cameras at the top of the camera page: one row per camera, the
// active camera's row selected, a lock icon at the right end of every row (a press on it
// toggles the lock), renaming in place and a context menu. The rows carry their camera
// nodes; the page handles the signals and keeps no camera state here.
#pragma once
#include <QListWidget>
#include <QPixmap>

class QListWidgetItem;
class VContext;
class VNode;

class VCameraListWidget : public QListWidget
{
    Q_OBJECT

  public:
    // Row data beside the display text: the camera node, and whether the text carries the
    // unsaved suffix.
    static constexpr int NodeRole = Qt::UserRole;
    static constexpr int UnsavedRole = Qt::UserRole + 1;

    explicit VCameraListWidget(VContext* context, QWidget* parent = nullptr);

    // Appends the row of one camera; the active camera's row becomes the selected and current
    // row and shows the unsaved suffix when the view has unsaved changes.
    void addCameraListItem(VNode* node);
    static VNode* cameraOf(const QListWidgetItem* row);
    // " (unsaved)", translated: what the active camera's row adds to its name.
    static QString unsavedSuffix();
    // The lock and viewset marks of a camera's stored record.
    static bool storedLock(const VNode* node);
    static bool storedViewset(const VNode* node);

    VContext* applicationContext() const { return context; }
    const QPixmap& lockPixmap() const { return lock; }
    const QPixmap& lockHighlightPixmap() const { return lockHighlight; }
    const QPixmap& unlockPixmap() const { return unlock; }
    const QPixmap& unlockHighlightPixmap() const { return unlockHighlight; }

  signals:
    void toggleLock(QListWidgetItem* row);
    void deleteCamera(QListWidgetItem* row);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    VContext* context;
    QPixmap lock;
    QPixmap lockHighlight;
    QPixmap unlock;
    QPixmap unlockHighlight;
};
