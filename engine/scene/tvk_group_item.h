// One entry of a group's item chain: it holds a sub-group, an object or instance, a
// light, an animation, a camera or a material. Item ids are scene-unique and share one
// space with object ids (an object's item carries the object's id).
#pragma once
#include <cstdint>
#include <string>

#include "base/tvk_types.h"

enum tvkItem_kind : int {
    tvkITEM_OBJECT = 0,
    tvkITEM_ANIMATION = 1,
    tvkITEM_INSTANCE = 2,
    tvkITEM_GEOMETRY = 3,
    tvkITEM_GROUP = 4,
    tvkITEM_LIGHT = 5,
    tvkITEM_CAMERA = 6,
    tvkITEM_MATERIAL = 7,
    tvkITEM_SUBPART = 8
};

// Item flag bit 0: visible / included.
constexpr int32_t tvkITEM_VISIBLE = 0x1;

class tvkGroup_item
{
  public:
    tvkGroup_item(tvkScene* scene, int kind);

    tvkScene* scene;
    tvkGroup_item* next = nullptr; // next item of the owning group's chain
    tvkGroup* owner = nullptr;     // owning group
    int kind;
    int32_t id = 0; // 0 until tvk_group_item_get_id or registration
    int32_t flags = tvkITEM_VISIBLE;
    std::string name;

    // What the item holds (one of them, by kind).
    tvkGroup* group = nullptr;
    tvkObject* object = nullptr; // object or instance object
    tvkLight* light = nullptr;
    tvkAnimation* animation = nullptr;
    tvkCamera* camera = nullptr;
    tvkMaterial* material = nullptr;

    int32_t material_slot = -1; // material id the item asks for (-1 none)
    // Material item block: marked flag and transform.
    bool marked = false;
    double transform[16];

    // Deep copy into scene (objects become new instances of the same geometry, animations
    // are copied); not linked into any chain and without an id.
    tvkGroup_item* clone(tvkScene* target) const;
    // Centre of the innermost object's local geometry box; false when none.
    bool get_local_center(double out[3]) const;
    // The item's pivot (mode 1: the local centre in world space, else the origin).
    void get_pivot_point(int mode, double out[3]) const;
};

int32_t tvk_group_item_get_id(tvkGroup_item* item);
// Moves item below parent (a group item; an animation may also go to an object or
// instance item) keeping its world placement. Subparts cannot move; an animation cannot go
// below a subpart; a group cannot go below itself. false with the message in error.
bool tvk_group_item_move(tvkGroup_item* item, tvkGroup_item* parent, const char** error);
// The same with the target group given directly (the root has no item of its own).
bool tvk_group_item_move_to_group(tvkGroup_item* item, tvkGroup* group, const char** error);
// Both with the item placed right after the sibling `after` of the new parent (null or a
// sibling elsewhere: at the end).
bool tvk_group_item_move(tvkGroup_item* item, tvkGroup_item* parent, tvkGroup_item* after,
                         const char** error);
bool tvk_group_item_move_to_group(tvkGroup_item* item, tvkGroup* group, tvkGroup_item* after,
                                  const char** error);
tvkGroup_item* tvk_group_item_from_id(tvkScene* scene, int32_t id);
