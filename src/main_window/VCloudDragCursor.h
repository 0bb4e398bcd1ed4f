// The cursor of a cloud-sharing link dragged onto the window: the plug-in's reports on the
// object it fetches for the link (posted to the window as events 3000 to 3004) show
// "Downloading!", the progress as a pie, then the object's thumbnail, and keep the drop
// handler's cloud state.
#pragma once
#include <QObject>

class QEvent;
class QPixmap;
class QWidget;
class VContext;
class VMainWindowDrops;

class VCloudDragCursor : public QObject
{
  public:
    // The plug-in's announcements of new objects go to the window.
    VCloudDragCursor(VContext* context, VMainWindowDrops& drops, QWidget* window);

    // One of the plug-in's reports; false for a progress report without a current object and
    // for events that are not reports.
    bool handle(QEvent* event);
    // The fetched object's thumbnail, 128 pixels wide, once it is there.
    void showThumbnail();

  private:
    void setCursor(const QPixmap& pixmap);
    QPixmap downloadingCursor() const;
    QPixmap progressCursor(int percent) const;

    VMainWindowDrops& drops;
    QWidget* window;
};
