#include "VSceneIcon.h"

#include "language/tvk_icon_line.h"

#include <QFile>
#include <QImage>

namespace
{
// Icon lines are long, but not this long; a file without line breaks is not read whole.
constexpr qint64 kMaxLineBytes = 4 * 1024 * 1024;
} // namespace

QPixmap readSceneIcon(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QPixmap();
    for (int i = 0; i < 10 && !file.atEnd(); ++i) {
        QByteArray line = file.readLine(kMaxLineBytes);
        if (!line.startsWith("icon"))
            continue;
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        const std::vector<unsigned char> bytes = tvk_icon_line_decode_image(line.toStdString());
        if (bytes.empty())
            continue;
        QImage image;
        if (image.loadFromData(bytes.data(), int(bytes.size())))
            return QPixmap::fromImage(image);
    }
    return QPixmap();
}
