#include "VMainToolButton.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTimer>

VMainToolButton::VMainToolButton(const QString& text, const QIcon& icon, QMenu* menu) : popupMenu(menu)
{
    setObjectName(QStringLiteral("MainToolBarButton"));
    setText(text);
    setIcon(icon);
    setAutoRaise(true);
}

VMainToolButton::~VMainToolButton() = default;

QPoint VMainToolButton::indicatorPosition(int iconWidth)
{
    if (iconWidth <= 16)
        return {16, 3};
    if (iconWidth <= 32)
        return {10, 4};
    return {6, 4};
}

QIcon::Mode VMainToolButton::pictureMode() const
{
    if (!isEnabled())
        return QIcon::Disabled;
    if (isChecked())
        return QIcon::Selected;
    if (!underMouse())
        return QIcon::Normal;
    return isDown() ? QIcon::Selected : QIcon::Active;
}

void VMainToolButton::showMenu()
{
    if (holdTimer)
        holdTimer->stop();
    if (!popupMenu)
        return;
    // The press has become a menu: its release must not click the button.
    pressed = false;
    setDown(false);
    popupMenu->adjustSize();
    QPoint position = mapToGlobal(QPoint(0, 0));
    position.ry() -= popupMenu->height();
    popupMenu->exec(position);
}

void VMainToolButton::holdElapsed()
{
    // The time-out says only that the press was taken a while ago: on a busy machine the
    // release may already be waiting behind it. Input that came meanwhile is taken first, so a
    // click is never taken for a hold.
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
    if (pressed)
        showMenu();
}

void VMainToolButton::mousePressEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::RightButton) {
        showMenu();
        pressed = false;
        event->accept();
        return;
    }
    if (event->buttons() == Qt::LeftButton) {
        pressed = true;
        if (popupMenu) {
            if (!holdTimer) {
                holdTimer = new QTimer(this);
                holdTimer->setSingleShot(true);
                connect(holdTimer, &QTimer::timeout, this, &VMainToolButton::holdElapsed);
            }
            holdTimer->start(kHoldMilliseconds);
        }
    }
    QToolButton::mousePressEvent(event);
}

void VMainToolButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (holdTimer)
        holdTimer->stop();
    if (pressed) {
        pressed = false;
        QToolButton::mouseReleaseEvent(event);
        return;
    }
    // The press became a menu: the release must not click the button as well.
    setDown(false);
    event->accept();
}

void VMainToolButton::enterEvent(QEnterEvent* event)
{
    QToolButton::enterEvent(event);
    update();
}

void VMainToolButton::leaveEvent(QEvent* event)
{
    QToolButton::leaveEvent(event);
    update();
}

void VMainToolButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.icon = QIcon(icon().pixmap(iconSize(), pictureMode()));
    if (isEnabled()) {
        // A pressed button keeps its picture in place.
        option.rect.translate(-style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                              -style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    }
    const QColor textColour = isEnabled() ? QColor(10, 10, 10) : QColor(150, 150, 150);
    option.palette.setColor(QPalette::ButtonText, textColour);
    option.rect.setTop(option.rect.top() + 3);
    painter.drawControl(QStyle::CE_ToolButtonLabel, option);
    if (popupMenu) {
        if (!menuIndicator)
            menuIndicator = std::make_unique<QPixmap>(QStringLiteral(":ui/toolbar/menu_indicator.png"));
        painter.drawPixmap(indicatorPosition(iconSize().width()), *menuIndicator);
    }
}
