/*
 * Turns the bytes of a directory listing into entries, one text line at a time. Each line is tried
 * as a Unix line first and as a DOS line second. A reader writes to the entry only after its
 * pattern has matched, so a failed first try hands the second an untouched entry.
 */
#include "VFtpListing.h"

#include <QRegularExpression>

namespace
{

// "drwxr-xr-x 2 owner group 4096 Dec 14 13:00 name"; some servers leave out the group.
bool readUnixLine(const QString& line, VFtpEntry& entry)
{
    static const QRegularExpression unix(QStringLiteral(
        R"(^([-dlcbps])\S{9}\S?\s+\d+\s+\S+\s+(?:\S+\s+)?(\d+)\s+\w{3}\s+\d{1,2}\s+(?:\d{1,2}:\d{2}|\d{4})\s(.+)$)"));
    const QRegularExpressionMatch match = unix.match(line);
    if (!match.hasMatch())
        return false;
    const QChar kind = match.captured(1).at(0);
    QString name = match.captured(3).trimmed();
    if (kind == QLatin1Char('l')) {
        // A link line names its target too: "latest -> /srv/v2" is kept as "latest".
        const qsizetype arrow = name.indexOf(QLatin1String(" -> "));
        if (arrow >= 0)
            name.truncate(arrow);
    }
    entry.name = name;
    // Links, devices and pipes match the pattern as well but leave both flags false, so they count
    // neither as folder nor as file.
    entry.isDir = kind == QLatin1Char('d');
    entry.isFile = kind == QLatin1Char('-');
    entry.size = match.captured(2).toLongLong();
    return true;
}

// "12-14-26  01:00PM       <DIR>          name" or "... 1234 name".
bool readDosLine(const QString& line, VFtpEntry& entry)
{
    static const QRegularExpression dos(
        QStringLiteral(R"(^\d{2}-\d{2}-\d{2,4}\s+\d{1,2}:\d{2}\s*[AaPp][Mm]\s+(<DIR>|\d+)\s+(.+)$)"));
    const QRegularExpressionMatch match = dos.match(line);
    if (!match.hasMatch())
        return false;
    entry.name = match.captured(2).trimmed();
    entry.isDir = match.captured(1) == QLatin1String("<DIR>");
    entry.isFile = !entry.isDir;
    entry.size = entry.isDir ? 0 : match.captured(1).toLongLong();
    return true;
}

} // namespace

QList<VFtpEntry> parseFtpListing(const QByteArray& listing)
{
    QList<VFtpEntry> entries;
    const QList<QByteArray> lines = listing.split('\n');
    for (const QByteArray& raw : lines) {
        // Trimming also drops the carriage return that splitting at the line feed leaves behind.
        const QString line = QString::fromUtf8(raw).trimmed();
        VFtpEntry entry;
        if (line.isEmpty() || !(readUnixLine(line, entry) || readDosLine(line, entry)))
            continue;
        if (!entry.name.isEmpty())
            entries.append(entry);
    }
    return entries;
}
