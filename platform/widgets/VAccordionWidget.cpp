/*
 * Stacks a header button above a body and shows or hides the body as the button reports its state.
 * The open state lives in the button alone; callers' widgets and layouts go into the body, so they
 * disappear with it.
 */
#include "VAccordionWidget.h"

#include "VAccordionButton.h"

#include <QVBoxLayout>

VAccordionWidget::VAccordionWidget(const QString& title, const QString& key, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_button = new VAccordionButton(title, key, this);
    QFont bold = m_button->font();
    bold.setBold(true);
    m_button->setFont(bold);
    column->addWidget(m_button);
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(8, 4, 4, 6);
    column->addWidget(m_body);
    // Set directly, because the button first reports its state when it is shown; until then the
    // body would ignore a stored closed state.
    m_body->setVisible(m_button->isOpen());
    connect(m_button, &VAccordionButton::widgetVisible, this, &VAccordionWidget::showBody);
}

void VAccordionWidget::addWidget(QWidget* widget, int stretch, Qt::Alignment alignment)
{
    m_bodyLayout->addWidget(widget, stretch, alignment);
}

void VAccordionWidget::addLayout(QLayout* layout)
{
    m_bodyLayout->addLayout(layout);
}

void VAccordionWidget::addSpacing(int size)
{
    m_bodyLayout->addSpacing(size);
}

void VAccordionWidget::setEnableWidget(bool enable)
{
    // The header stays enabled, so the section can still be opened and closed.
    m_body->setEnabled(enable);
}

bool VAccordionWidget::isOpen() const
{
    return m_button->isOpen();
}

void VAccordionWidget::setOpen(bool open)
{
    m_button->setOpen(open);
}

void VAccordionWidget::showBody(bool open)
{
    // The body's visibility changes first: receivers resize to the new size hint.
    m_body->setVisible(open);
    emit widgetVisible(open);
}
