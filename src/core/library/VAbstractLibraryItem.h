// One entry of an asset library: a file in one of the library's folders with its thumbnail.
#pragma once
#include <QObject>
#include <QPixmap>
#include <QString>

class VLibraryFolder;

namespace TvkLoftBay
{
class SharedObject;
}

class VAbstractLibraryItem : public QObject
{
    Q_OBJECT

  public:
    // Joins the folder's entry list when a folder is given.
    VAbstractLibraryItem(const QString& path, VLibraryFolder* folder);

    // The thumbnail shown; floating-point thumbnails go through the display tone curve.
    virtual QPixmap scaledPixmap(float gamma, float exposure) = 0;
    virtual QPixmap pixmap() = 0;
    virtual QString toolTip() = 0;
    virtual QString name() = 0;
    // What a drag of the entry carries: a file path or a material id.
    virtual QString dragText() = 0;
    virtual QString filePath() const { return path; }
    // The file name with every suffix ("wood.mtl").
    virtual QString displayPath() const;
    // Takes the text unchanged (no separator conversion).
    virtual void setFilePath(const QString& text) { path = text; }
    // The folder's path inside its library, a slash and the file name ("Materials/Metal/steel.mtl");
    // independent of where the library lives on disk.
    virtual QString libraryPath() const;

    VLibraryFolder* folder() const { return owner; }
    // Leaves the old folder's list and joins the new one's.
    void setFolder(VLibraryFolder* folder);

    bool loaded = false;
    TvkLoftBay::SharedObject* sharedObject = nullptr;

  private:
    QString path;
    VLibraryFolder* owner = nullptr;
};
