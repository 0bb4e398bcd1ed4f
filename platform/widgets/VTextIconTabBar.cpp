/*
 * Sizes and paints the tabs in one of four icon and text layouts, leaving only the tab shape to
 * the style. The current layout number drives both the size hints and the painting, so the two
 * switches must use the same paddings and gap. Mouse moves record the hovered tab, which the
 * painting turns into an icon mode. A menu pick takes the announcing setter, which wraps the
 * silent one.
 */
#include "VTextIconTabBar.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>

#include <algorithm>

namespace
{
constexpr int paddingX = 12;
constexpr int paddingY = 6;
constexpr int gap = 4;
} // namespace

VTextIconTabBar::VTextIconTabBar(QWidget* parent) : QTabBar(parent)
{
    // Without tracking, move events come only while a button is held and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setIconSize(QSize(16, 16));
}

void VTextIconTabBar::setTabHeaderStyle(int style)
{
    // A number out of range is pulled to the nearest style: 7 becomes 3 and -1 becomes 0.
    m_style = std::clamp(style, int(IconOnly), int(IconAboveText));
    // Tab sizes depend on the style; re-setting the icon size makes the bar re-layout.
    setIconSize(iconSize());
    updateGeometry();
    update();
}

void VTextIconTabBar::chooseTabHeaderStyle(int style)
{
    // The comparison follows the clamping, so a pick that ends at the same style emits nothing.
    const int before = m_style;
    setTabHeaderStyle(style);
    if (m_style != before)
        emit tabHeaderStyleUpdated(m_style);
}

QSize VTextIconTabBar::tabSizeHint(int index) const
{
    const QSize icon = iconSize();
    const int textWidth = fontMetrics().horizontalAdvance(tabText(index));
    const int textHeight = fontMetrics().height();
    switch (m_style) {
    case IconOnly:
        return QSize(icon.width() + 2 * paddingX, icon.height() + 2 * paddingY);
    case TextOnly:
        return QSize(textWidth + 2 * paddingX, textHeight + 2 * paddingY);
    case IconBesideText:
        // A 16 pixel icon beside a 40 pixel text gives 16 + 4 + 40 + 24 = 84 pixels.
        return QSize(icon.width() + gap + textWidth + 2 * paddingX,
                     std::max(icon.height(), textHeight) + 2 * paddingY);
    default:
        return QSize(std::max(icon.width(), textWidth) + 2 * paddingX,
                     icon.height() + gap + textHeight + 2 * paddingY);
    }
}

QSize VTextIconTabBar::minimumTabSizeHint(int index) const
{
    // With the minimum equal to the full size, a crowded bar does not squeeze tabs below what the
    // painting needs.
    return tabSizeHint(index);
}

QIcon::Mode VTextIconTabBar::iconMode(int index) const
{
    // The order matters: disabled wins over current, and current wins over hovered.
    if (!isTabEnabled(index))
        return QIcon::Disabled;
    if (index == currentIndex())
        return QIcon::Selected;
    return index == m_hovered ? QIcon::Active : QIcon::Normal;
}

void VTextIconTabBar::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab opt;
        initStyleOption(&opt, i);
        // Text and icon are set aside and cleared from the option, so the style is left with the
        // bare shape.
        const QString text = opt.text;
        const QIcon icon = opt.icon;
        opt.text.clear();
        opt.icon = QIcon();
        p.drawControl(QStyle::CE_TabBarTabShape, opt);

        // Only half the side padding is cut off, which leaves the contents 12 pixels of slack.
        const QRect r = opt.rect.adjusted(paddingX / 2, paddingY, -paddingX / 2, -paddingY);
        const QPixmap pixmap = icon.pixmap(iconSize(), devicePixelRatio(), iconMode(i));
        const int textFlags = Qt::TextShowMnemonic | Qt::AlignVCenter;
        p.setPen(palette().color(isTabEnabled(i) ? QPalette::WindowText : QPalette::PlaceholderText));
        switch (m_style) {
        case IconOnly:
            p.drawPixmap(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, iconSize(), r), pixmap);
            break;
        case TextOnly:
            p.drawText(r, textFlags | Qt::AlignHCenter, text);
            break;
        case IconBesideText: {
            const int textWidth = fontMetrics().horizontalAdvance(text);
            const int total = iconSize().width() + gap + textWidth;
            // Icon, gap and text are centred as one block: 60 pixels within 72 start 6 pixels in.
            const int x = r.left() + (r.width() - total) / 2;
            p.drawPixmap(QPoint(x, r.top() + (r.height() - iconSize().height()) / 2), pixmap);
            p.drawText(QRect(x + iconSize().width() + gap, r.top(), textWidth + 1, r.height()), textFlags,
                       text);
            break;
        }
        default: {
            const QRect iconRect(r.left() + (r.width() - iconSize().width()) / 2, r.top(), iconSize().width(),
                                 iconSize().height());
            p.drawPixmap(iconRect, pixmap);
            // QRect::bottom() is the last row inside: an icon 16 high at 6 ends at 21, so the text
            // starts at 25.
            p.drawText(
                QRect(r.left(), iconRect.bottom() + gap, r.width(), r.bottom() - iconRect.bottom() - gap),
                textFlags | Qt::AlignHCenter, text);
            break;
        }
        }
    }
}

void VTextIconTabBar::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    auto* group = new QActionGroup(&menu);
    const QString names[] = {tr("Icons Only"), tr("Text Only"), tr("Icons Beside Text"),
                             tr("Icons Above Text")};
    // The style number indexes the names, so their order must match the enum.
    for (int style = IconOnly; style <= IconAboveText; ++style) {
        QAction* action = menu.addAction(names[style]);
        action->setCheckable(true);
        action->setChecked(style == m_style);
        action->setData(style);
        group->addAction(action);
    }
    // A dismissed menu returns null and leaves the style alone.
    if (QAction* chosen = menu.exec(event->globalPos()))
        chooseTabHeaderStyle(chosen->data().toInt());
}

void VTextIconTabBar::mouseMoveEvent(QMouseEvent* event)
{
    const int hovered = tabAt(event->position().toPoint());
    // Repaints only when the tab under the mouse changes; tabAt() gives -1 outside the tabs.
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
    QTabBar::mouseMoveEvent(event);
}

void VTextIconTabBar::leaveEvent(QEvent* event)
{
    m_hovered = -1;
    update();
    QTabBar::leaveEvent(event);
}
