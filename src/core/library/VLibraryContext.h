// The asset libraries: their folders, image caches, the material and the colour library.
#pragma once
#include "VColorFolder.h"
#include "VMaterialLibrary.h"

#include <QList>
#include <QObject>
#include <QString>

class QWidget;
class VColor;
class VColorLibrary;

class VLibraryContext : public QObject
{
    Q_OBJECT

  public:
    struct Folder {
        QString path;
        bool readOnly = false;
        bool isDefault = false;
        bool operator==(const Folder&) const = default;
    };

    VLibraryContext();
    // Deletes the colour library, which saves its groups.
    ~VLibraryContext() override;

    // Pattern lists of the open dialogs and of sorting package files into content folders.
    QString environmentFilter = QStringLiteral("*.hdr;*.hdz;*.exr;*.dds");
    QString textureFilter = QStringLiteral(
        "*.jpg;*.jpeg;*.tif;*.tiff;*.dds;*.bmp;*.png;*.gif;*.dds;*.hdr;*.hdz;*.exr;*.tga;*.ppm;");

    // The library dock and the material library's background update (the library window
    // comes with the asset-library issue; until then there is none).
    void createLibraryWindow(QWidget*) {}
    void deleteLibraryWindow() {}
    void showLibraryPage(int) {}
    void startMaterialUpdate() {}
    void stopMaterialUpdate() {}
    QWidget* libraryWindow() const { return nullptr; }
    void toggleLibraryWindow(bool) {}
    void refreshMaterialLibrary() {}

    void addEnvironmentFolder(const QString& path, bool readOnly, bool isDefault);
    void addBackplateFolder(const QString& path, bool readOnly, bool isDefault);
    void addTextureFolder(const QString& path, bool readOnly, bool isDefault);
    void addMaterialFolder(const QString& path, bool readOnly, bool isDefault);
    void addRenderingsFolder(const QString& path);
    // Each colour folder goes in front of those added before; all but the default one are
    // shared folders.
    void addColorFolder(const QString& path, bool readOnly, bool isDefault);
    // Creates the image libraries over their cache files and the colour library over the
    // colour folders added so far.
    void init(const QString& hdriCache, const QString& backplateCache, const QString& textureCache,
              const QString& renderingCache);
    // Every library folder becomes an engine search path.
    void addEngineSearchPaths();

    const QList<Folder>& environmentFolders() const { return environments; }
    const QList<Folder>& backplateFolders() const { return backplates; }
    const QList<Folder>& textureFolders() const { return textures; }
    const QList<Folder>& materialFolders() const { return materials; }
    const VColorFolderList& colorFolders() const { return colors; }
    const QString& renderingsFolder() const { return renderings; }
    const QStringList& cacheFiles() const { return caches; }

    VMaterialLibrary* materialLibrary() { return &materialLibraryObject; }
    // Null until init.
    VColorLibrary* colorLibrary() const { return colorLibraryObject; }
    // Hands a colour sent from an editor to the colour library, which has it stored.
    void saveColorToLibrary(const VColor& color);

  private:
    QList<Folder> environments, backplates, textures, materials;
    VColorFolderList colors;
    VColorLibrary* colorLibraryObject = nullptr;
    QString renderings;
    QStringList caches;
    VMaterialLibrary materialLibraryObject;
};
