/*
 * Lists four eases and animates their preview by advancing the delegate's phase on a timer and
 * repainting the list. Highlighting an item restarts the cycle, and a new current item goes to the
 * delegate and out through easeChanged.
 */
#include "VEaseChooser.h"

#include "VEaseChooserItemDelegate.h"

#include <QAbstractItemView>

VEaseChooser::VEaseChooser(QWidget* parent)
    : QComboBox(parent), m_delegate(new VEaseChooserItemDelegate(this))
{
    addItem(QIcon(), tr("Linear"), VEase::Linear);
    addItem(QIcon(), tr("Ease In"), VEase::EaseIn);
    addItem(QIcon(), tr("Ease Out"), VEase::EaseOut);
    addItem(QIcon(), tr("Ease In/Out"), VEase::EaseInOut);
    setItemDelegate(m_delegate);

    m_timer.setInterval(25);
    connect(&m_timer, &QTimer::timeout, this, &VEaseChooser::onTimeout);
    m_timer.start();
    connect(this, &QComboBox::highlighted, this, &VEaseChooser::onChanged);
    // Connected after the items are added, so the first one becoming current emits nothing.
    connect(this, &QComboBox::currentIndexChanged, this, &VEaseChooser::onSelected);
}

void VEaseChooser::setEase(int kind)
{
    // The kind doubles as the row index, so the items must stay in enum order.
    setCurrentIndex(kind);
    m_delegate->setCurrentKind(kind);
}

void VEaseChooser::onTimeout()
{
    double phase = m_delegate->phase() + kPhaseStep;
    if (phase > kPhaseEnd)
        phase = kPhaseStart;
    m_delegate->setPhase(phase);
    view()->viewport()->update();
}

void VEaseChooser::onChanged()
{
    m_delegate->setPhase(kPhaseStart);
    onTimeout();
}

void VEaseChooser::onSelected(int index)
{
    const int kind = itemData(index, Qt::UserRole).toInt();
    m_delegate->setCurrentKind(kind);
    emit easeChanged(static_cast<VEase::Kind>(kind));
}
