/*
 * Presents one library material to the views: name, id and drag text are read from the engine
 * material on each call, while the picture is a separate thumbnail that the item owns. Either may
 * be missing, and those getters then return an empty value or -1. Setting an image replaces the
 * previous thumbnail.
 */
#include "VMaterialLibraryItem.h"

#include "VLibraryFolder.h"
#include "scene/tvk_material.h"

VMaterialLibraryItem::VMaterialLibraryItem(const QString& path, VLibraryFolder* folder)
    : VAbstractLibraryItem(path, folder)
{
}

VMaterialLibraryItem::~VMaterialLibraryItem() = default;

QPixmap VMaterialLibraryItem::pixmap()
{
    return thumbnail ? QPixmap::fromImage(*thumbnail) : QPixmap();
}

QString VMaterialLibraryItem::toolTip()
{
    VLibraryFolder* place = folder();
    if (!place)
        return name();
    const QString where = place->downloads ? QStringLiteral("Downloads") : place->relativePath();
    return QStringLiteral("<b>") + name() + QStringLiteral("</b><br><br>") + where;
}

QString VMaterialLibraryItem::name()
{
    return material ? QString::fromStdString(material->name) : QString();
}

QString VMaterialLibraryItem::dragText()
{
    return material ? QString::number(material->id) : QString();
}

int VMaterialLibraryItem::materialId() const
{
    return material ? material->id : -1;
}

void VMaterialLibraryItem::setImage(const unsigned char* rgba, int width, int height)
{
    auto picture = std::make_unique<QImage>(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Four bytes per pixel and no padding between rows: at width 128, pixel (2, 1) starts
            // at byte (128 + 2) * 4 = 520.
            const unsigned char* p = rgba + (size_t(y) * size_t(width) + size_t(x)) * 4;
            picture->setPixel(x, y, qRgba(p[0], p[1], p[2], p[3]));
        }
    thumbnail = std::move(picture);
}

void VMaterialLibraryItem::setImage(const QImage& picture)
{
    thumbnail = std::make_unique<QImage>(picture);
}
