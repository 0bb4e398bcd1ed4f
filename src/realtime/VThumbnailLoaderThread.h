// Reads the thumbnails of scene files in the background, for the welcome panel's recent-scene
// buttons. It only reads files and builds images; the images reach the GUI thread through the
// queued signal. Stopped through requestInterruption(), tested before each line it reads.
#pragma once
#include <QImage>
#include <QString>
#include <QStringList>
#include <QThread>

class VThumbnailLoaderThread : public QThread
{
    Q_OBJECT

  public:
    explicit VThumbnailLoaderThread(const QStringList& paths, QObject* parent = nullptr);

  signals:
    // Every icon line of a file gives one image; a later one replaces the earlier.
    void thumbnailLoaded(const QString& path, const QImage& image);

  protected:
    void run() override;

  private:
    const QStringList files;
};
