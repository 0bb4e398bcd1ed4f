// The central widget of the main window: the realtime view with its welcome panel. The
// realtime-view issue fills it; until then it shows nothing and grabs no image.
#pragma once
#include <QByteArray>
#include <QSize>
#include <QString>
#include <QWidget>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class VContext;

// Shades the widget's window colour in every colour group by the level (-3 lightest .. 3 darkest).
void set_background_shade(QWidget* widget, int level);

class VCentralWidget : public QWidget
{
    Q_OBJECT

  public:
    explicit VCentralWidget(VContext* context, QWidget* parent = nullptr);

    void closeWelcomeWidget() {}
    // The displayed realtime frame as "PNG" or "JPG" bytes; false when there is none.
    bool grabImage(QByteArray& bytes, QSize& size, const char* format);
    void setImageSize(int width, int height, bool force);

  public slots:
    void lockResolution(bool) {}

  signals:
    void dragEnter(QDragEnterEvent* event, QWidget* view);
    void dragMove(QDragMoveEvent* event, QWidget* view);
    void dragLeave(QDragLeaveEvent* event, QWidget* view);
    void drop(QDropEvent* event, QWidget* view);
    void openClicked();
    void importClicked();
    void openBIP(const QString& path);

  private:
    VContext* context;
};
