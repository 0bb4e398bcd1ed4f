// The body of the colour CSV reader's fuzz target, shared with the tests that replay its
// corpus: the input is a CSV file as the colour import reads it, split with the separator the
// reader guesses and with every other one, in every colour format.
#pragma once
#include "VColorCsvReader.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace VFuzz
{

inline void readColorCsv(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer device(&bytes);
    if (!device.open(QIODevice::ReadOnly))
        return;
    const QStringList lines = VColorCsvReader::readLines(device);
    if (lines.isEmpty())
        return;
    const int guessed = VColorCsvReader::guessSeparator(lines.first());
    const int fields = VColorCsvReader::fieldCount(lines.first(), guessed);
    const int guessedFormat = VColorCsvReader::guessFormat(fields);
    for (int separator = VColorCsvReader::Comma; separator <= VColorCsvReader::Tab; ++separator)
        for (int format = VColorCsvReader::Rgb; format <= VColorCsvReader::Lab; ++format) {
            const QList<VImportedColor> colors = VColorCsvReader::parse(lines, separator, format);
            if (colors.size() > lines.size())
                abort();
        }
    (void)guessedFormat;
}

} // namespace VFuzz
