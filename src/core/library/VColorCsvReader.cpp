/*
 * Turns CSV text into named colours in separate steps that a caller can combine. Lines are read
 * and normalised first, the first line can then be used to guess the separator and the format, and
 * parsing applies the chosen pair to every line. All methods are static and share no state, so the
 * separator and format must be passed along by the caller.
 */
#include "VColorCsvReader.h"

#include <QColor>
#include <QIODevice>
#include <QLocale>

#include <cmath>
#include <optional>

QChar VColorCsvReader::separatorChar(int separator)
{
    switch (separator) {
    case Semicolon:
        return QLatin1Char(';');
    case Tab:
        return QLatin1Char('\t');
    default:
        return QLatin1Char(',');
    }
}

QString VColorCsvReader::normalizeLine(const QString& line)
{
    // Trimming also drops the line ending and any tabs at either end.
    const QString trimmed = line.trimmed();
    QString out;
    out.reserve(trimmed.size());
    bool inSpaceRun = false;
    for (const QChar c : trimmed) {
        // Inner tabs are kept as they are because they may be the separator.
        if (c != QLatin1Char('\t') && c.isSpace()) {
            if (!inSpaceRun)
                out += QLatin1Char(' ');
            inSpaceRun = true;
            continue;
        }
        inSpaceRun = false;
        out += c;
    }
    return out;
}

QStringList VColorCsvReader::readLines(QIODevice& device, int maxLines)
{
    QStringList lines;
    int read = 0;
    while ((maxLines < 0 || read < maxLines) && !device.atEnd()) {
        const QByteArray raw = device.readLine();
        if (raw.isEmpty() && device.atEnd())
            break;
        // Counted before the empty check, so with maxLines 3 and one blank line among the first
        // three, two lines come back.
        ++read;
        const QString line = normalizeLine(QString::fromLatin1(raw));
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

int VColorCsvReader::fieldCount(const QString& line, int separator)
{
    return line.split(separatorChar(separator), Qt::KeepEmptyParts).size();
}

VColorCsvReader::Separator VColorCsvReader::guessSeparator(const QString& firstLine)
{
    const int nC = fieldCount(firstLine, Comma);
    const int nS = fieldCount(firstLine, Semicolon);
    const int nT = fieldCount(firstLine, Tab);
    // A tie falls through to Comma. "Red;255;0;0" splits into 4 fields by semicolon but 1 by comma
    // or tab, so Semicolon wins.
    if (nS > nC && nS > nT)
        return Semicolon;
    if (nT > nC && nT > nS)
        return Tab;
    return Comma;
}

// The count includes the name, so 4 fields mean a name and three RGB values. Counts of 1 and 3
// also give Rgb.
VColorCsvReader::Format VColorCsvReader::guessFormat(int fieldCount)
{
    if (fieldCount == 2)
        return Hex;
    if (fieldCount >= 5)
        return Cmyk;
    return Rgb;
}

int VColorCsvReader::valueCount(int format)
{
    switch (format) {
    case Hex:
        return 1;
    case Cmyk:
        return 4;
    default:
        return 3;
    }
}

namespace
{

std::optional<VImportedColor> parseHex(const QStringList& fields)
{
    // The caller has checked that a second field exists. Colour names such as "red" are accepted
    // as well as "#ff0000", and the values are stored as fractions from 0 to 1.
    const QString& text = fields.at(1);
    if (!QColor::isValidColorName(text))
        return std::nullopt;
    const QColor q = QColor::fromString(text);
    VImportedColor entry;
    entry.values = {float(q.redF()), float(q.greenF()), float(q.blueF()), 0.0f};
    entry.color = VColor(VColor::RGB(entry.values[0], entry.values[1], entry.values[2]));
    return entry;
}

// Rgb and Cmyk values run to 255 and are divided, so 51 becomes 0.2. For Hsv only the second and
// third values are divided; RgbFraction and Lab pass unchanged.
VColor colorFromNumbers(int format, const std::array<float, 4>& v)
{
    constexpr float scale = 255.0f;
    switch (format) {
    case VColorCsvReader::RgbFraction:
        return VColor(VColor::RGB(v[0], v[1], v[2]));
    case VColorCsvReader::Cmyk:
        return VColor(VColor::CMYK(v[0] / scale, v[1] / scale, v[2] / scale, v[3] / scale));
    case VColorCsvReader::Hsv:
        return VColor(VColor::HSV(v[0], v[1] / scale, v[2] / scale));
    case VColorCsvReader::Lab:
        return VColor(VColor::LAB(v[0], v[1], v[2]));
    default:
        return VColor(VColor::RGB(v[0] / scale, v[1] / scale, v[2] / scale));
    }
}

std::optional<VImportedColor> parseNumbers(const QStringList& fields, int format, int count)
{
    const QLocale c = QLocale::c();
    VImportedColor entry;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        // Field 0 is the name, so value i comes from field i + 1. The entry keeps the number as
        // written; only the colour is scaled.
        entry.values[i] = c.toFloat(fields.at(i + 1), &ok);
        // "nan" and "inf" parse, but no colour is made of them.
        if (!ok || !std::isfinite(entry.values[i]))
            return std::nullopt;
    }
    entry.color = colorFromNumbers(format, entry.values);
    return entry;
}

} // namespace

QList<VImportedColor> VColorCsvReader::parse(const QStringList& lines, int separator, int format)
{
    QList<VImportedColor> colors;
    const QChar sep = separatorChar(separator);
    const int count = valueCount(format);
    for (const QString& line : lines) {
        const QStringList fields = line.split(sep, Qt::KeepEmptyParts, Qt::CaseSensitive);
        // Fields beyond the needed ones are ignored. A heading such as "Name,R,G,B" passes this
        // check as Rgb but is skipped later, because "R" is not a number.
        if (fields.size() < count + 1)
            continue;
        std::optional<VImportedColor> entry =
            format == Hex ? parseHex(fields) : parseNumbers(fields, format, count);
        if (!entry)
            continue;
        entry->name = fields.at(0);
        entry->format = format;
        colors << *entry;
    }
    return colors;
}
