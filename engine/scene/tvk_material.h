// Materials: id, name, flags and three shader slots (0 = surface), with look-ups, clones
// with a deep shader copy, unique copy names, extra materials and the name mapping that
// reads apply.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scene/tvk_parameter_set.h"
#include "base/tvk_types.h"

enum tvkMaterial_flag : int32_t {
    tvkMATERIAL_HIDDEN = 0x4,
    tvkMATERIAL_NOT_WRITTEN = 0x8,
    tvkMATERIAL_LIBRARY = 0x10,
    tvkMATERIAL_MARKED = 0x20,
    tvkMATERIAL_GI_STORAGE = 0x200
};

class tvkMaterial
{
  public:
    static constexpr int kSlots = 3;

    tvkMaterial() = default;
    std::string name;
    int32_t id = -1;
    int32_t flags = 0;
    tvkShader* shaders[kSlots] = {nullptr, nullptr, nullptr};
    int32_t version = 0;
    std::vector<unsigned char> icon; // '0' + PNG
    void* image_base = nullptr;
    tvkParameter_set extra;

    tvkShader* shader() const { return shaders[0]; }
    // Light when its surface shader is one of the light definitions.
    bool is_light() const;
};

tvkMaterial* tvk_material_get(tvkScene* scene, int32_t id);
tvkMaterial* tvk_material_from_id(tvkScene* scene, int32_t id);
tvkMaterial* tvk_material_from_index(tvkScene* scene, int index);
int tvk_material_index(tvkScene* scene, const tvkMaterial* material);
int tvk_material_count(tvkScene* scene);
// Exact (case-sensitive) name; flags do not narrow the search.
tvkMaterial* tvk_material_find(tvkScene* scene, const char* name, int flags = 0);
tvkMaterial* tvk_material_use(tvkScene* scene, const char* name, int flags = 0);
// New empty material owned by nobody yet (add it, or free it with tvk_material_free).
tvkMaterial* tvk_material_create(const char* name);
void tvk_material_free(tvkMaterial* material);
// Adds to the scene (taking ownership) under a unique name: a taken name gets a copy name.
// Keeps the material's id when free, else gives it a fresh one.
tvkMaterial* tvk_material_add(tvkScene* scene, tvkMaterial* material, const char* name = nullptr);
// Removes from the scene and frees.
bool tvk_material_remove(tvkScene* scene, tvkMaterial* material);
// New material in scene with its own id and a deep copy of source's shader tree. Flags
// of the clone: the source's without hidden, not-written and marked, plus the library and
// marked bits of flags.
tvkMaterial* tvk_material_clone(tvkScene* scene, const tvkMaterial* source, const char* name, int flags);
// "%s #%d" with the number after the last '#' replaced, numbers 1…4095; heap (tvk_free).
char* tvk_material_create_unique_name_for_copy(tvkScene* scene, const tvkMaterial* material, int flags);
char* tvk_material_unique_name(tvkScene* scene, const char* name);
void tvk_material_rename(tvkScene* scene, tvkMaterial* material, const char* name);
bool tvk_material_active(const tvkMaterial* material);
// Drops materials no object, light or item uses.
void tvk_material_remove_project_materials(tvkScene* scene);

const std::vector<tvkMaterial*>& tvk_extra_materials_get(tvkScene* scene);
tvkMaterial* tvk_extra_material_find(tvkScene* scene, const char* name);
void tvk_extra_materials_clear(tvkScene* scene);

void tvk_material_mapping_clear(tvkScene* scene);
void tvk_material_mapping_add(tvkScene* scene, const char* source, const char* target);
// Target name of a mapped source name, or nullptr.
const char* tvk_material_mapping_find(tvkScene* scene, const char* source);
