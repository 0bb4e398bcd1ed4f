#include "VLibraryContext.h"

#include "runtime/tvk_files.h"

VLibraryContext::VLibraryContext() = default;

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
    colors.append({path, readOnly, isDefault});
}

void VLibraryContext::init(const QString& hdriCache, const QString& backplateCache,
                           const QString& textureCache, const QString& renderingCache)
{
    caches = {hdriCache, backplateCache, textureCache, renderingCache};
}

void VLibraryContext::addEngineSearchPaths()
{
    for (const QList<Folder>* list : {&environments, &backplates, &textures, &materials})
        for (const Folder& folder : *list)
            tvk_add_path(folder.path.toUtf8().constData());
}
