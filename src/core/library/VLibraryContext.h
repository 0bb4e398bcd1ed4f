// The asset libraries: their folders, image caches, the material and the colour library.
#pragma once
#include "VColorFolder.h"
#include "VMaterialLibrary.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;
class tvkRT_api;
class VAbstractLibraryItem;
class VColor;
class VColorLibrary;
class VFavoritesLibrary;
class VImageLibrary;
class VImageLibraryData;
class VLibraryFolder;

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

    // The library dock, made by the factory the main window installs (the window's widgets
    // live above the core); without one there is no window.
    using WindowFactory = std::function<QObject*(QWidget* parent)>;
    void setLibraryWindowFactory(WindowFactory factory) { windowFactory = std::move(factory); }
    // Deletes an existing window first.
    QObject* createLibraryWindow(QWidget* parent);
    void deleteLibraryWindow();
    // The window's slots showPage(int) and toggle(bool).
    void showLibraryPage(int page);
    void toggleLibraryWindow(bool on);
    QObject* libraryWindow() const { return window; }

    // The material library's loading thread: started once the render APIs exist, stopped
    // (and waited for) when the main window goes.
    void startMaterialUpdate();
    void stopMaterialUpdate();
    // Waits until the material library is loaded.
    void refreshMaterialLibrary();
    // The names of every material library entry, sorted by character code.
    QStringList materialNames() const;
    // Where the material library's render APIs come from; kept for the library made by init.
    void setMaterialApiSources(VMaterialLibrary::ApiSource preview, VMaterialLibrary::ApiSource realtime);
    // The folder downloaded items go to; each library keeps its own folder below it.
    void setDownloadsFolder(const QString& path) { downloads = path; }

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

    // Writes a material package (".vmp"): each entry's material file and the textures its
    // engine material (found by name in the preview scene) uses, then "Configuration.xml".
    // An existing file at the path is added to, so callers remove it first.
    static bool exportMaterialPackage(const QString& packagePath, const QList<VAbstractLibraryItem*>& items,
                                      QWidget* parent, tvkRT_api* preview);

    // The favourite groups of this folder; the library is made by init.
    void setFavoritesFolder(const QString& path) { favoritesFolder = path; }
    // Null until init.
    VFavoritesLibrary* favoritesLibrary() const { return favoritesLibraryObject; }

    // Null until init.
    VMaterialLibrary* materialLibrary() { return materialLibraryObject; }
    // The material folders as library folders, the configured default first.
    const QList<VLibraryFolder*>& materialLibraryFolders() const { return materialFolderObjects; }
    // Null until init.
    VColorLibrary* colorLibrary() const { return colorLibraryObject; }
    // The image libraries; null until init.
    VImageLibrary* environmentLibrary() const { return environmentLibraryObject; }
    VImageLibrary* backplateLibrary() const { return backplateLibraryObject; }
    VImageLibrary* textureLibrary() const { return textureLibraryObject; }
    // A single image with its thumbnail from the backplate or environment library (owned by
    // the caller; null when there is none).
    VImageLibraryData* findBackplate(const QString& path);
    VImageLibraryData* findEnvironment(const QString& path);
    // The environment editor wrote the file: its thumbnail is made anew.
    void updateEnvironmentFile(const QString& path);
    // Where the folder of the current scene file comes from (missing images are looked for there).
    void setSceneFolderSource(std::function<QString()> source) { sceneFolderSource = std::move(source); }
    // Hands a colour sent from an editor to the colour library, which has it stored.
    void saveColorToLibrary(const VColor& color);

  private:
    QList<Folder> environments, backplates, textures, materials;
    VColorFolderList colors;
    VColorLibrary* colorLibraryObject = nullptr;
    QString renderings;
    QStringList caches;
    VMaterialLibrary* materialLibraryObject = nullptr;
    QList<VLibraryFolder*> materialFolderObjects;
    VImageLibrary* environmentLibraryObject = nullptr;
    VImageLibrary* backplateLibraryObject = nullptr;
    VImageLibrary* textureLibraryObject = nullptr;
    QList<VLibraryFolder*> environmentFolderObjects, backplateFolderObjects, textureFolderObjects;
    std::function<QString()> sceneFolderSource;
    VMaterialLibrary::ApiSource previewApiSource;
    VMaterialLibrary::ApiSource realtimeApiSource;
    QString downloads;
    QString favoritesFolder;
    VFavoritesLibrary* favoritesLibraryObject = nullptr;
    WindowFactory windowFactory;
    QPointer<QObject> window;
};
