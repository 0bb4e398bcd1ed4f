/*
 * Connects the header to Qt's docking. Floating changes flow to the header, and its requests come
 * back as floating, closing or the forceDocking() signal. Non-spontaneous show and hide events
 * become opened() and closed().
 */
#include "VDockWidget.h"

#include "VDockWidgetHeader.h"

#include <QHideEvent>
#include <QShowEvent>

VDockWidget::VDockWidget(const QString& title, QWidget* parent) : QDockWidget(title, parent)
{
    m_header = new VDockWidgetHeader(this);
    // The custom header replaces Qt's title bar and its buttons, so floating and closing have to
    // be connected by hand below.
    setTitleBarWidget(m_header);
    m_contents = new QWidget(this);
    setWidget(m_contents);
    setHeaderTitle(title);

    connect(this, &QDockWidget::topLevelChanged, m_header, &VDockWidgetHeader::setFloating);
    connect(m_header, &VDockWidgetHeader::floatClicked, this, [this] { setFloating(true); });
    connect(m_header, &VDockWidgetHeader::dockRequested, this, &VDockWidget::forceDocking);
    connect(m_header, &VDockWidgetHeader::closeClicked, this, &QDockWidget::close);
}

void VDockWidget::setGroupName(const QString& name)
{
    m_groupName = name;
    m_header->setGroupName(name);
}

void VDockWidget::setHeaderTitle(const QString& title)
{
    m_headerTitle = title;
    m_header->setTitle(title);
}

void VDockWidget::showEvent(QShowEvent* event)
{
    QDockWidget::showEvent(event);
    // Minimising or restoring a floating window gives spontaneous events, which do not mean the
    // dock was opened or closed.
    if (!event->spontaneous())
        emit opened();
}

void VDockWidget::hideEvent(QHideEvent* event)
{
    QDockWidget::hideEvent(event);
    if (!event->spontaneous())
        emit closed();
}
