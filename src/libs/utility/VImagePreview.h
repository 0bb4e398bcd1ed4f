// Previews of files shown in file lists and texture buttons.
#pragma once
#include <QPixmap>
#include <QString>

// A preview chosen by the file's extension: pictures directly, scene and material files from
// their embedded thumbnail, high-dynamic-range images (float or RGBE) through the engine's
// image reader and the display tone table. A null pixmap when there is none.
QPixmap loadPreviewPixmap(const QString& path);
// The hex-coded "icon bX" thumbnail among the first 10 lines of a text file, or null.
QPixmap readEmbeddedThumbnail(const QString& path);
