// What a model file is, told by its extension: one flag per format kind and the properties
// that decide which import options apply to it.
#pragma once

struct VImportFormat {
    // Kinds.
    bool proe, step, iges, inventor, solidworks, rhino, sketchup, collada, alias, fbx, jt, pdf, max3ds, dwg,
        dxf, obj, xml3d, solidedge, catia, scene, parasolid, nx, maya, stl, alembic, acis, zpr;
    // Properties.
    bool hasTessellation, hasAccurateTessellation, hasPartsOption, reserved, hasImporterChoice,
        hasCameraOption, hasNurbsOption;

    // Whether any kind other than pdf and nx is set: the formats some importer takes.
    bool hasImporter() const;
};
static_assert(sizeof(VImportFormat) == 34, "one byte per flag");

// Clears the record, fills it from the file name's extension and returns whether the file
// can be imported.
bool is_import_extension(VImportFormat* format, const char* path);
// Whether the extension (from its ".") begins with the pattern, letters compared without case.
bool extension_matches(const char* extension, const char* pattern);
// Whether the file opens and begins with the bytes D0 CF 11 E0 (an OLE compound file).
bool is_ole_compound_file(const char* path);
