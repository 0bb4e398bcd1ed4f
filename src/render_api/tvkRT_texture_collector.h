// Collects the texture file names of shader trees, materials and a whole scene, and
// re-initialises the shaders that use one given file (so the file is read again).
#pragma once
#include "base/tvk_types.h"

struct tvkRT_texture_list;

class tvkRT_texture_collector
{
  public:
    static constexpr int kMaxSubShaders = 100;

    // list grows by the names found; capacity is the array's allocated size in entries.
    // exclude: a file name whose users are re-initialised, or null.
    tvkRT_texture_collector(tvkRT_texture_list* list, int* capacity, const char* exclude);

    void shader(tvkShader* shader);
    void material(tvkMaterial* material);
    // Visible objects' and geometries' materials of the whole tree; the realtime camera
    // shaders of camera items when include_cameras is set.
    void scene(tvkScene* scene, bool include_cameras);
    // Appends a heap copy of name, growing the array as needed.
    void append(const char* name);

  private:
    void group(tvkScene* scene, tvkGroup* group, bool include_cameras, int depth);
    void object(tvkScene* scene, const tvkObject* object);
    bool listed(const char* name) const;
    void reserve(int more);

    tvkRT_texture_list* m_list;
    int* m_capacity;
    const char* m_exclude;
};
