/*
 * Extracts icon images from the text lines at the head of a scene file. One function decodes a
 * single line, the reader feeds it line by line and passes usable images to a callback, and the
 * pixmap helper stops that reader at the first hit.
 */
#include "VSceneIcon.h"

#include <QFile>

namespace
{
// Scene files keep the icon among their first lines; a line is read up to this many
// characters (the longest icon line the writer makes fits).
constexpr int kSceneIconLines = 10;
constexpr qint64 kMaxLineCharacters = 512000;
} // namespace

QImage sceneIconFromLine(const QByteArray& line)
{
    QByteArray text = line;
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    if (!text.startsWith("icon") || text.size() <= 7)
        return QImage();
    // The cut must come before decoding, since fromHex() skips invalid characters and would take
    // hexadecimal letters in the remark as data.
    const qsizetype comment = text.indexOf("//", 1);
    if (comment >= 0)
        text.truncate(comment);
    const QByteArray bytes = QByteArray::fromHex(text.mid(7));
    if (bytes.isEmpty() || bytes.front() != '0')
        return QImage();
    QImage image;
    image.loadFromData(QByteArrayView(bytes).sliced(1));
    return image;
}

bool readSceneIcons(const QString& path, const std::function<bool()>& stopRequested,
                    const std::function<bool(const QImage&)>& found)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (int i = 0; i < kSceneIconLines && !file.atEnd(); ++i) {
        if (stopRequested && stopRequested())
            break;
        // A line beyond the limit is returned in pieces, and each piece uses up one of the ten
        // reads.
        const QImage image = sceneIconFromLine(file.readLine(kMaxLineCharacters));
        if (!image.isNull() && !found(image))
            break;
    }
    return true;
}

QPixmap readSceneIcon(const QString& path)
{
    QImage first;
    readSceneIcons(path, {}, [&first](const QImage& image) {
        first = image;
        return false;
    });
    return first.isNull() ? QPixmap() : QPixmap::fromImage(first);
}
