// Merging below a group after an import: parts (sub-groups flattened into the group,
// world placement kept) and objects (placed meshes with the same material list joined
// into one mesh in the group's space).
#pragma once
#include "base/tvk_types.h"

void tvk_scene_hierarchy_merge(tvkScene* scene, tvkGroup* group, bool merge_objects, bool merge_parts);
