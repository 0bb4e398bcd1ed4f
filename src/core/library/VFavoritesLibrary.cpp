/*
 * Keeps the favourite groups of one folder in memory and turns their saved keys into pointers to
 * items of the other libraries. Groups enter the list through load() or addFavorite() and are
 * owned by it until removeFavorite() or the destructor deletes them. The item lists are filled by
 * a separate step: resolveItems() looks up each key and replaces the lists of every group. The
 * keys are not changed by this, so an item that is missing now costs a log line and can be found
 * by a later call.
 */
#include "VFavoritesLibrary.h"

#include "VAbstractLibrary.h"
#include "VColorLibrary.h"
#include "VFavoriteLibrary.h"
#include "VImageLibrary.h"
#include "VImageLibraryData.h"
#include "VLibraryContext.h"
#include "VMaterialLibraryItem.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{

void logMissing(const char* what, const QString& key)
{
    qWarning().nospace().noquote() << "Could not find favorite " << what << ": \"" << key << "\"";
}

// The items of one image kind found by key in the library.
QList<VImageLibraryData*> resolveImages(VAbstractLibrary* library, const QStringList& keys, const char* what)
{
    QList<VImageLibraryData*> found;
    for (const QString& key : keys) {
        // Without a library every key counts as missing. An item of another type becomes null in
        // the cast and is logged the same way.
        auto* item = library ? qobject_cast<VImageLibraryData*>(library->findItem(key)) : nullptr;
        if (item)
            found.append(item);
        else
            logMissing(what, key);
    }
    return found;
}

} // namespace

VFavoritesLibrary::VFavoritesLibrary(const QString& folder, VLibraryContext* context)
    : folderPath(folder), context(context)
{
}

VFavoritesLibrary::~VFavoritesLibrary()
{
    qDeleteAll(groups);
}

void VFavoritesLibrary::load()
{
    const QFileInfoList files = QDir(folderPath).entryInfoList({QStringLiteral("*.xml")});
    for (const QFileInfo& file : files) {
        // A file that fails to load is left on disk; just its group object is dropped.
        auto* group = new VFavoriteLibrary(file.absoluteFilePath());
        if (group->load())
            groups.append(group);
        else
            delete group;
    }
}

bool VFavoritesLibrary::exists(const QString& name) const
{
    // Both sides are cut at the first dot, so "wood.v2" is taken as "wood" and clashes with a
    // group saved in "Wood.xml".
    const QString base = QFileInfo(name).baseName();
    for (const VFavoriteLibrary* group : groups)
        if (group->name().compare(base, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

VFavoriteLibrary* VFavoritesLibrary::addFavorite(const QString& name, bool announce)
{
    if (exists(name)) {
        qWarning().noquote() << "Favorite" << name << "already exists.";
        return nullptr;
    }
    auto* group = new VFavoriteLibrary(QDir(folderPath).filePath(name + QStringLiteral(".xml")));
    // The file is written before the group joins the list, so a failed save leaves nothing to undo
    // there.
    if (!group->save()) {
        delete group;
        return nullptr;
    }
    groups.append(group);
    // Sent after the append, so a receiver already finds the group in favorites().
    if (announce)
        emit newFavoriteLibrary(group);
    return group;
}

bool VFavoritesLibrary::removeFavorite(VFavoriteLibrary* group)
{
    // Only the pointer is compared, so a group that is not in the list is never dereferenced.
    if (!group || !groups.contains(group))
        return false;
    // The file goes first: were the group dropped while its file stayed, the next start would load
    // it again.
    if (!QFile::remove(group->path())) {
        qWarning().noquote() << "Could not delete favorite:" << group->path();
        return false;
    }
    groups.removeOne(group);
    delete group;
    return true;
}

bool VFavoritesLibrary::resolveItems()
{
    Sources sources;
    // Without a context all sources stay null, which empties the resolved lists and logs each key.
    if (context) {
        sources.materials = context->materialLibrary();
        sources.colors = context->colorLibrary();
        sources.environments = context->environmentLibrary();
        sources.backplates = context->backplateLibrary();
        sources.textures = context->textureLibrary();
    }
    return resolveItems(sources);
}

bool VFavoritesLibrary::resolveItems(const Sources& sources)
{
    for (VFavoriteLibrary* group : groups) {
        QList<VMaterialLibraryItem*> materials;
        for (const QString& key : group->keys(VFavoriteLibrary::Materials)) {
            auto* item = sources.materials
                             ? qobject_cast<VMaterialLibraryItem*>(sources.materials->findItem(key))
                             : nullptr;
            if (item)
                materials.append(item);
            else
                logMissing("material", key);
        }
        // Set even when nothing was found, so no pointers from an earlier resolution remain in the
        // group.
        group->setMaterials(materials);
        QList<VColorLibraryItem*> colors;
        for (const QString& key : group->keys(VFavoriteLibrary::Colors)) {
            VColorLibraryItem* item = sources.colors ? sources.colors->findItem(key) : nullptr;
            if (item)
                colors.append(item);
            else
                logMissing("color", key);
        }
        group->setColors(colors);
        group->setImages(
            VFavoriteLibrary::Environments,
            resolveImages(sources.environments, group->keys(VFavoriteLibrary::Environments), "environment"));
        group->setImages(
            VFavoriteLibrary::Backplates,
            resolveImages(sources.backplates, group->keys(VFavoriteLibrary::Backplates), "backplate"));
        group->setImages(VFavoriteLibrary::Textures,
                         resolveImages(sources.textures, group->keys(VFavoriteLibrary::Textures), "texture"));
    }
    // Missing items do not make the result false; they show up in the log alone.
    return true;
}
