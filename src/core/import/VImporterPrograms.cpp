#include "VImporterPrograms.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <iterator>

namespace
{

struct Program {
    const char* name;
    QStringList patterns;
};

// The CAD importer reads STEP (also gzip-compressed, ".stpz") and IGES; the mesh importers one format each
// (assimp reads the DXF drawings of AutoCAD, not its binary DWG files).
const Program kPrograms[] = {
    {"tarvik_geometry", {"*.stp", "*.step", "*.stpz", "*.iges", "*.igs"}},
    {"tarvik_geometry_obj", {"*.obj"}},
    {"tarvik_geometry_stl", {"*.stl"}},
    {"tarvik_geometry_fbx", {"*.fbx"}},
    {"tarvik_geometry_3ds", {"*.3ds"}},
    {"tarvik_geometry_dwg", {"*.dxf"}},
    {"tarvik_geometry_collada", {"*.dae"}},
};

} // namespace

bool is_shipped_importer(const std::string& program)
{
    return std::any_of(std::begin(kPrograms), std::end(kPrograms),
                       [&](const Program& each) { return program == each.name; });
}

QStringList readable_model_patterns(const QString& importerFolder)
{
    QStringList patterns = {QStringLiteral("*.bip"), QStringLiteral("*.vsp")};
    const QDir folder(importerFolder);
    for (const Program& program : kPrograms) {
        const QFileInfo file(folder.filePath(QLatin1String(program.name)));
        if (file.isFile() && file.isExecutable())
            patterns += program.patterns;
    }
    return patterns;
}
