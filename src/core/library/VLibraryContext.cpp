#include "VLibraryContext.h"

#include "VAbstractLibraryItem.h"
#include "VColorLibrary.h"
#include "VLibraryFolder.h"
#include "runtime/tvk_files.h"

#include <QDebug>
#include <QDir>

VLibraryContext::VLibraryContext() = default;

VLibraryContext::~VLibraryContext()
{
    deleteLibraryWindow();
    delete colorLibraryObject;
    delete materialLibraryObject;
    qDeleteAll(materialFolderObjects);
}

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

void VLibraryContext::showLibraryPage(int page)
{
    if (window)
        QMetaObject::invokeMethod(window.data(), "showPage", Q_ARG(int, page));
}

void VLibraryContext::toggleLibraryWindow(bool on)
{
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
    names.sort();
    return names;
}

void VLibraryContext::setMaterialApiSources(VMaterialLibrary::ApiSource preview,
                                            VMaterialLibrary::ApiSource realtime)
{
    previewApiSource = std::move(preview);
    realtimeApiSource = std::move(realtime);
    if (materialLibraryObject)
        materialLibraryObject->setApiSources(previewApiSource, realtimeApiSource);
}

void VLibraryContext::addEnvironmentFolder(const QString& path, bool readOnly, bool isDefault)
{
    environments.append({path, readOnly, isDefault});
}

void VLibraryContext::addBackplateFolder(const QString& path, bool readOnly, bool isDefault)
{
    backplates.append({path, readOnly, isDefault});
}

void VLibraryContext::addTextureFolder(const QString& path, bool readOnly, bool isDefault)
{
    textures.append({path, readOnly, isDefault});
}

void VLibraryContext::addMaterialFolder(const QString& path, bool readOnly, bool isDefault)
{
    materials.append({path, readOnly, isDefault});
    // The configured default comes first, the others follow in configuration order.
    if (isDefault)
        materialFolderObjects.prepend(new VLibraryFolder(path, readOnly, false, false));
    else
        materialFolderObjects.append(new VLibraryFolder(path, readOnly, true, false));
}

void VLibraryContext::addRenderingsFolder(const QString& path)
{
    renderings = path;
}

void VLibraryContext::addColorFolder(const QString& path, bool readOnly, bool isDefault)
{
    colors.prepend({path, readOnly, !isDefault});
}

void VLibraryContext::init(const QString& hdriCache, const QString& backplateCache,
                           const QString& textureCache, const QString& renderingCache)
{
    caches = {hdriCache, backplateCache, textureCache, renderingCache};
    delete colorLibraryObject;
    colorLibraryObject = new VColorLibrary(colors);

    if (materialLibraryObject) {
        materialLibraryObject->stopUpdate();
        delete materialLibraryObject;
    }
    materialLibraryObject = new VMaterialLibrary(materialFolderObjects, QStringLiteral("*.mtl"));
    materialLibraryObject->setApiSources(previewApiSource, realtimeApiSource);
    if (!downloads.isEmpty())
        materialLibraryObject->setRootFolder(
            new VLibraryFolder(QDir(downloads).filePath(QStringLiteral("Materials")), false, false, true));
}

void VLibraryContext::saveColorToLibrary(const VColor& color)
{
    if (!colorLibraryObject) {
        qWarning("The color library is not set up; the color was not stored.");
        return;
    }
    colorLibraryObject->saveColorToLibrary(color);
}

void VLibraryContext::addEngineSearchPaths()
{
    for (const QList<Folder>* list : {&environments, &backplates, &textures, &materials})
        for (const Folder& folder : *list)
            tvk_add_path(folder.path.toUtf8().constData());
}
