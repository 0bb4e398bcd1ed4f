/*
 * Proposes one width for all tabs, taken from the widest text and icon plus padding. Both per-tab
 * hints return it, and updateMinimumWidth() keeps the bar wide enough for all tabs when tabs,
 * layout, font or style change. sizeHint() can ask for more, up to the width given to
 * setTabWidgetWidth().
 */
#include "VEqualSizeTabBar.h"

#include <QEvent>

#include <algorithm>

namespace
{
constexpr int textPadding = 24;
}

VEqualSizeTabBar::VEqualSizeTabBar(QWidget* parent) : QTabBar(parent)
{
    // Tabs share out the room the bar has beyond their minimum width.
    setExpanding(true);
    // With neither scroll buttons nor shortened texts, the tabs rely on the bar's minimum width to
    // fit.
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
}

void VEqualSizeTabBar::setTabWidgetWidth(int width, bool relayout)
{
    width = std::max(0, width);
    if (width == m_tabWidgetWidth)
        return;
    m_tabWidgetWidth = width;
    // Passing false stores the width without asking the parent layout to run again.
    if (relayout)
        updateGeometry();
}

int VEqualSizeTabBar::minimumTabWidth() const
{
    int widest = 0;
    for (int i = 0; i < count(); ++i) {
        int w = fontMetrics().horizontalAdvance(tabText(i));
        if (!tabIcon(i).isNull())
            w += iconSize().width() + 4;
        widest = std::max(widest, w);
    }
    // Texts 40 and 60 pixels wide, without icons, give 60 + 24 = 84 for each tab.
    return widest + textPadding;
}

QSize VEqualSizeTabBar::naturalSizeHint() const
{
    return QTabBar::sizeHint();
}

QSize VEqualSizeTabBar::sizeHint() const
{
    const QSize natural = naturalSizeHint();
    // A bar without tabs does not claim the tab widget's width.
    return count() > 0 ? QSize(std::max(natural.width(), m_tabWidgetWidth), natural.height()) : natural;
}

QSize VEqualSizeTabBar::tabSizeHint(int index) const
{
    return QSize(minimumTabWidth(), QTabBar::tabSizeHint(index).height());
}

QSize VEqualSizeTabBar::minimumTabSizeHint(int index) const
{
    return QSize(minimumTabWidth(), QTabBar::tabSizeHint(index).height());
}

void VEqualSizeTabBar::tabInserted(int index)
{
    QTabBar::tabInserted(index);
    updateMinimumWidth();
}

void VEqualSizeTabBar::tabRemoved(int index)
{
    QTabBar::tabRemoved(index);
    updateMinimumWidth();
}

void VEqualSizeTabBar::tabLayoutChange()
{
    QTabBar::tabLayoutChange();
    updateMinimumWidth(); // a tab text may have changed
}

void VEqualSizeTabBar::changeEvent(QEvent* event)
{
    QTabBar::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateMinimumWidth();
}

void VEqualSizeTabBar::updateMinimumWidth()
{
    // Two tabs of 84 need 168; with no tabs the minimum drops to 0.
    setMinimumWidth(count() * minimumTabWidth());
}
