// A material template's folder: its materials and textures, renaming, copying, making and
// removing it.
#include "VMaterialTemplate.h"

#include "tvkRT_api.h"
#include "tvkRT_texture_list.h"
#include "runtime/tvk_files.h"
#include "runtime/tvk_memory.h"
#include "scene/tvk_material.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace
{

constexpr int kMaterialFileVersion = 3;
constexpr int kPathBufferSize = 1024;

tvkMaterial* findSceneMaterial(tvkScene* scene, const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    tvkMaterial* material = tvk_material_use(scene, utf8.constData());
    return material ? material : tvk_extra_material_find(scene, utf8.constData());
}

// The file names of the textures material uses, resolved on the engine's search path.
QStringList resolvedTextures(tvkRT_api* api, tvkMaterial* material)
{
    tvkRT_texture_list list;
    int capacity = 0;
    api->collect_material_textures(1, &material, &list, &capacity, nullptr);
    QStringList found;
    for (int i = 0; i < list.count; ++i) {
        char resolved[kPathBufferSize] = {};
        if (list.names[i] && tvk_fpath(list.names[i], resolved, sizeof resolved))
            found << QFile::decodeName(resolved);
        else
            qWarning().noquote() << "Could not locate texture: " + QString::fromUtf8(list.names[i]);
        // Freed whether or not the file was found, and only after the warning above has used it.
        // The array itself goes after its last entry.
        tvk_free(list.names[i]);
    }
    tvk_free(list.names);
    return found;
}

bool copyFiles(const QDir& from, const QDir& to, const QString& skipSuffix)
{
    // The copy stands to the left of the && below, so it is tried for each file: one failure turns
    // the result false but does not stop the rest. Sub-folders are not copied.
    bool ok = true;
    for (const QString& file : from.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        if (!file.endsWith(skipSuffix))
            ok = QFile::copy(from.filePath(file), to.filePath(file)) && ok;
    return ok;
}

} // namespace

bool VMaterialTemplate::isSafeName(const QString& name)
{
    // These names are joined to a folder path, where two dots or a separator would lead to another
    // folder: Steel.v2 passes, ../Steel does not.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

void VMaterialTemplate::collectMaterials(tvkRT_api* api)
{
    tvkScene* scene = api ? api->scene() : nullptr;
    if (!scene || path.isEmpty())
        return;
    const QDir folder(folderPath());
    // Taken once, before anything is written. Files added below are not in it, so the removal loop
    // does not touch them.
    const QStringList listing = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // The names the removal loop must spare. The rule file goes in first, or the loop would delete
    // it.
    QSet<QString> keep{QFileInfo(path).fileName()};
    // A material missing from the scene keeps its stored file; its textures are unknown then,
    // so no file but the material files can be told to be stray.
    bool materialMissing = false;
    QSet<QString> done;
    for (const VMaterialTemplateMapping& row : mappings) {
        if (row.dst.isEmpty() || done.contains(row.dst))
            continue;
        done.insert(row.dst);
        if (!isSafeName(row.dst)) {
            qWarning().noquote() << "Material name not usable as a file name: " + row.dst;
            continue;
        }
        const QString materialFile = row.dst + QStringLiteral(".mtl");
        // Marked before the scene lookup, so that the stored file survives when its material is
        // not in the scene.
        keep.insert(materialFile);
        tvkMaterial* material = findSceneMaterial(scene, row.dst);
        if (!material) {
            materialMissing = true;
            continue;
        }
        if (!listing.contains(materialFile)) {
            const QByteArray target = QFile::encodeName(folder.filePath(materialFile));
            // The names array points into these bytes, so they need a variable that lives until
            // the call returns.
            const QByteArray name = row.dst.toUtf8();
            const char* names[] = {name.constData()};
            if (!api->save_material_file(target.constData(), kMaterialFileVersion, names, &material, 1,
                                         nullptr, 0))
                qWarning().noquote() << "Could not write material file: " + folder.filePath(materialFile);
        }
        for (const QString& texture : resolvedTextures(api, material)) {
            const QString fileName = QFileInfo(texture).fileName();
            keep.insert(fileName);
            if (!listing.contains(fileName) && !QFile::copy(texture, folder.filePath(fileName)))
                qWarning().noquote() << "Could not copy texture: " + texture;
        }
    }
    // Say the rows name Gold, found with texture gold.png, and Wood, missing from the scene.
    // Gold.mtl, gold.png and Wood.mtl stay, and an unused Iron.mtl goes. A stored wood.png stays
    // too, as it may belong to Wood; with both materials found it would go unless one of them used
    // it.
    for (const QString& file : listing) {
        if (keep.contains(file))
            continue;
        if (materialMissing && !file.endsWith(QLatin1String(".mtl")))
            continue;
        QFile::remove(folder.filePath(file));
    }
}

bool VMaterialTemplate::rename(const QString& newName)
{
    if (!isSafeName(newName) || path.isEmpty())
        return false;
    QDir parent = QFileInfo(folderPath()).dir();
    const QString oldFolder = QFileInfo(folderPath()).fileName();
    const QString oldRuleFile = QFileInfo(path).fileName();
    // An existing target is refused, and that includes the folder's own current name.
    if (parent.exists(newName) || !parent.rename(oldFolder, newName))
        return false;
    const QDir moved(parent.filePath(newName));
    // The path has to name the new folder before save() writes to it. The null API leaves the
    // material files alone, as they moved with the folder.
    path = moved.filePath(newName + QStringLiteral(".vmt"));
    if (!save(nullptr))
        return false;
    // The old rule file goes only after the new one is stored. A folder Steel may hold Brass.vmt:
    // when it is renamed to Brass, both rule names are equal, and removing the old one would
    // delete the file just saved.
    if (oldRuleFile != QFileInfo(path).fileName())
        QFile::remove(moved.filePath(oldRuleFile));
    return true;
}

bool VMaterialTemplate::duplicateFrom(const QString& newName, const VMaterialTemplate& source)
{
    if (!isSafeName(newName) || source.path.isEmpty())
        return false;
    const QDir sourceFolder(source.folderPath());
    QDir parent = QFileInfo(source.folderPath()).dir();
    if (parent.exists(newName) || !parent.mkdir(newName))
        return false;
    const QDir folder(parent.filePath(newName));
    path = folder.filePath(newName + QStringLiteral(".vmt"));
    // The source's rule file is left out, since save() below writes one under the new name. A
    // failed copy is only logged.
    if (!copyFiles(sourceFolder, folder, QStringLiteral(".vmt")))
        qWarning().noquote() << "Not every file of the template was copied to " + folder.path();
    sourceType = source.sourceType;
    // The rows come from the source in memory, not from its rule file, so changes not yet saved
    // are copied too.
    mappings = source.mappings;
    return save(nullptr);
}

VMaterialTemplate* VMaterialTemplate::create(const QString& folder, const QString& name, tvkRT_api* api)
{
    if (!isSafeName(name) || folder.isEmpty())
        return nullptr;
    const QDir parent(folder);
    if (!parent.mkpath(name))
        return nullptr;
    // The caller owns the returned template; if the save fails, the object is deleted here.
    auto* created = new VMaterialTemplate(false);
    created->path = QDir(parent.filePath(name)).filePath(name + QStringLiteral(".vmt"));
    if (!created->save(api)) {
        delete created;
        return nullptr;
    }
    return created;
}

bool VMaterialTemplate::removeFolder(const QString& ruleFilePath)
{
    const QFileInfo rule(ruleFilePath);
    QDir folder = rule.absoluteDir();
    for (const QString& file : folder.entryList(QDir::Files | QDir::Hidden))
        folder.remove(file);
    // Read before cdUp(), which turns folder into its parent, where rmdir() then works. Since
    // rmdir() removes only an empty folder, one with sub-folders stays and the result is false.
    const QString folderName = folder.dirName();
    return folder.cdUp() && folder.rmdir(folderName);
}

bool import_mtl_materials(const VMaterialTemplate& materialTemplate, tvkRT_api* api)
{
    if (!api || materialTemplate.path.isEmpty())
        return true;
    const QDir folder(materialTemplate.folderPath());
    for (const QString& file : folder.entryList({QStringLiteral("*.mtl")}, QDir::Files, QDir::Name)) {
        const QString filePath = folder.filePath(file);
        // A file that fails to load is logged and the next one is tried.
        if (!api->load_material_file(QFile::encodeName(filePath).constData()))
            qDebug().noquote() << "Could not load material file: " + filePath;
    }
    return true;
}

QString template_material_name(tvkRT_api* api, int number)
{
    tvkScene* scene = api ? api->scene() : nullptr;
    if (!scene)
        return {};
    const tvkMaterial* material = tvk_material_from_id(scene, number);
    // An id wins over an index. With five materials and neither id 3 nor id 5 in use, number 3
    // gives the material at index 3, while 5 is out of range and gives an empty name.
    if (!material && number >= 0 && number < tvk_material_count(scene))
        material = tvk_material_from_index(scene, number);
    return material ? QString::fromStdString(material->name) : QString();
}
