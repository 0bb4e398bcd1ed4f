/*
 * Lays out two labels and two buttons and turns clicks into signals; it does not float, dock or
 * close anything itself. m_floating decides what the float button asks for and whether a
 * double-click counts. The owner must therefore report each floating change through setFloating(),
 * or the button would send the wrong request.
 */
#include "VDockWidgetHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>

VDockWidgetHeader::VDockWidgetHeader(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 2, 2);
    row->setSpacing(6);
    m_group = new QLabel(this);
    QFont bold = m_group->font();
    bold.setBold(true);
    m_group->setFont(bold);
    m_title = new QLabel(this);
    m_float = new QToolButton(this);
    m_float->setAutoRaise(true);
    m_float->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_close->setToolTip(tr("Close"));
    row->addWidget(m_group);
    // The stretch gives the title the spare width and keeps the buttons at the end of the row.
    row->addWidget(m_title, 1);
    row->addWidget(m_float);
    row->addWidget(m_close);
    setFloating(false);

    // The state is read at click time, so one connection serves both docking and floating.
    connect(m_float, &QToolButton::clicked, this, [this] {
        if (m_floating)
            emit dockRequested();
        else
            emit floatClicked();
    });
    connect(m_close, &QToolButton::clicked, this, &VDockWidgetHeader::closeClicked);
}

void VDockWidgetHeader::setGroupName(const QString& name)
{
    m_group->setText(name);
    // A hidden label takes no room or spacing in the row, so the title moves up to the edge.
    m_group->setVisible(!name.isEmpty());
}

void VDockWidgetHeader::setTitle(const QString& title)
{
    m_title->setText(title);
}

void VDockWidgetHeader::setFloating(bool floating)
{
    m_floating = floating;
    m_float->setToolTip(floating ? tr("Dock") : tr("Float"));
}

void VDockWidgetHeader::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Accepted here so QDockWidget does not also toggle floating on its own: where the
    // dock goes back to is the main window's decision.
    event->accept();
    if (m_floating && event->button() == Qt::LeftButton)
        emit dockRequested();
}
