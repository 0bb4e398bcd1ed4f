/*
 * Installs the text and icon bar as the tab bar and passes its style signal on.
 */
#include "VTextIconTabWidget.h"

#include "VTextIconTabBar.h"

VTextIconTabWidget::VTextIconTabWidget(QWidget* parent) : QTabWidget(parent), m_bar(new VTextIconTabBar(this))
{
    setTabBar(m_bar);
    setIconSize(QSize(16, 16));
    connect(m_bar, &VTextIconTabBar::tabHeaderStyleUpdated, this, &VTextIconTabWidget::tabHeaderStyleUpdated);
}
