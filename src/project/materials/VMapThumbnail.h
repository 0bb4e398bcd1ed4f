// The 128 x 128 thumbnail of a map or label image: through the context's thumbnail cache, or
// read straight from the file where the context has no cache (a window-less test).
#pragma once
#include <QPixmap>
#include <QSize>
#include <QString>

class VContext;

bool loadMapThumbnail(VContext* context, const QString& path, QPixmap& pixmap, QSize& sourceSize, bool force);
