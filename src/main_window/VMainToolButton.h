// A flat picture button of the main toolbar: one picture per state, a small menu indicator
// on buttons with a page menu, and the page menu opened by holding the left button or by a
// right click (above the button, since the toolbar sits at the bottom of the window).
#pragma once
#include <QToolButton>

#include <memory>

class QMenu;
class QPixmap;
class QTimer;

class VMainToolButton : public QToolButton
{
    Q_OBJECT

  public:
    // How long the left button is held before the page menu opens.
    static constexpr int kHoldMilliseconds = 250;

    VMainToolButton(const QString& text, const QIcon& icon, QMenu* menu);
    ~VMainToolButton() override;

    QMenu* pageMenu() const { return popupMenu; }
    QTimer* holdTimerForTest() const { return holdTimer; }
    // Where the menu indicator is drawn for an icon of this width.
    static QPoint indicatorPosition(int iconWidth);
    // The picture state drawn for the button's current state.
    QIcon::Mode pictureMode() const;

  public slots:
    void showMenu();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void holdElapsed();

    std::unique_ptr<QPixmap> menuIndicator;
    QMenu* popupMenu = nullptr;
    bool pressed = false;
    QTimer* holdTimer = nullptr;
};
