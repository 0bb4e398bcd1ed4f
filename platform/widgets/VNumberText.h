// Number texts of the bound controls: always in the C locale, so a typed "1.5" means
// the same on every machine and matches the configuration's number texts.
#pragma once
#include <QString>

#include <optional>

namespace VNumberText
{

// `decimals` fixed digits after the point, or that many significant digits when not
// absolute (for values that span many magnitudes).
QString format(double value, int decimals, bool absolute, const QString& suffix = {});
QString formatInt(qlonglong value, const QString& suffix = {});
// The number in `text` with the suffix and surrounding blanks removed; nothing when
// the text is not a finite number.
std::optional<double> parse(const QString& text, const QString& suffix = {});

} // namespace VNumberText
