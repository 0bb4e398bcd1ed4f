/*
 * Maps a command code to the handler family that runs it and to the rule for the scene-modified
 * mark, by binary search in one constant table. The search relies on the rows being sorted by
 * code, and a check at compile time refuses a table that isn't. A code without a row gets a shared
 * fallback row, so the lookup returns a usable reference for any int and its caller needs no null
 * test. Nothing here changes at run time, so lookups need no lock and the reference stays valid.
 */
#include "render_api/tvkRT_command_table.h"

#include <algorithm>
#include <iterator>

#include "render_api/tvkRT_command.h"

namespace
{

using F = tvkRT_command_family;
using M = tvkRT_modified_rule;

// In code order. Syncs and cache swaps are bookkeeping, not edits: marking them would make
// every idle pass look like an unsaved change. (Callbacks do edit the scene: they mark it.)
// The realtime resolution follows the view's size, which the window's layout and the user's
// resizing change: a resize is no edit of the scene and asks nobody to save it.
// Only a save clears the mark: an OBJ export writes another file and leaves the scene's edits
// unsaved, so quitting after it still asks for them.
constexpr tvkRT_command_row kRows[] = {
    {RTC_UPDATE_ACTIVE_CAMERA, F::renderer, M::kept},
    {RTC_SET_CAMERA, F::renderer, M::kept},
    {RTC_USE_CAMERA, F::renderer, M::set},
    {RTC_REMOVE_CAMERA, F::renderer, M::set},
    {RTC_CAMERA_OWN_ENVIRONMENT, F::renderer, M::set},
    {RTC_SEPIA, F::renderer, M::kept},
    {RTC_FINAL_RENDER_PAUSE, F::renderer, M::kept},
    {RTC_BACKGROUND_RENDER, F::renderer, M::kept},
    {RTC_QUEUE_RENDER, F::renderer, M::kept},
    {RTC_SAVE_SCENE, F::renderer, M::cleared},
    {RTC_EXPORT_OBJ, F::renderer, M::kept},
    {RTC_CLEAR_SCENE, F::scene, M::set},
    {RTC_APPLY_INSTALLER_EDIT, F::renderer, M::set},
    {RTC_FREE_INSTALLER_EDIT, F::renderer, M::set},
    {RTC_ASSIGN_MATERIAL, F::scene, M::set},
    {RTC_HIDE_MATERIAL, F::scene, M::set},
    {RTC_HIDE_MATERIAL_LEAVE_OUT, F::scene, M::set},
    {RTC_SHOW_MATERIAL, F::scene, M::set},
    {RTC_SHOW_MATERIAL_LEAVE_OUT, F::scene, M::set},
    {RTC_HIDE_MATERIALS_NAMED, F::scene, M::set},
    {RTC_SHOW_MATERIALS_NAMED, F::scene, M::set},
    {RTC_APPLY_SHADER_EDIT, F::renderer, M::set},
    {RTC_FREE_SHADER_EDIT, F::renderer, M::set},
    {RTC_FAST_UPDATES, F::renderer, M::kept},
    {RTC_GROUP_TRANSFORM, F::scene, M::set},
    {RTC_GROUP_TRANSFORM_FAST, F::scene, M::set},
    {RTC_OBJECT_TRANSFORM, F::scene, M::set},
    {RTC_OBJECT_TRANSFORM_FAST, F::scene, M::set},
    {RTC_LIGHT_TRANSFORM, F::scene, M::set},
    {RTC_LIGHT_TRANSFORM_FAST, F::scene, M::set},
    {RTC_HIDE_OBJECT, F::scene, M::set},
    {RTC_SHOW_OBJECT, F::scene, M::set},
    {RTC_DELETE_OBJECT, F::scene, M::set},
    {RTC_UNDELETE_OBJECT, F::scene, M::set},
    {RTC_ROUNDED_EDGES, F::scene, M::set},
    {RTC_SET_BACKPLATE, F::shader, M::set},
    {RTC_RELOAD_BACKPLATE, F::shader, M::kept},
    {RTC_BACKPLATE_VISIBLE, F::shader, M::set},
    {RTC_ADJUST_BACKPLATE, F::shader, M::set},
    {RTC_SET_ENVIRONMENT, F::shader, M::set},
    {RTC_ENVIRONMENT_TRANSFORM_FAST, F::shader, M::set},
    {RTC_ENVIRONMENT_TRANSFORM, F::shader, M::set},
    {RTC_ENVIRONMENT_BRIGHTNESS, F::shader, M::set},
    {RTC_ENVIRONMENT_SIZE, F::shader, M::set},
    {RTC_ENVIRONMENT_GAMMA, F::shader, M::set},
    {RTC_ENVIRONMENT_VISIBLE, F::shader, M::set},
    {RTC_ENVIRONMENT_HEIGHT, F::shader, M::set},
    {RTC_FLAG_80000, F::shader, M::set},
    {RTC_RELOAD_ENVIRONMENT, F::shader, M::kept},
    {RTC_ENVIRONMENT_LIGHTING, F::shader, M::kept},
    {RTC_SHADOW_QUALITY, F::shader, M::set},
    {RTC_GROUND_SHADOWS, F::shader, M::set},
    {RTC_FLATTEN_GROUND, F::shader, M::set},
    {RTC_GROUND_REFLECTIONS, F::shader, M::set},
    {RTC_GROUND_SIZE, F::shader, M::set},
    {RTC_SHARP_SHADOWS, F::shader, M::set},
    {RTC_SHADOW_COLOR, F::shader, M::set},
    {RTC_GROUND_ILLUMINATION, F::shader, M::set},
    {RTC_BACKGROUND_COLOR, F::shader, M::set},
    {RTC_ANIMATION_TIME, F::scene, M::kept},
    {RTC_ILLUMINATION_MODE, F::renderer, M::set},
    {RTC_RESOLUTION, F::renderer, M::kept},
    {RTC_GLOBAL_ILLUMINATION, F::renderer, M::set},
    {RTC_RAY_BOUNCES, F::renderer, M::set},
    {RTC_ALPHA_CHANNEL, F::renderer, M::kept},
    {RTC_GRAPHICS_EFFECTS, F::renderer, M::kept},
    {RTC_ROW_REGION, F::renderer, M::kept},
    {RTC_REGION, F::renderer, M::kept},
    {RTC_VISIBILITY, F::scene, M::kept},
    {RTC_PAUSE, F::renderer, M::kept},
    {RTC_STEREO, F::renderer, M::kept},
    {RTC_SECOND_EFFECTS, F::renderer, M::kept},
    {RTC_STEREO_SEPARATION, F::renderer, M::kept},
    {RTC_THREADS, F::renderer, M::set},
    {RTC_SCENE_UNITS, F::scene, M::set},
    {RTC_RUN_CALLBACK, F::renderer, M::set},
    {RTC_FOCUSED_CAUSTICS, F::renderer, M::set},
    {RTC_GI_SWAP, F::renderer, M::kept},
    {RTC_GI_SWAP_WAIT, F::renderer, M::kept},
    {RTC_SYNC, F::renderer, M::kept},
    {RTC_MOVE_NODE, F::scene, M::set},
    {RTC_ANIMATION_UPDATE, F::renderer, M::set},
};

// Compares each row with the one before it. The test also refuses equal neighbours, so a code
// listed twice fails like one out of order: codes 5, 7, 7 stop at the last pair and give false. A
// new row goes where its numeric value puts it, not beside a related command.
constexpr bool strictly_increasing()
{
    // Starts at 1 because the body reads row i - 1.
    for (size_t i = 1; i < std::size(kRows); ++i)
        if (kRows[i - 1].code >= kRows[i].code)
            return false;
    return true;
}
// Without this check a misplaced row would still compile, and the binary search could miss codes
// that are in the table and silently give them the fallback's family and rule.
static_assert(strictly_increasing(), "one row per code, in code order");

// The 0 is only a filler: the lookup returns this row on a miss without comparing its code, so a
// caller can't read the code it asked for back from the row.
constexpr tvkRT_command_row kUnknown{0, F::renderer, M::set};

} // namespace

const tvkRT_command_row& tvkRT_command_lookup(int code)
{
    // Finds the first row whose code isn't below the wanted one. The comparison takes the row
    // first and the code second, the order lower_bound calls it in.
    const auto* row = std::lower_bound(std::begin(kRows), std::end(kRows), code,
                                       [](const tvkRT_command_row& r, int c) { return r.code < c; });
    // For a code that isn't listed, the search stops at the next higher row or at the end. With
    // rows 10 and 12, looking for 11 stops at 12, fails the equality test and gives the fallback.
    // The end test comes first because the end can't be dereferenced.
    return row != std::end(kRows) && row->code == code ? *row : kUnknown;
}
