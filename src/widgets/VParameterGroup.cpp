/*
 * Stacks a header, holding the clickable title and any header widgets, above a body that starts
 * hidden. A click on the title runs widgetFlip(), which toggles the body and sets the title's open
 * state to match.
 */
#include "VParameterGroup.h"

#include "VFlipLabel.h"

#include <QVBoxLayout>

VParameterGroup::VParameterGroup(const QString& title, QWidget* parent)
    : QWidget(parent), m_body(new QWidget), m_header(new QWidget), m_flipLabel(new VFlipLabel(title)),
      m_headerLayout(new QVBoxLayout(m_header)), m_bodyLayout(new QVBoxLayout(m_body))
{
    m_headerLayout->setContentsMargins(0, 0, 0, 0);
    m_headerLayout->addWidget(m_flipLabel);
    m_body->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_header);
    layout->addWidget(m_body);
    connect(m_flipLabel, &VFlipLabel::clicked, this, &VParameterGroup::widgetFlip);
}

void VParameterGroup::addHeaderWidget(QWidget* widget, int stretch, Qt::Alignment alignment)
{
    m_headerLayout->addWidget(widget, stretch, alignment);
}

void VParameterGroup::addWidget(QWidget* widget, int stretch, Qt::Alignment alignment)
{
    m_bodyLayout->addWidget(widget, stretch, alignment);
}

void VParameterGroup::widgetFlip()
{
    // isHidden() reads the body's own state; isVisible() would also be false while a parent is not
    // shown, and the flip would go wrong.
    const bool show = m_body->isHidden();
    m_body->setVisible(show);
    m_flipLabel->setOpen(show);
}
