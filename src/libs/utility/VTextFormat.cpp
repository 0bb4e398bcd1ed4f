/*
 * Turns sizes, durations, system kinds and paths into short display strings, next to two small
 * numeric helpers. The functions keep no state between calls. osDisplayName picks the system name
 * itself and leaves the version code to one lookup per family, whose codes are not
 * interchangeable; an unlisted code yields a placeholder text rather than a failure.
 */
#include "VTextFormat.h"

#include <QFileInfo>
#include <QStringList>

QString formatByteSize(qint64 bytes, int decimals)
{
    const double kb = 1024.0;
    const double mb = kb * 1024.0;
    const double gb = mb * 1024.0;
    const double value = double(bytes);
    double shown = value;
    const char* unit = "B";
    // Tested from the largest unit down, so the first match wins: 1536 misses GB and MB and
    // becomes 1.5 with KB. Negative counts match none and stay in bytes.
    if (value >= gb) {
        shown = value / gb;
        unit = "GB";
    } else if (value >= mb) {
        shown = value / mb;
        unit = "MB";
    } else if (value >= kb) {
        shown = value / kb;
        unit = "KB";
    }
    return QStringLiteral("%1 %2").arg(shown, 0, 'f', decimals).arg(QLatin1String(unit));
}

QString formatDuration(qint64 milliseconds)
{
    const qint64 second = 1000;
    const qint64 minute = 60 * second;
    const qint64 hour = 60 * minute;
    qint64 rest = milliseconds;
    // Takes whole units out of rest and leaves the remainder there, so the calls must run from
    // hour to second: 3723000 gives 1 and leaves 123000, then 2 leaving 3000, then 3.
    auto split = [&rest](qint64 unit) -> qint64 {
        if (rest <= unit)
            return 0;
        const qint64 count = rest / unit;
        rest %= unit;
        return count;
    };
    const qint64 hours = split(hour);
    const qint64 minutes = split(minute);
    const qint64 seconds = split(second);

    QStringList parts;
    if (hours > 0)
        parts << QStringLiteral("%1h").arg(hours);
    if (minutes > 0)
        parts << QStringLiteral("%1m").arg(minutes);
    if (seconds > 0)
        parts << QStringLiteral("%1s").arg(seconds);
    // Milliseconds appear only when no larger part was split off: 1500 reads "1s", 0 reads "0ms".
    if (parts.isEmpty())
        return QStringLiteral("%1ms").arg(rest);
    return parts.join(QLatin1Char(' '));
}

int currentOs(int& versionCode)
{
    // Linux has no version codes of its own in the kind table.
    versionCode = 0;
    return VOsLinux;
}

static QString windowsVersionName(int code)
{
    switch (code) {
    case 0x30:
        return QStringLiteral("XP");
    case 0x40:
        return QStringLiteral("2003");
    case 0x80:
        return QStringLiteral("Vista");
    case 0x90:
        return QStringLiteral("7");
    case 0xA0:
        return QStringLiteral("8");
    default:
        return QStringLiteral("(unknown version)");
    }
}

static QString macVersionName(int code)
{
    switch (code) {
    case 6:
        return QStringLiteral("OS X Tiger");
    case 7:
        return QStringLiteral("OS X Leopard");
    case 8:
        return QStringLiteral("OS X Snow Leopard");
    case 9:
        return QStringLiteral("OS X Lion");
    case 10:
        return QStringLiteral("OS X Mountain Lion");
    case 11:
        return QStringLiteral("OS X Mavericks");
    default:
        return QStringLiteral("(unknown version)");
    }
}

QString osDisplayName(int kind, int versionCode, int bits)
{
    QString system;
    QString version;
    switch (kind) {
    case VOsWindows:
        system = QStringLiteral("Windows");
        version = windowsVersionName(versionCode);
        break;
    case VOsMac:
        system = QStringLiteral("Mac");
        version = macVersionName(versionCode);
        break;
    case VOsLinux:
        system = QStringLiteral("Linux");
        break;
    default:
        system = QStringLiteral("Unknown OS");
        break;
    }
    // bits fills %1 first; the two-argument call then fills %2 and %3 in one pass.
    return QStringLiteral("%2 %3 %1 bit").arg(bits).arg(system, version);
}

int pointerBits()
{
    switch (sizeof(void*)) {
    case 4:
        return 32;
    case 8:
        return 64;
    default:
        return 0;
    }
}

int roundHalfUp(float value)
{
    // Added in double, because in float the largest value below 0.5 plus 0.5 would already round
    // to 1.
    return int(double(value) + 0.5);
}

QString baseFileName(const QString& path, bool withSuffix)
{
    QString normalized = path;
    // QFileInfo does not split at backslashes on every platform.
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo info(normalized);
    QString name = info.baseName();
    const QString suffix = info.completeSuffix();
    if (withSuffix && !suffix.isEmpty())
        name += QLatin1Char('.') + suffix;
    return name;
}
