// The material library: the material files (".mtl") of the material folders. A loading thread
// reads every file into the scene of the material-preview render API, so each entry carries a
// live engine material whose id is what a drag of the entry hands on. Thumbnails are rendered
// there too and stored back into the files as PNG data, so that later starts only decode them.
#pragma once
#include "VAbstractLibrary.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>

class tvkRT_api;
class tvkMaterial;
class VMaterialLibraryItem;
class VMaterialLibraryThread;

class VMaterialLibrary : public VAbstractLibrary
{
    Q_OBJECT

  public:
    using ApiSource = std::function<tvkRT_api*()>;

    VMaterialLibrary(const QList<VLibraryFolder*>& folders, const QString& nameFilter);
    // Does not stop a running loading thread (the library context stops it first).
    ~VMaterialLibrary() override;

    // Where the render APIs come from: the material-preview one (the library's scene) and the
    // realtime one (the scene materials are copied from).
    void setApiSources(ApiSource preview, ApiSource realtime);
    // The preview geometry scene thumbnails are rendered on (a name the engine finds on its
    // search path, or a full path).
    void setPreviewScene(const QString& path) { previewScene = path; }

    // The loading thread.
    void startUpdate();
    void stopUpdate();
    bool isLoaded() const { return loaded.load(); }
    void setLoaded(bool on) { loaded.store(on); }
    // Set by the scene loader when the realtime scene must get the library once it is loaded.
    bool handOverPending() const { return pending.load(); }
    void setHandOverPending(bool on) { pending.store(on); }
    int progressCount() const { return progress.load(); }
    int totalCount() const { return total.load(); }

    // Waits for the loading thread, then optionally completes the thumbnails.
    void refresh(bool renderThumbnails) override;
    void scanFolder(VLibraryFolder* folder) override;
    // Loads entries that have no material yet and gives each a thumbnail; with force every
    // thumbnail is rendered anew.
    void updateItems(const VLibraryItemList& items, bool force, bool unused) override;
    void moveItems(VLibraryFolder* folder, QStringList keys) override;
    bool renameItem(VAbstractLibraryItem* item, const QString& newName) override;
    bool exportItems(const VLibraryItemList& items, QWidget* parent) override;
    bool importFiles(QWidget* parent, const QStringList& files, VLibraryFolder* folder, bool direct,
                     QStringList* names) override;
    // Copies a current material file into the folder (null: "Migrated" in the default material
    // folder) or splits an older one into one file per material there.
    bool migrateMaterialFile(const QString& path, QWidget* parent, VLibraryFolder* folder);
    // Renames the file (same folder and suffix) and the materials it defines; the path given
    // when the file could not be renamed or read.
    static QString renameMaterialFile(const QString& path, const QString& newName);
    // Where the textures of imported packages go.
    void setTextureFolder(const QString& path) { textureFolder = path; }
    QString textureFolderPath() const { return textureFolder; }
    // The default material folder: the first configured one.
    QString defaultMaterialFolder();

    // Whether the API's scene holds a material of exactly that name.
    static bool sceneHasMaterial(tvkRT_api* api, const QString& name);

    // Copies materials of the realtime scene into the library as new files; without a folder
    // the user picks one. An existing file is never overwritten: the name gets " #n".
    void addSceneMaterials(const QList<int>& materialIds, QWidget* parent, VLibraryFolder* folder);

    // Builds folders and entries from the disk (null: every top-level folder); the number of
    // entries made.
    int loadFolder(const QString& filter, VLibraryFolder* folder);
    // Adds the entries and folders that are new on disk.
    void scanDirectory(VLibraryFolder* folder, const QString& filter);
    // The loading thread's work: every entry's file read into the preview scene.
    void loadAll();
    bool isStopRequested() const { return stopRequested.load(); }

    // The file name a material of that name is stored under: the characters file systems
    // refuse taken out, ".mtl" appended.
    static QString fileNameFor(const QString& materialName);
    // The path in the folder for that file name that names no existing file: " #n" goes before
    // the suffix while one does.
    static QString freePath(const QString& folderPath, const QString& fileName);

  signals:
    void refreshTextures();
    // Material files the last update could not load (GUI thread).
    void incompatibleFilesFound(QStringList paths);

  public slots:
    void updateThreadFinished();

  public:
    // The material-preview render API; null while there is none.
    tvkRT_api* previewApi() const;

  private:
    // Reads the entry's file into the preview scene; false when it holds no single material.
    bool loadEntry(VMaterialLibraryItem* item, tvkRT_api* api, bool* readable);
    // Renders the thumbnail (the preview scene loaded before the first); false when no picture came.
    bool renderThumbnail(VMaterialLibraryItem* item, tvkRT_api* api, unsigned char* pixels,
                         bool* sceneLoaded);
    // Writes the entry's file: its one material under the name, with the thumbnail.
    bool saveFile(VMaterialLibraryItem* item, tvkRT_api* api, const QString& name);
    void reportIncompatible(const QStringList& paths);
    void handOver();
    struct ImportRun;
    // One package into the run's folders; false when the package is invalid (the import ends).
    bool importPackage(ImportRun& run, const QString& package);
    void importPackageEntry(ImportRun& run, const QString& kind, const QString& name, const QString& newName,
                            const QString& extracted);
    // Loads the imported files of the folder's own entries and shows them.
    void showImported(VLibraryFolder* folder, const QStringList& imported);
    // The destination of migrated files: the folder's, or "Migrated" made in the default folder.
    QString migrationFolder(QWidget* parent, VLibraryFolder* folder);

    QString nameFilter;
    QString textureFolder;
    QString previewScene = QStringLiteral("vistrel_library_geometry.bip");
    ApiSource previewSource;
    ApiSource realtimeSource;
    VMaterialLibraryThread* updateThread = nullptr;
    std::atomic<bool> loaded{false};
    // The loading thread has not finished.
    std::atomic<bool> running{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> pending{false};
    std::atomic<int> progress{0};
    std::atomic<int> total{0};
};
