/*
 * Asks the engine's file search and image reader about a path, converting between QString and the
 * engine's UTF-8 strings.
 */
#include "VEngineImages.h"

#include "image/tvk_image.h"
#include "image/tvk_image_read.h"
#include "runtime/tvk_files.h"

#include <QByteArray>

#include <memory>

QString VEngineImages::resolve(const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    char found[1024];
    if (utf8.isEmpty() || !tvk_fpath(utf8.constData(), found, sizeof found))
        return path;
    return QString::fromUtf8(found);
}

bool VEngineImages::loads(const QString& path)
{
    if (path.isEmpty())
        return false;
    // The image is really read, not just its header checked by name, and is freed again on return.
    const QByteArray file = resolve(path).toUtf8();
    std::unique_ptr<tvkImage> image = tvk_image_read(file.constData());
    return image && image->width > 0 && image->height > 0;
}
