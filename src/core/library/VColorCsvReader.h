// Reads named colours from CSV text: one colour a line, the name first, then the values,
// separated by commas, semicolons or tabs. Lines are Latin-1; numbers use the C locale.
#pragma once
#include "VImportedColor.h"

#include <QList>
#include <QStringList>

class QIODevice;

class VColorCsvReader
{
  public:
    enum Separator { Comma = 0, Semicolon = 1, Tab = 2 };
    enum Format { Rgb = 0, RgbFraction = 1, Hex = 2, Cmyk = 3, Hsv = 4, Lab = 5 };

    static QChar separatorChar(int separator);
    // Reads at most maxLines lines (all when negative); each is trimmed, inner runs of white
    // space other than tabs become one space, and lines left empty are dropped (they still
    // count toward maxLines).
    static QStringList readLines(QIODevice& device, int maxLines = -1);
    static QString normalizeLine(const QString& line);
    // The separator whose split of the line gives strictly the most fields, else Comma.
    static Separator guessSeparator(const QString& firstLine);
    // From the field count: 2 is HEX, 5 or more CMYK, else RGB.
    static Format guessFormat(int fieldCount);
    static int fieldCount(const QString& line, int separator);
    // Lines with too few fields or a value that does not parse (or is not finite) are skipped.
    static QList<VImportedColor> parse(const QStringList& lines, int separator, int format);
    // The number of value fields a format needs after the name.
    static int valueCount(int format);
};
