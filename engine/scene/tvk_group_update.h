// Updating an earlier import from a new read of the same model: the parts of the new read are
// matched with the earlier ones by kind, name and place in the hierarchy (the n-th part of a
// name with the n-th), a matched part takes the new geometry and placement and keeps its
// materials, its id and its item (so the scene tree and the user's choices stay), and a part
// the earlier import lacks is moved over whole. Parts the new read lacks are kept.
#pragma once
#include "base/tvk_types.h"

// Merges the content of fresh into target; fresh keeps what was not moved, for the caller to
// destroy. Geometry no longer shown by anything is freed.
void tvk_group_update_in_place(tvkScene* scene, tvkGroup* target, tvkGroup* fresh);
