// Material files: versioned scene-language texts holding material blocks, as the material
// libraries and the material editor keep them. A file read adds its materials to the scene
// and is described by a tvkRT_material_file with one entry per material.
#pragma once
#include <string>

#include "base/tvk_types.h"

struct tvkRT_material_entry {
    tvkRT_material_entry* next = nullptr;
    tvkMaterial* material = nullptr;     // added to the scene
    char name[256] = {};                 // the material's name, cut to 255 characters
    const unsigned char* icon = nullptr; // the scene icon's data, or null
    int icon_size = 0;
};

struct tvkRT_material_file {
    char* path = nullptr; // heap copy (tvk_free)
    tvkRT_material_entry* first = nullptr;
    tvkRT_material_file* next = nullptr;
    int version = 1; // 1 to 4
};

void tvkRT_free_material_entries(tvkRT_material_entry* first);
// Frees a chain of file records with their entries.
void tvkRT_free_material_files(tvkRT_material_file* first);

// Reads the file's materials through the scene's builder and adds them to the scene (flag
// 0x10, the file version, the scene icon when they have none). Null (with a warning) when
// the file cannot be read or is no material file of a known version.
tvkRT_material_file* tvkRT_read_material_file(tvkScene* scene, const char* path);

// Writes version (4 when below 1), the header lines, for versions below 4 the file icon,
// then one block per material under names[i] (its own name when null). The old file is
// replaced only when the new one is written whole; false (with a warning) otherwise.
bool tvkRT_write_material_file(tvkScene* scene, const char* path, const std::string& version_text,
                               int version, const char* const* names, tvkMaterial* const* materials,
                               int count, const unsigned char* icon, int icon_size);
