// The body of the material packages' fuzz target, shared with the tests that replay its
// corpus. The input is a package ".vmp" (a zip archive with "Configuration.xml") imported into
// a material library of the caller's folder as the library window imports it; every file it
// brings in must land in the library's folder or its texture folder.
#pragma once
#include "VLibraryFolder.h"
#include "VMaterialLibrary.h"
#include "fuzz/VFuzzSupport.h"

#include <QDir>
#include <QDirIterator>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace VFuzz
{

namespace MaterialPackageDetail
{

// Every file below root lies in one of the folders.
inline bool onlyBelow(const QString& root, const QStringList& folders)
{
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        bool inside = false;
        for (const QString& folder : folders)
            inside = inside || file.startsWith(folder + QLatin1Char('/'));
        if (!inside)
            return false;
    }
    return true;
}

} // namespace MaterialPackageDetail

// folder: a folder of the caller's own; the library's folders are made below it afresh.
inline void importMaterialPackage(const uint8_t* data, size_t size, const QString& folder)
{
    const QString root = folder + QStringLiteral("/library");
    QDir(root).removeRecursively();
    const QString materials = root + QStringLiteral("/Lib"), textures = root + QStringLiteral("/Tex");
    QDir().mkpath(materials);
    QDir().mkpath(textures);
    const QString package = folder + QStringLiteral("/Input.vmp");
    if (!writeInput(package, data, size))
        return;
    QList<VLibraryFolder*> folders{new VLibraryFolder(materials, false, false, false)};
    {
        VMaterialLibrary library(folders, QStringLiteral("*.mtl"));
        library.setTextureFolder(textures);
        QStringList imported;
        library.importFiles(nullptr, {package}, nullptr, false, &imported);
    }
    qDeleteAll(folders);
    if (!MaterialPackageDetail::onlyBelow(root, {materials, textures}))
        abort();
}

} // namespace VFuzz
