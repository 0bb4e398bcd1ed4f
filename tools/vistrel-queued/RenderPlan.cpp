/*
 * Cuts a render job into tasks: tells from its type flags whether a split is allowed, reads the
 * frame range out of the scene file's head, and divides such a range among the slots. The
 * functions share no state and can be called in any order.
 */
#include "RenderPlan.h"

#include "QueueJob.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace RenderPlan
{

namespace
{

// The render settings sit in the scene's first block; geometry follows them.
constexpr qint64 kSettingsBytes = 256 * 1024;

bool readInteger(const QByteArray& text, const char* key, int* value)
{
    // Nine digits at most, so toInt cannot overflow. A longer number does not match at all,
    // because the word boundary must follow the ninth digit.
    const QRegularExpression pattern(
        QStringLiteral("\"%1\"\\s+int\\s+(-?\\d{1,9})\\b").arg(QLatin1String(key)));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(text));
    if (!match.hasMatch())
        return false;
    *value = match.captured(1).toInt();
    return true;
}

} // namespace

bool splitsIntoRanges(const QueueJob& job)
{
    const int flags = job.typeFlags;
    return (flags & Animation) && (flags & Frames) && !(flags & Video) && !(flags & Turntable);
}

QList<FrameRange> splitFrames(int first, int last, int slotCount)
{
    QList<FrameRange> ranges;
    if (last < first || slotCount < 1)
        return ranges;
    // Counted in 64 bits, since the length of a wide int range does not fit an int.
    const qint64 count = qint64(last) - first + 1;
    const int parts = int(std::min<qint64>(count, slotCount));
    const qint64 base = count / parts;
    // The remainder goes one frame each to the first ranges. Frames 1 to 10 over 4 slots give base
    // 2 and longer 2, hence 1-3, 4-6, 7-8 and 9-10.
    const qint64 longer = count % parts;
    qint64 next = first;
    for (int i = 0; i < parts; ++i) {
        const qint64 length = base + (i < longer ? 1 : 0);
        ranges.append({int(next), int(next + length - 1)});
        next += length;
    }
    return ranges;
}

bool sceneFrameRange(const QString& scenePath, FrameRange* range)
{
    QFile scene(scenePath);
    if (!scene.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = scene.read(kSettingsBytes);
    FrameRange found;
    // Both keys must lie within the bytes read; otherwise *range keeps its old value.
    if (!readInteger(head, "animation_first_frame", &found.first) ||
        !readInteger(head, "animation_last_frame", &found.last) || found.first < 0 ||
        found.last < found.first)
        return false;
    *range = found;
    return true;
}

QString rangeText(const FrameRange& range)
{
    return QStringLiteral("%1:%2").arg(range.first).arg(range.last);
}

} // namespace RenderPlan
