/*
 * Turns numbers into text and back independently of the user's locale.
 */
#include "VNumberText.h"

#include <QLocale>

#include <cmath>

namespace VNumberText
{

QString format(double value, int decimals, bool absolute, const QString& suffix)
{
    const QLocale c = QLocale::c();
    const QString number =
        absolute ? c.toString(value, 'f', decimals) : c.toString(value, 'g', std::max(decimals, 1));
    return number + suffix;
}

QString formatInt(qlonglong value, const QString& suffix)
{
    return QString::number(value) + suffix;
}

std::optional<double> parse(const QString& text, const QString& suffix)
{
    QString t = text.trimmed();
    const QString s = suffix.trimmed();
    // The suffix is optional and case-sensitive: with " cm", both "12 cm" and "12" give 12.
    if (!s.isEmpty() && t.endsWith(s))
        t.chop(s.size());
    bool ok = false;
    const double v = QLocale::c().toDouble(t.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace VNumberText
