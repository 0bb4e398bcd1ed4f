/*
 * Fetches a scaled preview together with the full image's size, and returns false for an empty
 * path or an image that cannot be loaded.
 */
#include "VMapThumbnail.h"

#include "VContext.h"
#include "VPixmapCache.h"

bool loadMapThumbnail(VContext* context, const QString& path, QPixmap& pixmap, QSize& sourceSize, bool force)
{
    if (path.isEmpty())
        return false;
    int width = 0;
    int height = 0;
    if (VPixmapCache* cache = context ? context->thumbnailCache() : nullptr) {
        if (!cache->loadImage(path, pixmap, 128, 128, width, height, force))
            return false;
    } else {
        const QPixmap image(path);
        if (image.isNull())
            return false;
        width = image.width();
        height = image.height();
        // A 1024 x 512 image becomes a 128 x 64 pixmap, while sourceSize reports 1024 x 512.
        pixmap = image.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    sourceSize = QSize(width, height);
    return true;
}
