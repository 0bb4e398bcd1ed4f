/*
 * Formats a time by splitting off hours, then minutes, then seconds, each from what the larger
 * units leave.
 */
#include "VTime.h"

#include <cmath>

QString VTime::toString() const
{
    const float s = m_seconds;
    const int hours = static_cast<int>(std::trunc(s / 3600.0f));
    const float rest = s - static_cast<float>(hours) * 3600.0f;
    const int minutes = static_cast<int>(std::trunc(rest / 60.0f));
    const int secs = static_cast<int>(std::trunc(rest - static_cast<float>(minutes) * 60.0f));
    // Taken from the full value, not from rest: 3661.5 gives 500, and the text is "01:01:01:500".
    const int millis = static_cast<int>(std::trunc((s - std::trunc(s)) * 1000.0f));
    const QChar zero('0');
    return QStringLiteral("%1:%2:%3:%4")
        .arg(hours, 2, 10, zero)
        .arg(minutes, 2, 10, zero)
        .arg(secs, 2, 10, zero)
        .arg(millis, 3, 10, zero);
}
