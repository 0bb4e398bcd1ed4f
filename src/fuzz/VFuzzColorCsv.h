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
    // What the import dialog offers first, then every other choice the user can make.
    const int guessed = VColorCsvReader::guessSeparator(lines.first());
    const int format = VColorCsvReader::guessFormat(VColorCsvReader::fieldCount(lines.first(), guessed));
    if (VColorCsvReader::parse(lines, guessed, format).size() > lines.size())
        abort();
    for (int separator = VColorCsvReader::Comma; separator <= VColorCsvReader::Tab; ++separator)
        for (int other = VColorCsvReader::Rgb; other <= VColorCsvReader::Lab; ++other)
            if (VColorCsvReader::parse(lines, separator, other).size() > lines.size())
                abort(); // one colour a line at most
}

} // namespace VFuzz
