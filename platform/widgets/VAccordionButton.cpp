/*
 * Keeps a section's open state and shows it as check mark and arrow. Clicks and program calls both
 * go through setOpen(), which saves a changed state before it emits widgetVisible.
 */
#include "VAccordionButton.h"

#include <QSettings>

VAccordionButton::VAccordionButton(const QString& title, const QString& key, QWidget* parent)
    : QToolButton(parent), m_key(key)
{
    setText(title);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setCheckable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // With an empty key nothing is stored; a key without a stored value starts open.
    if (!m_key.isEmpty())
        m_open = QSettings().value(m_key, true).toBool();
    showState();
    connect(this, &QToolButton::clicked, this, [this] { setOpen(!m_open); });
}

void VAccordionButton::setOpen(bool open)
{
    if (open == m_open) {
        showState(); // a click toggled the check mark already; keep it in step
        return;
    }
    m_open = open;
    if (!m_key.isEmpty())
        QSettings().setValue(m_key, m_open);
    showState();
    emit widgetVisible(m_open);
}

void VAccordionButton::showState()
{
    setChecked(m_open);
    setArrowType(m_open ? Qt::DownArrow : Qt::RightArrow);
}

void VAccordionButton::showEvent(QShowEvent* event)
{
    QToolButton::showEvent(event);
    // Later shows send nothing, as receivers have had the state by then.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    emit widgetVisible(m_open);
}
