/*
 * Works through its own copy of the path list, one file at a time, emitting each image as it is
 * read; a stop request also ends the loop between files.
 */
#include "VThumbnailLoaderThread.h"

#include "VSceneIcon.h"

VThumbnailLoaderThread::VThumbnailLoaderThread(const QStringList& paths, QObject* parent)
    : QThread(parent), files(paths)
{
}

void VThumbnailLoaderThread::run()
{
    const auto stopRequested = [this] { return isInterruptionRequested(); };
    for (const QString& path : files) {
        if (stopRequested())
            return;
        readSceneIcons(path, stopRequested, [this, &path](const QImage& image) {
            emit thumbnailLoaded(path, image);
            return true;
        });
    }
}
