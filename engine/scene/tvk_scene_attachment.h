// State a layer above the scene model keeps for one scene (the tracing state, the outputs, the
// shading caches). The scene owns it: one slot per attachment type, made on first use and
// destroyed with the scene, in reverse order of attachment, before the scene's records. So a
// scene that later takes the same address starts without any of it.
#pragma once

class tvkScene_attachment
{
  public:
    tvkScene_attachment() = default;
    virtual ~tvkScene_attachment() = default;
    tvkScene_attachment(const tvkScene_attachment&) = delete;
    tvkScene_attachment& operator=(const tvkScene_attachment&) = delete;
};

// A new slot number, unique in the process.
int tvk_scene_attachment_new_slot();

// The slot of attachment type T (the same number in every translation unit).
template <class T> int tvk_scene_attachment_slot()
{
    static const int slot = tvk_scene_attachment_new_slot();
    return slot;
}
