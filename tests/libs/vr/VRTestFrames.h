// Frames a test draws: frame n is a flat colour of its own, so where a frame went can be told
// from any pixel of it (JPEG keeps flat colours within a few steps).
#pragma once
#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdlib>

inline QColor frameColor(int n)
{
    return QColor((n % 18) * 14, (n / 18) * 28, 255 - (n % 7) * 30);
}

// Writes <n>.<extension> for n in [first, last] into folder.
inline void drawFrames(const QString& folder, int first, int last, int width = 8, int height = 6,
                       const QString& extension = QStringLiteral("jpg"))
{
    QDir().mkpath(folder);
    for (int n = first; n <= last; ++n) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(frameColor(n));
        image.save(QStringLiteral("%1/%2.%3").arg(folder).arg(n).arg(extension), nullptr, 95);
    }
}

// The frame number whose colour is nearest the image's centre, -1 when the image does not load.
inline int frameOf(const QString& path, int frames)
{
    const QImage image(path);
    if (image.isNull())
        return -1;
    const QColor seen = image.pixelColor(image.width() / 2, image.height() / 2);
    int best = -1, bestDistance = 1 << 30;
    for (int n = 0; n < frames; ++n) {
        const QColor c = frameColor(n);
        const int d = std::abs(c.red() - seen.red()) + std::abs(c.green() - seen.green()) +
                      std::abs(c.blue() - seen.blue());
        if (d < bestDistance) {
            bestDistance = d;
            best = n;
        }
    }
    return bestDistance <= 24 ? best : -1;
}

inline QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}
