// The body of the scene package's fuzz target, shared with the package tests that replay its
// corpus. The input is a package ".vsp" opened as the program opens one: its entry list read,
// then unpacked into one folder and into the content folders, both already holding files of
// the names a package brings most often ("scene.bip", "texture.png"), so that incoming files
// are compared with existing ones. Nothing may land outside the folders given.
#pragma once
#include "VImageCompareDialog.h"
#include "VScenePackage.h"
#include "fuzz/VFuzzSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace VFuzz
{

namespace ScenePackageDetail
{

inline void placeExistingFiles(const QString& folder)
{
    const char scene[] = "scene\n";   // even: skipped when it clashes
    const char texture[] = "texture"; // odd: overwritten when it clashes
    writeInput(folder + QStringLiteral("/scene.bip"), reinterpret_cast<const uint8_t*>(scene),
               sizeof scene - 1);
    writeInput(folder + QStringLiteral("/texture.png"), reinterpret_cast<const uint8_t*>(texture),
               sizeof texture - 1);
}

// Conflicts are answered by the existing file: odd sizes are overwritten, even ones skipped.
inline VScenePackage::Decision answer(const QString& existing, const QString&)
{
    const bool overwrite = QFileInfo(existing).size() % 2 == 1;
    return {overwrite ? VImageCompareDialog::Overwrite : VImageCompareDialog::Skip, false};
}

} // namespace ScenePackageDetail

// root: an empty folder of the caller's own, used for this input alone.
inline void openScenePackage(const uint8_t* data, size_t size, const QString& root)
{
    using namespace ScenePackageDetail;
    QDir(root).removeRecursively();
    const QString packagePath = root + QStringLiteral("/in.vsp");
    if (!writeInput(packagePath, data, size))
        return;
    VScenePackage::Folders folders;
    folders.target = root + QStringLiteral("/single");
    folders.scene = root + QStringLiteral("/content/Scenes");
    folders.environment = root + QStringLiteral("/content/Environments");
    folders.texture = root + QStringLiteral("/content/Textures");
    folders.environmentPatterns = QStringLiteral("*.hdr;*.exr");
    folders.texturePatterns = QStringLiteral("*.jpg;*.png;*.tif");
    for (const QString& folder : {folders.target, folders.scene, folders.texture})
        placeExistingFiles(folder);

    VScenePackage package(nullptr, answer);
    if (!package.readEntries(packagePath))
        return;
    for (const QString& entry : package.entries())
        if (!VScenePackage::isSafeEntryName(entry))
            abort();
    const QString inFolder = package.open(packagePath, VScenePackage::Mode::SingleFolder, folders, nullptr);
    if (!inFolder.isEmpty() &&
        QFileInfo(inFolder).absolutePath() != QFileInfo(folders.target).absoluteFilePath())
        abort();
    package.open(packagePath, VScenePackage::Mode::CopyToContentFolders, folders, nullptr);

    // Nothing beside the package and the folders it was given.
    const QSet<QString> allowed{QStringLiteral("in.vsp"), QStringLiteral("single"),
                                QStringLiteral("content")};
    for (const QString& name :
         QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!allowed.contains(name))
            abort();
    const QSet<QString> contentFolders{QStringLiteral("Scenes"), QStringLiteral("Environments"),
                                       QStringLiteral("Textures")};
    for (const QString& name :
         QDir(root + QStringLiteral("/content"))
             .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!contentFolders.contains(name))
            abort();
}

} // namespace VFuzz
