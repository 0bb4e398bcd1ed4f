/*
 * Converts between seconds and the clock time Qt's field edits, counting from midnight: 61.25 s
 * becomes 61250 ms and shows as "01.01.250". Qt's change signal is relayed as timeChanged(VTime),
 * and a silent change cuts that relay for its duration.
 */
#include "VTimeEdit.h"

#include <cmath>

VTimeEdit::VTimeEdit(VTime time, QWidget* parent) : QTimeEdit(parent)
{
    setDisplayFormat(QStringLiteral("mm.ss.zzz"));
    setSeconds(time, false);
    setCurrentSection(QDateTimeEdit::SecondSection);
    setMaximumWidth(120);
    connectTime();
}

int VTimeEdit::millisecondsOf(VTime time)
{
    // std::round rounds halves away from zero; the product is taken in double so
    // 61.2345 s keeps its half millisecond.
    return static_cast<int>(std::round(static_cast<double>(time.seconds()) * 1000.0));
}

void VTimeEdit::setSeconds(VTime time, bool notify)
{
    // Only the relay is cut: Qt's own timeChanged(QTime) still reaches other listeners.
    if (!notify)
        disconnectTime();
    setTime(QTime(0, 0).addMSecs(millisecondsOf(time)));
    if (!notify)
        connectTime();
}

VTime VTimeEdit::seconds() const
{
    return VTime(static_cast<float>(QTime(0, 0).msecsTo(time()) * 0.001));
}

void VTimeEdit::onTimeChanged(const QTime& time)
{
    emit timeChanged(VTime(static_cast<float>(QTime(0, 0).msecsTo(time) * 0.001)));
}

void VTimeEdit::connectTime()
{
    // The constructor connects twice, through setSeconds and directly; the unique connection keeps
    // one signal per change.
    connect(this, &QTimeEdit::timeChanged, this, &VTimeEdit::onTimeChanged, Qt::UniqueConnection);
}

void VTimeEdit::disconnectTime()
{
    disconnect(this, &QTimeEdit::timeChanged, this, &VTimeEdit::onTimeChanged);
}
