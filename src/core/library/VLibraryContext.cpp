#include "VLibraryContext.h"

#include "VColorLibrary.h"
#include "runtime/tvk_files.h"

#include <QDebug>

VLibraryContext::VLibraryContext() = default;

VLibraryContext::~VLibraryContext()
{
    delete colorLibraryObject;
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
