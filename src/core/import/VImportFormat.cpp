/*
 * Classifies a path by what follows its last dot, without opening the file. A table is searched
 * first; a numbered name such as part.prt.12 is considered only when no row fits. Either way apply
 * turns the kinds and property bits into the caller's flags, which were cleared beforehand. A
 * separate check reads a file's first four bytes and does not touch the flags.
 */
#include "VImportFormat.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace
{

enum Property : unsigned {
    Tess = 1,
    Accurate = 2,
    Parts = 4,
    Choice = 8,
    Camera = 16,
    Nurbs = 32,
};

constexpr unsigned kCad = Tess | Accurate | Nurbs;

// Unused pattern and kind slots are null through aggregate initialisation, and the loops skip
// them. A row with two kinds sets both flags, as .prt does with proe and nx.
struct Row {
    const char* patterns[7];
    bool VImportFormat::*kinds[2];
    unsigned properties;
};

using F = VImportFormat;

// Tested in this order; the first row with a matching pattern decides.
const Row kRows[] = {
    {{".iges", ".igs"}, {&F::iges}, kCad | Parts},
    {{".wire"}, {&F::alias}, kCad | Parts},
    {{".3dm"}, {&F::rhino}, Nurbs},
    {{".bip", ".tsk"}, {&F::scene}, Camera},
    {{".stp", ".step"}, {&F::step}, kCad},
    {{".sld"}, {&F::solidworks}, kCad | Choice},
    {{".fbx"}, {&F::fbx}, Camera},
    {{".skp"}, {&F::sketchup}, Parts},
    {{".ipt", ".iam"}, {&F::inventor}, kCad},
    {{".dae"}, {&F::collada}, 0},
    {{".asm"}, {&F::proe, &F::solidedge}, kCad | Choice},
    {{".psm"}, {&F::solidedge}, kCad | Choice},
    {{".model", ".dlv", ".session", ".catpart", ".catproduct", ".catdrawing"}, {&F::catia}, kCad},
    {{".cgr"}, {&F::catia}, 0},
    {{".par"}, {&F::solidedge}, kCad | Choice},
    {{".prt"}, {&F::proe, &F::nx}, kCad},
    {{".3ds"}, {&F::max3ds}, 0},
    {{".pdf"}, {&F::pdf}, 0},
    {{".dwg"}, {&F::dwg}, Parts},
    {{".dxf"}, {&F::dxf}, Parts},
    {{".3dxml"}, {&F::xml3d}, kCad},
    {{".obj"}, {&F::obj}, Parts},
    {{".x_t"}, {&F::parasolid}, kCad},
    {{".jt"}, {&F::jt}, kCad},
    {{".ma", ".mb"}, {&F::maya}, Tess},
    {{".stl"}, {&F::stl}, 0},
    {{".abc"}, {&F::alembic}, 0},
    {{".sat"}, {&F::acis}, kCad},
    {{".zpr"}, {&F::zpr}, 0},
};

void apply(VImportFormat* format, bool VImportFormat::*const* kinds, unsigned properties)
{
    for (int i = 0; i < 2; ++i)
        if (kinds[i])
            format->*kinds[i] = true;
    // A non-zero mask result becomes true: kCad is 1 + 2 + 32 = 35, so 35 & 32 sets hasNurbsOption
    // while 35 & 4 leaves hasPartsOption false.
    format->hasTessellation = properties & Tess;
    format->hasAccurateTessellation = properties & Accurate;
    format->hasPartsOption = properties & Parts;
    format->hasImporterChoice = properties & Choice;
    format->hasCameraOption = properties & Camera;
    format->hasNurbsOption = properties & Nurbs;
}

// A versioned ProE file: a digit after the last "." and the name before it ending in an
// extension that begins with ".prt" or ".asm" (part.prt.12).
bool is_versioned_proe(const char* path, const char* lastDot)
{
    if (!std::isdigit(static_cast<unsigned char>(lastDot[1])))
        return false;
    // Finds the dot before the last one. For part.prt.12 the text from there is .prt.12, which the
    // prefix test accepts; part.12 has no such dot and is refused.
    const char* previous = nullptr;
    for (const char* p = path; p < lastDot; ++p)
        if (*p == '.')
            previous = p;
    if (!previous)
        return false;
    return extension_matches(previous, ".prt") || extension_matches(previous, ".asm");
}

} // namespace

bool VImportFormat::hasImporter() const
{
    // A .pdf path is recognised by is_import_extension yet answers false here, while .prt passes
    // because proe is set beside nx.
    const bool* kinds[] = {&proe,    &step,    &iges,      &inventor, &solidworks, &rhino,     &sketchup,
                           &collada, &alias,   &fbx,       &jt,       &max3ds,     &dwg,       &dxf,
                           &obj,     &xml3d,   &solidedge, &catia,    &scene,      &parasolid, &maya,
                           &stl,     &alembic, &acis,      &zpr};
    for (const bool* kind : kinds)
        if (*kind)
            return true;
    return false;
}

bool extension_matches(const char* extension, const char* pattern)
{
    // Only the pattern's length is compared, so .stpz matches .stp. A shorter extension fails at
    // its terminator and is not read past its end.
    for (; *pattern; ++pattern, ++extension)
        if (std::tolower(static_cast<unsigned char>(*extension)) !=
            std::tolower(static_cast<unsigned char>(*pattern)))
            return false;
    return true;
}

bool is_import_extension(VImportFormat* format, const char* path)
{
    // Clearing comes before the path check, so a null or unknown path leaves no flags from an
    // earlier call.
    std::memset(format, 0, sizeof *format);
    if (!path)
        return false;
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return false;
    for (const Row& row : kRows)
        for (const char* pattern : row.patterns)
            if (pattern && extension_matches(dot, pattern)) {
                apply(format, row.kinds, row.properties);
                return true;
            }
    if (is_versioned_proe(path, dot)) {
        bool VImportFormat::*const kinds[2] = {&F::proe, nullptr};
        apply(format, kinds, kCad);
        return true;
    }
    return false;
}

bool is_ole_compound_file(const char* path)
{
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return false;
    unsigned char head[4] = {};
    // A file shorter than four bytes counts as no match.
    const bool read = std::fread(head, 1, 4, file) == 4;
    std::fclose(file);
    return read && head[0] == 0xD0 && head[1] == 0xCF && head[2] == 0x11 && head[3] == 0xE0;
}
