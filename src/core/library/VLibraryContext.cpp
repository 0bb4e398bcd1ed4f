/*
 * Gathers the configured folders, builds the libraries from them and passes requests on to those
 * libraries. The add calls fill the folder lists, and init then creates the image, color, material
 * and favorites libraries from what has been gathered, so folders belong before init. API sources
 * may come before or after it, since they are both stored and handed to existing libraries. Until
 * init has run, the calls that pass work on do nothing or return an empty result.
 */
#include "VLibraryContext.h"

#include "VAbstractLibraryItem.h"
#include "VColorLibrary.h"
#include "VFavoritesLibrary.h"
#include "VImageLibrary.h"
#include "VLibraryFolder.h"
#include "runtime/tvk_files.h"

#include <QDebug>
#include <QDir>

VLibraryContext::VLibraryContext() = default;

// The window goes first, while the libraries still exist, and the libraries go before the folder
// objects they were given. Deleting an image library waits for its cache thread.
VLibraryContext::~VLibraryContext()
{
    deleteLibraryWindow();
    delete environmentLibraryObject;
    delete backplateLibraryObject;
    delete textureLibraryObject;
    delete favoritesLibraryObject;
    delete colorLibraryObject;
    delete materialLibraryObject;
    qDeleteAll(environmentFolderObjects);
    qDeleteAll(backplateFolderObjects);
    qDeleteAll(textureFolderObjects);
    qDeleteAll(materialFolderObjects);
}

namespace
{

// The configured default comes first, the others follow in configuration order.
void addFolderObject(QList<VLibraryFolder*>& list, const QString& path, bool readOnly, bool isDefault)
{
    // Folders added as A, B (default), C end up as B, A, C. A second default would go in front of
    // the first.
    if (isDefault)
        list.prepend(new VLibraryFolder(path, readOnly, false, false));
    else
        list.append(new VLibraryFolder(path, readOnly, true, false));
}

} // namespace

// At most one window is kept: an earlier one is deleted before the factory makes the next. Without
// a factory the result is null.
QObject* VLibraryContext::createLibraryWindow(QWidget* parent)
{
    deleteLibraryWindow();
    window = windowFactory ? windowFactory(parent) : nullptr;
    return window;
}

void VLibraryContext::deleteLibraryWindow()
{
    delete window.data();
    window = nullptr;
}

// The window is known here only as a QObject, so its method is called by name. The name and the
// int parameter must match an invokable method of the window; a mismatch shows up only at run
// time, as a Qt warning.
void VLibraryContext::showLibraryPage(int page)
{
    if (window)
        QMetaObject::invokeMethod(window.data(), "showPage", Q_ARG(int, page));
}

void VLibraryContext::toggleLibraryWindow(bool on)
{
    // As with showPage, the method is found by name and parameter type at run time.
    if (window)
        QMetaObject::invokeMethod(window.data(), "toggle", Q_ARG(bool, on));
}

void VLibraryContext::startMaterialUpdate()
{
    if (materialLibraryObject)
        materialLibraryObject->startUpdate();
}

void VLibraryContext::stopMaterialUpdate()
{
    if (materialLibraryObject)
        materialLibraryObject->stopUpdate();
}

void VLibraryContext::refreshMaterialLibrary()
{
    if (materialLibraryObject)
        materialLibraryObject->refresh(false);
}

QStringList VLibraryContext::materialNames() const
{
    QStringList names;
    if (materialLibraryObject)
        for (VAbstractLibraryItem* item : materialLibraryObject->items())
            names.append(item->name());
    // The sort is case-sensitive, so "Zinc" comes before "brass". Equal names are all kept.
    names.sort();
    return names;
}

// The sources are stored for libraries that init makes later and passed at once to those that
// exist. The parameters are emptied by the moves, so the members are what is passed on.
void VLibraryContext::setMaterialApiSources(VMaterialLibrary::ApiSource preview,
                                            VMaterialLibrary::ApiSource realtime)
{
    previewApiSource = std::move(preview);
    realtimeApiSource = std::move(realtime);
    if (materialLibraryObject)
        materialLibraryObject->setApiSources(previewApiSource, realtimeApiSource);
    for (VImageLibrary* library : {environmentLibraryObject, backplateLibraryObject, textureLibraryObject})
        if (library)
            library->setApiSources(previewApiSource, realtimeApiSource);
}

// Each folder is kept twice: as a plain record in configuration order and as a folder object,
// default first, which init hands to the library.
void VLibraryContext::addEnvironmentFolder(const QString& path, bool readOnly, bool isDefault)
{
    environments.append({path, readOnly, isDefault});
    addFolderObject(environmentFolderObjects, path, readOnly, isDefault);
}

void VLibraryContext::addBackplateFolder(const QString& path, bool readOnly, bool isDefault)
{
    backplates.append({path, readOnly, isDefault});
    addFolderObject(backplateFolderObjects, path, readOnly, isDefault);
}

// The plain records are used as well: init picks the material library's texture folder from them.
void VLibraryContext::addTextureFolder(const QString& path, bool readOnly, bool isDefault)
{
    textures.append({path, readOnly, isDefault});
    addFolderObject(textureFolderObjects, path, readOnly, isDefault);
}

void VLibraryContext::addMaterialFolder(const QString& path, bool readOnly, bool isDefault)
{
    // These records later supply the engine search paths for materials.
    materials.append({path, readOnly, isDefault});
    // The configured default comes first, the others follow in configuration order.
    if (isDefault)
        materialFolderObjects.prepend(new VLibraryFolder(path, readOnly, false, false));
    else
        materialFolderObjects.append(new VLibraryFolder(path, readOnly, true, false));
}

void VLibraryContext::addRenderingsFolder(const QString& path)
{
    // There is one renderings folder; a later call replaces the earlier path.
    renderings = path;
}

void VLibraryContext::addColorFolder(const QString& path, bool readOnly, bool isDefault)
{
    // Each folder goes to the front, so adding A and then B gives B, A. The third value is the
    // opposite of isDefault, unlike in the image and material records.
    colors.prepend({path, readOnly, !isDefault});
}

// Can be called again: each library is deleted and built anew from the current folder lists,
// sources and filters. The caches are given in the order environments, backplates, textures,
// renderings; the last is only stored here.
void VLibraryContext::init(const QString& hdriCache, const QString& backplateCache,
                           const QString& textureCache, const QString& renderingCache)
{
    caches = {hdriCache, backplateCache, textureCache, renderingCache};
    // The library is taken as a reference to the member pointer, so the delete and the new object
    // act on the context's own member. The constructor starts reading the cache at once, before
    // the sources are set.
    const auto makeImageLibrary = [this](VImageLibrary*& library, const QList<VLibraryFolder*>& folders,
                                         QSize box, const QString& cache, const QString& filter,
                                         const QString& downloadsName) {
        delete library;
        library = new VImageLibrary(folders, box, cache, filter);
        library->setApiSources(previewApiSource, realtimeApiSource);
        library->setSceneFolderSource(sceneFolderSource);
        // Without a downloads folder no root folder is set. With downloads at "/data" the
        // environments get "/data/Environments".
        if (!downloads.isEmpty())
            library->setRootFolder(
                new VLibraryFolder(QDir(downloads).filePath(downloadsName), false, false, true));
    };
    // The thumbnail boxes share a height of 128 and differ in width: 2:1 for environments, about
    // 4:3 for backplates and square for textures. Backplates use the same file filter as textures.
    makeImageLibrary(environmentLibraryObject, environmentFolderObjects, QSize(256, 128), hdriCache,
                     environmentFilter, QStringLiteral("Environments"));
    makeImageLibrary(backplateLibraryObject, backplateFolderObjects, QSize(170, 128), backplateCache,
                     textureFilter, QStringLiteral("Backplates"));
    makeImageLibrary(textureLibraryObject, textureFolderObjects, QSize(128, 128), textureCache, textureFilter,
                     QStringLiteral("Textures"));
    delete colorLibraryObject;
    colorLibraryObject = new VColorLibrary(colors);

    // The update is stopped before the old library is deleted, so that it does not go on working
    // for an object that is gone.
    if (materialLibraryObject) {
        materialLibraryObject->stopUpdate();
        delete materialLibraryObject;
    }
    materialLibraryObject = new VMaterialLibrary(materialFolderObjects, QStringLiteral("*.mtl"));
    materialLibraryObject->setApiSources(previewApiSource, realtimeApiSource);
    // The first texture folder serves until a default turns up. With A, B (default), C the path is
    // set to A, then to B, and C is passed over because a path is already set.
    for (const Folder& folder : textures)
        if (folder.isDefault || materialLibraryObject->textureFolderPath().isEmpty())
            materialLibraryObject->setTextureFolder(folder.path);
    delete favoritesLibraryObject;
    // The favorites library is given this context, whose image, color and material libraries have
    // all been renewed by now.
    favoritesLibraryObject = new VFavoritesLibrary(favoritesFolder, this);
    if (!downloads.isEmpty())
        materialLibraryObject->setRootFolder(
            new VLibraryFolder(QDir(downloads).filePath(QStringLiteral("Materials")), false, false, true));
}

void VLibraryContext::saveColorToLibrary(const VColor& color)
{
    // Before init there is no library to hold the color, so it is dropped with a log message.
    if (!colorLibraryObject) {
        qWarning("The color library is not set up; the color was not stored.");
        return;
    }
    colorLibraryObject->saveColorToLibrary(color);
}

void VLibraryContext::addEngineSearchPaths()
{
    // Scenes name library images by bare file name: every folder of the image libraries, with
    // all below it, is searched.
    for (VImageLibrary* library : {textureLibraryObject, environmentLibraryObject, backplateLibraryObject})
        if (library)
            library->addEngineSearchPaths();
    // Material folders are added straight from the records, each by its configured path as UTF-8,
    // so this part works even before init.
    for (const Folder& folder : materials)
        tvk_add_path(folder.path.toUtf8().constData());
}

VImageLibraryData* VLibraryContext::findBackplate(const QString& path)
{
    // The caller owns the entry returned, as findImage makes a new one.
    return backplateLibraryObject ? backplateLibraryObject->findImage(path) : nullptr;
}

VImageLibraryData* VLibraryContext::findEnvironment(const QString& path)
{
    return environmentLibraryObject ? environmentLibraryObject->findImage(path) : nullptr;
}

void VLibraryContext::updateEnvironmentFile(const QString& path)
{
    if (environmentLibraryObject)
        environmentLibraryObject->updateImageFile(path);
}
