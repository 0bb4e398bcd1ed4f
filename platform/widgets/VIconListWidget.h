// A list of thumbnails (icon mode) or rows (list mode) that drags its selection: the
// bytes of dragData() go under the single-item format when one item is dragged and
// under the multi-item format when several are. Control+wheel asks the page to resize
// the icons (resize(delta)); tool tips are left to the page (showToolTip/hideToolTip);
// the copy shortcut emits copyItem.
#pragma once
#include <QBitmap>
#include <QListWidget>

class QMimeData;

class VIconListWidget : public QListWidget
{
    Q_OBJECT
  public:
    VIconListWidget(QWidget* parent, const QString& mimeType, const QString& multiMimeType);

    // The drag payload of the items; the default is one QString (the item's text) per item.
    virtual QByteArray dragData(const QList<QListWidgetItem*>& items);
    // The mime data a drag of these items carries, or null when there is nothing to drag.
    QMimeData* buildMimeData(const QList<QListWidgetItem*>& items);

    void setIconMode();
    void setListMode();
    bool isListMode() const { return viewMode() == ListMode; }
    // In icon mode the thumbnails are cut to this mask (round material balls).
    void setMaterialMask(const QBitmap& mask);
    QBitmap materialMask() const { return m_mask; }
    // F2 (or the platform's edit key) renames an editable current item in place.
    void setInPlaceRename(bool enable) { m_inPlaceRename = enable; }

    QString mimeType() const { return m_mimeType; }
    QString multiMimeType() const { return m_multiMimeType; }

    using QListWidget::resize;

  signals:
    void doubleClickItem(QListWidgetItem* item);
    void resize(int delta);
    void showToolTip(QListWidgetItem* item);
    void hideToolTip();
    void copyItem(QListWidgetItem* item);

  protected:
    // An item's new icon or text can change its size: in icon mode the items are laid out
    // again, as the view itself only resizes a changed item in its old place (where a larger
    // one would reach into its neighbours).
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QString m_mimeType;
    QString m_multiMimeType;
    QBitmap m_mask;
    bool m_inPlaceRename = false;
};
