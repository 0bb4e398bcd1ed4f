// Readable failure output for Qt values in these tests.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

// Overloads GoogleTest finds by argument-dependent lookup, as they share the global namespace with
// Qt's types. A list of a and b prints as { "a" "b" }.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '{';
    for (const QString& text : list)
        *out << ' ' << '"' << text.toStdString() << '"';
    *out << " }";
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toStdString() << '"';
}
