/*
 * Shows a startup window with a picture, a status line and a progress bar. It appears as soon as
 * it is constructed; setStatus() and setProgress() store their value and request a repaint, which
 * is drawn when events are next processed. Only close_window() can close it, and closing deletes
 * it.
 */
#include "VSplashWindow.h"

#include <QCloseEvent>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int statusHeight = 26;
constexpr int barHeight = 4;
} // namespace

VSplashWindow::VSplashWindow(const QPoint& centre, const QPixmap& picture)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), m_picture(picture)
{
    // The object must be made with new, and its pointer not used after close_window().
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing the splash must never end the program, even when no other window is up yet.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The picture's logical size; without a picture the window is 480 wide and 300 + 26 + 4 = 330
    // high.
    const QSize panel =
        m_picture.isNull() ? QSize(480, 300) : m_picture.size() / m_picture.devicePixelRatio();
    setFixedSize(panel.width(), panel.height() + statusHeight + barHeight);
    // Needs the final size, so it follows setFixedSize().
    move(centre - rect().center());
    show();
}

void VSplashWindow::setStatus(const QString& text)
{
    m_status = text;
    update();
}

void VSplashWindow::setProgress(float progress)
{
    // clamp() would let a NaN through, so a value that isn't finite counts as 0.
    m_progress = std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f;
    update();
}

void VSplashWindow::close_window()
{
    // Must be set before close(), as closeEvent() refuses any close without it, such as one from
    // the keyboard.
    m_closing = true;
    close();
}

void VSplashWindow::closeEvent(QCloseEvent* event)
{
    if (m_closing)
        event->accept();
    else
        event->ignore();
}

void VSplashWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect pictureRect(0, 0, width(), height() - statusHeight - barHeight);
    if (!m_picture.isNull()) {
        p.drawPixmap(pictureRect, m_picture);
    } else {
        QLinearGradient shade(pictureRect.topLeft(), pictureRect.bottomLeft());
        shade.setColorAt(0, QColor(58, 64, 74));
        shade.setColorAt(1, QColor(24, 26, 31));
        p.fillRect(pictureRect, shade);
        QFont title = font();
        title.setPointSize(36);
        title.setWeight(QFont::Light);
        p.setFont(title);
        p.setPen(QColor(236, 238, 242));
        p.drawText(pictureRect, Qt::AlignCenter, QStringLiteral("Vistrel"));
    }
    // QRect's bottom() is the last row inside, hence the + 1. At a height of 330 the picture takes
    // rows 0..299, the status 300..325 and the bar 326..329.
    const QRect statusRect(0, pictureRect.bottom() + 1, width(), statusHeight);
    p.fillRect(statusRect, QColor(24, 26, 31));
    p.setFont(font());
    p.setPen(QColor(190, 194, 200));
    p.drawText(statusRect.adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, m_status);
    const QRect barRect(0, statusRect.bottom() + 1, width(), barHeight);
    p.fillRect(barRect, QColor(40, 44, 50));
    // At half progress a 480 pixel bar is filled for 240.
    p.fillRect(QRect(barRect.topLeft(), QSize(int(std::lround(width() * m_progress)), barHeight)),
               QColor(76, 156, 232));
}
