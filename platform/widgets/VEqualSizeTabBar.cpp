#include "VEqualSizeTabBar.h"

#include <QEvent>

#include <algorithm>

namespace
{
constexpr int textPadding = 24;
}

VEqualSizeTabBar::VEqualSizeTabBar(QWidget* parent) : QTabBar(parent)
{
    setExpanding(false);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
}

void VEqualSizeTabBar::setTabWidgetWidth(int width)
{
    m_tabWidgetWidth = std::max(0, width);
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
    return widest + textPadding;
}

QSize VEqualSizeTabBar::tabSizeHint(int index) const
{
    const QSize base = QTabBar::tabSizeHint(index);
    const int shared = count() > 0 ? m_tabWidgetWidth / count() : 0;
    return QSize(std::max(minimumTabWidth(), shared), base.height());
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
    setMinimumWidth(count() * minimumTabWidth());
}
