// The icon list of a library page. Each row carries its library entry as user-role data; a drag
// carries the entries' drag texts. Drops are left to the page through the drag signals.
#pragma once
#include "VIconListWidget.h"

class VAbstractLibraryItem;

class VLibraryListWidget : public VIconListWidget
{
    Q_OBJECT

  public:
    VLibraryListWidget(QWidget* parent, const QString& mimeType, const QString& multiMimeType);

    // The entry a row stands for.
    static VAbstractLibraryItem* itemOf(const QListWidgetItem* row);
    // One string per row: the entry's drag text.
    QByteArray dragData(const QList<QListWidgetItem*>& rows) override;

    // Lets drops reach the page through the drag signals.
    void acceptDropsOnItems();
  signals:
    void dragEnter(QDragEnterEvent* event);
    void dragLeave(QDragLeaveEvent* event);
    void dragMove(QDragMoveEvent* event);
    void drop(QDropEvent* event);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
