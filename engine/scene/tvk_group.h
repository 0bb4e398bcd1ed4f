// Groups of the model hierarchy: a chain of items with the group's matrices, flags,
// scene-set names and world box. full = local * reference * parent full.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scene/tvk_parameter_set.h"
#include "base/tvk_types.h"

// Group flag word.
enum tvkGroup_flag : int32_t {
    tvkGROUP_KEEP_ROW = 0x1,
    tvkGROUP_EXPANDED = 0x2,
    tvkGROUP_MODEL = 0x4,
    tvkGROUP_DELETED = 0x800,
    tvkGROUP_HIDDEN_ROW = 0x1000,
    tvkGROUP_NOT_WRITTEN = 0x2000, // transient mark, stripped when flags are written
    tvkGROUP_HIDDEN = 0x4000,
    tvkGROUP_ONE_UNIT = 0x10000,
    tvkGROUP_SCENE_SET = 0x24000
};

class tvkGroup
{
  public:
    explicit tvkGroup(tvkScene* scene);

    tvkScene* scene;
    std::string name;
    tvkGroup_item* first = nullptr; // item chain (each item's next)
    tvkGroup_item* last = nullptr;
    tvkGroup* parent = nullptr;
    tvkGroup_item* holding_item = nullptr; // null for the root
    std::vector<tvkGroup*> attached;       // second list: groups attached to this one
    int32_t flags = 0;
    bool include = true;
    bool marked = true;           // marked for output
    std::string scene_set;        // "model set" (empty = none)
    std::string scene_set_camera; // "model set camera"
    std::string source_file;
    double local[16];     // user's (base)
    double reference[16]; // source's own transform
    double full[16];      // world
    double texture[16];
    bool has_reference = false; // keeps its own transform
    double box_min[3];
    double box_max[3];
    std::string accel_name;
    void* accel = nullptr;
    tvkObject* reference_object = nullptr;
    tvkParameter_set extra; // further keys read with the group

    int32_t id() const;
    // Appends an item (or inserts it after sibling when given).
    void add_group_item(tvkGroup_item* item, tvkGroup_item* after = nullptr);
    // Unlinks an item from the chain (the item is not freed).
    bool remove_group_item(tvkGroup_item* item);
    // Links group under this one through a new group item; after = sibling item or null.
    tvkGroup_item* add_group(tvkGroup* group, int position = -1, tvkGroup_item* after = nullptr);
    tvkGroup_item* add_animation(tvkAnimation* animation, bool visible = true);
    bool is_empty() const;
    void set_accel(void* structure, const char* kind = "auto2");
    void set_local_transform(const double m[16]);
    void set_texture_transform(const double m[16]);
    // Deep copy (items, objects as new instances, animations), not linked into the tree.
    tvkGroup* clone(tvkScene* target, bool linked = false) const;
    int item_count() const;
    // Finds a direct child item by kind and name.
    tvkGroup_item* find_child(int kind, const char* name) const;
};

// Empty group under parent, with its group item appended.
tvkGroup* tvk_group_add(tvkGroup* parent, const char* name);
