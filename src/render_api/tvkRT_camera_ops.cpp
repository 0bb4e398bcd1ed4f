/*
 * Moves camera state between VCameraRecord values and the scene's named cameras, with the camera
 * called "active" serving as the view. Writing a record changes the chosen camera first and then
 * goes through tvkRT_camera_activate, which copies it over "active", selects that and asks for a
 * render update. Lens values pass between cameras as a tvkLens_block, so each copy gets a lens
 * object apart from its source, while environments are either the shared shader or a clone marked
 * by tvkCAMERA_VIEWSET. The builders at the end pack some of these steps into queued commands,
 * which tvkRT_camera_run_command unpacks and runs.
 */
#include "render_api/tvkRT_camera_ops.h"
#include "shading/tvk_camera_shader_codes.h"

#include <cmath>
#include <cstring>

#include "VCameraRecord.h"
#include "render_api/tvkRT_camera_shader.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_context.h"
#include "defs/tvk_options.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_camera.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_math.h"
#include "scene/tvk_shader.h"
#include "shading/tvk_info_shader.h"

namespace
{

// Reserved name: save and remove refuse it, and activation creates the camera when it is missing.
constexpr const char* kActive = "active";
constexpr const char* kLastActive = "last_active";
constexpr const char* kLensShader = "rtrt_dof_effect";
constexpr double kPi = 3.14159265358979323846;

tvkLens_block default_lens_block()
{
    tvkLens_block block{};
    block.fstop = 1.4f;
    block.focus_distance = 5.0f;
    block.present = 0;
    return block;
}

// block is reset to the defaults before the query, so it holds defined values even when the result
// is false. A null lens gives false without a shader call.
bool read_lens(const tvkRT_camera_env& env, tvkShader* lens, tvkLens_block& block)
{
    block = default_lens_block();
    return lens && tvk_call_info_shader(env.ray, lens, tvkINFO_LENS_GET, &block) != 0;
}

// A new lens shader carrying block; null (with a warning) when the engine has no lens.
tvkShader* make_lens(const tvkRT_camera_env& env, const tvkLens_block& block)
{
    tvkShader* lens = tvk_shader_create(env.scene, kLensShader);
    if (!lens) {
        tvk_warning("Cannot find shader \"%s\"\n", kLensShader);
        return nullptr;
    }
    // The block counts in millimetres and the shader parameter in metres: 50 becomes 0.05.
    const float focal_length_m = block.focal_length_mm * 0.001f;
    lens->set_parameter("focal_dist", tvkFLOAT, &block.focus_distance);
    lens->set_parameter("focal_length", tvkFLOAT, &focal_length_m);
    lens->set_parameter("fstop", tvkFLOAT, &block.fstop);
    return lens;
}

// With depth of field off the camera just loses its lens pointer. With it on, an existing lens
// takes the new values in place, and only a camera without one gets a new shader; that stays null
// when make_lens finds no lens shader.
void give_lens(const tvkRT_camera_env& env, tvkCamera* camera, const VCameraRecord& record)
{
    if (!record.depthOfField) {
        camera->lens = nullptr;
        return;
    }
    tvkLens_block block{};
    block.fstop = record.fStop;
    block.focus_distance = record.focusDistance;
    block.focal_length_mm = record.focalLength;
    block.present = 1;
    if (camera->lens)
        tvk_call_info_shader(env.ray, camera->lens, tvkINFO_LENS_SET, &block);
    else
        camera->lens = make_lens(env, block);
}

// A lens of target's own with the values of source's lens (none when source has none).
void copy_lens(const tvkRT_camera_env& env, const tvkCamera& source, tvkCamera& target, bool reuse_target)
{
    tvkLens_block block;
    if (!read_lens(env, source.lens, block)) {
        target.lens = nullptr;
        return;
    }
    // Reuse needs a lens object distinct from the source's, since a shared one would tie the focus
    // of both cameras together. When the shader answers 0 to the new values, control falls through
    // to a fresh lens.
    if (reuse_target && target.lens && target.lens != source.lens &&
        tvk_call_info_shader(env.ray, target.lens, tvkINFO_LENS_SET, &block))
        return;
    target.lens = make_lens(env, block);
}

void write_record(const tvkRT_camera_env& env, tvkCamera* camera, const VCameraRecord& record)
{
    for (int i = 0; i < 3; ++i) {
        camera->position[i] = record.position[i];
        camera->direction[i] = record.direction[i];
        camera->up[i] = record.up[i];
        camera->look_at[i] = record.lookAt[i];
    }
    // The engine's byte carries the record's last byte, so a written record reads back whole.
    camera->changed = record.hasLookAt;
    // The record holds the full angle: 40 is stored as halves of 20, which tvkRT_camera_read adds
    // up to 40 again.
    for (float& half : camera->half_angles)
        half = record.fieldOfView * 0.5f;
}

void write_flags(tvkCamera* camera, const VCameraRecord& record)
{
    // Only set_camera_own_environment hands out an environment of its own.
    const int32_t own = camera->flags & record.flags & tvkCAMERA_VIEWSET;
    // VIEWSET survives only when both the camera and the record carry it, so a record can clear
    // the bit but never set it. The other bits come from the record as they are.
    camera->flags = (static_cast<int32_t>(record.flags) & ~tvkCAMERA_VIEWSET) | own;
}

void write_projection(const tvkRT_camera_env& env, tvkCamera* camera, const VCameraRecord& record)
{
    if (!record.orthographic) {
        // The window keeps its old numbers here; they count only while orthographic is set.
        camera->orthographic = 0;
        return;
    }
    const tvkOptions* options = env.scene->options();
    // A width of zero or less becomes 1, which keeps the division below defined.
    const double width = options->realtime_width > 0 ? options->realtime_width : 1;
    const double height = options->realtime_height;
    // Half the view's width at record.distance; pi / 360 turns the full angle in degrees into half
    // of it in radians. An angle of 90 and a distance of 2 give d = 2, so a 1000 by 500 image gets
    // the window -2, 2, -1, 1.
    const double d = std::tan(record.fieldOfView * kPi / 360.0) * record.distance;
    camera->orthographic = 1;
    camera->window[0] = static_cast<float>(-d);
    camera->window[1] = static_cast<float>(d);
    camera->window[2] = static_cast<float>(-(height / width) * d);
    camera->window[3] = static_cast<float>((height / width) * d);
}

void write_camera(const tvkRT_camera_env& env, tvkCamera* camera, const VCameraRecord& record,
                  bool copy_shader)
{
    write_record(env, camera, record);
    tvkShader* shared = env.shared();
    if (copy_shader && camera->environment && camera->environment != shared &&
        ((camera->flags | static_cast<int32_t>(record.flags)) & tvkCAMERA_VIEWSET))
        tvkRT_camera_copy_shader(env, shared, camera->environment);
    // Must follow the shader copy above, whose test needs the camera's old flags: a camera that
    // had VIEWSET and gets a record without it would otherwise miss the copy.
    write_flags(camera, record);
    // The record is in world space already. Any other matrix would make tvkRT_camera_read
    // transform the look-at point again and return a different one.
    tvk_m16_identity(camera->matrix);
    write_projection(env, camera, record);
    give_lens(env, camera, record);
    // Comes last because activation copies the finished camera, lens included, over "active".
    tvkRT_camera_activate(env, camera);
}

tvkCamera* new_active_from(const tvkRT_camera_env& env, const tvkCamera& source)
{
    auto* active = new tvkCamera;
    *active = source;
    active->name = kActive;
    // Cleared before tvk_camera_add puts the new camera into the scene's list.
    active->next = nullptr;
    // There is no earlier lens of its own to reuse, so "active" gets a new one rather than sharing
    // the source's.
    copy_lens(env, source, *active, false);
    active->environment = env.shared();
    tvk_camera_add(env.scene, active, false);
    return active;
}

} // namespace

void tvkRT_camera_read(const tvkRT_camera_env& env, const tvkCamera* camera, VCameraRecord* record)
{
    double position[3], direction[3], up[3], look_at[3];
    camera->get_position_direction_up(position, direction, up);
    // The stored look-at is in the camera's own space, so it goes through the matrix to reach
    // world space like the other vectors.
    tvk_m16_transform_point(camera->matrix, camera->look_at, look_at);
    for (int i = 0; i < 3; ++i) {
        record->position[i] = static_cast<float>(position[i]);
        record->direction[i] = static_cast<float>(direction[i]);
        record->up[i] = static_cast<float>(up[i]);
        record->lookAt[i] = static_cast<float>(look_at[i]);
    }
    record->hasLookAt = camera->changed;
    record->flags = static_cast<uint32_t>(camera->flags);
    record->fieldOfView = camera->half_angles[0] + camera->half_angles[1];
    record->orthographic = camera->orthographic != 0;
    tvkLens_block block;
    if (read_lens(env, camera->lens, block)) {
        record->depthOfField = 1;
        record->focusDistance = block.focus_distance;
        record->fStop = block.fstop;
        record->focalLength = block.focal_length_mm;
    } else {
        // The focus, f-stop and focal length fields keep whatever the caller's record held, so
        // they mean something only when depthOfField is 1.
        record->depthOfField = 0;
    }
}

bool tvkRT_camera_set_named(const tvkRT_camera_env& env, const char* name, const VCameraRecord& record,
                            bool copy_shader)
{
    tvkCamera* camera = name ? tvk_camera_get(env.scene, name) : nullptr;
    if (!camera)
        return false;
    write_camera(env, camera, record, copy_shader);
    return true;
}

void tvkRT_camera_set_active(const tvkRT_camera_env& env, const VCameraRecord& record)
{
    tvkCamera* camera = tvk_camera_get(env.scene, kActive);
    // Without an "active" camera the scene's current one takes the record, and activating it then
    // creates "active". A scene with no camera is left as it is.
    if (!camera)
        camera = tvk_camera_get(env.scene);
    if (camera)
        write_camera(env, camera, record, false);
}

void tvkRT_camera_activate(const tvkRT_camera_env& env, tvkCamera* camera)
{
    tvkCamera* active = tvk_camera_get(env.scene, kActive);
    if (!active)
        active = new_active_from(env, *camera);
    // When the view itself was written there is nothing to copy, and only the unlocking, selection
    // and update below remain.
    if (camera != active) {
        tvkShader* kept_lens = active->lens;
        *active = *camera;
        // "active" keeps its own lens object but takes the camera's depth of field, so a
        // recalled camera shows the focus it was stored with.
        active->lens = kept_lens;
        copy_lens(env, *camera, *active, true);
        // The view always renders with the shared shader. A camera with an environment of its own
        // therefore has its settings copied into that shader instead of lending its pointer.
        if ((camera->flags & tvkCAMERA_VIEWSET) && camera->environment && env.shared() &&
            camera->environment != env.shared())
            tvkRT_camera_copy_shader(env, camera->environment, env.shared());
        active->environment = env.shared();
    }
    // A locked stored camera must not lock the view that was copied from it.
    active->flags &= ~tvkCAMERA_LOCKED;
    tvk_camera_use(env.scene, kActive);
    tvk_render_update(env.scene);
}

bool tvkRT_camera_save(const tvkRT_camera_env& env, const char* name)
{
    tvkCamera* active = tvk_camera_get(env.scene, kActive);
    if (!active) {
        tvk_warning("No active camera?\n");
        return false;
    }
    // Null and "active" are refused without a warning; saving the view onto itself would mean
    // nothing.
    if (!name || std::strcmp(name, kActive) == 0)
        return false;
    tvkCamera* stored = tvk_camera_get(env.scene, name);
    const bool is_new = stored == nullptr;
    if (is_new)
        stored = new tvkCamera;
    *stored = *active; // keeps a stored camera's place in the list
    // The stored camera starts unlocked, not active and without an environment of its own, even if
    // the camera it overwrites had one. Clearing VIEWSET matches the environment pointer taken
    // from the view below.
    stored->flags &= ~(tvkCAMERA_LOCKED | tvkCAMERA_ACTIVE | tvkCAMERA_VIEWSET);
    stored->name = name; // a copy: the caller's text may go away
    stored->environment = active->environment;
    // A separate lens keeps later focus changes in the view from reaching the stored camera.
    copy_lens(env, *active, *stored, false);
    // Added only once it is completely filled in; an overwritten camera is in the list already.
    if (is_new)
        tvk_camera_add(env.scene, stored, false);
    return true;
}

bool tvkRT_camera_use(const tvkRT_camera_env& env, const char* name)
{
    tvkCamera* camera = name ? tvk_camera_get(env.scene, name) : nullptr;
    if (!camera) {
        tvk_warning("Camera \"%s\" does not exist\n", name ? name : "(default)");
        return false;
    }
    tvkCamera* active = tvk_camera_get(env.scene, kActive);
    // The exit call goes out before activation may copy from this environment. It is skipped when
    // the view already uses the very same shader.
    if (camera->environment && (!active || camera->environment != active->environment))
        tvk_call_exit_shader(camera->environment);
    tvkRT_camera_activate(env, camera);
    return true;
}

bool tvkRT_camera_remove(const tvkRT_camera_env& env, const char* name)
{
    if (!name || std::strcmp(name, kActive) == 0 || !tvk_camera_get(env.scene, name))
        return false;
    return tvk_camera_remove(env.scene, name);
}

bool tvkRT_camera_set_own_shader(const tvkRT_camera_env& env, const char* name, bool own)
{
    tvkCamera* camera = name ? tvk_camera_get(env.scene, name) : nullptr;
    if (!camera)
        return false;
    if (own) {
        // Asking twice keeps the first clone and the edits made to it, instead of cloning the
        // shared shader again.
        if (!(camera->flags & tvkCAMERA_VIEWSET)) {
            // Without a shared shader the camera keeps the environment it has, but is still marked
            // VIEWSET.
            if (tvkShader* shared = env.shared())
                camera->environment = tvk_shader_clone(env.scene, shared);
            camera->flags |= tvkCAMERA_VIEWSET;
        }
    } else {
        // Pointer and flag change together, so that later writes and activations treat the camera
        // as a user of the shared shader.
        camera->environment = env.shared();
        camera->flags &= ~tvkCAMERA_VIEWSET;
    }
    return true;
}

void tvkRT_camera_copy_shader(const tvkRT_camera_env& env, tvkShader* from, tvkShader* to)
{
    if (!from || !to || from == to)
        return;
    tvk_shader_copy(env.scene, from, to);
    // Sent after the settings are copied and before the file names, so the names reach a target
    // that has already been reset.
    tvkRT_shader_info(env.ray, to, tvkCamera_code::RESET_COPY, nullptr);
    char* file = nullptr;
    // The query hands back a pointer through file; both a nonzero answer and a non-null name are
    // needed before it is passed on.
    if (tvkRT_shader_info(env.ray, from, tvkCamera_code::ENVIRONMENT_NAME, &file) && file)
        tvkRT_shader_info(env.ray, to, tvkCamera_code::COPIED_ENVIRONMENT, file);
    // Cleared so that a leftover environment name cannot pass for the backplate's.
    file = nullptr;
    if (tvkRT_shader_info(env.ray, from, tvkCamera_code::BACKPLATE_NAME, &file) && file)
        tvkRT_shader_info(env.ray, to, tvkCamera_code::COPIED_BACKPLATE, file);
}

bool tvkRT_camera_restore_last(const tvkRT_camera_env& env)
{
    // Selecting it first makes the lookup below, which asks for the current camera, return it.
    if (tvk_camera_get(env.scene, kLastActive))
        tvk_camera_use(env.scene, kLastActive);
    tvkCamera* camera = tvk_camera_get(env.scene);
    if (!camera) {
        tvk_critical("No active camera?\n");
        return false;
    }
    // Has to come before activation, which gives env.shared() to "active"; the other order would
    // hand the view the slot's previous shader.
    if (env.shared_shader)
        *env.shared_shader = camera->environment;
    tvkRT_camera_activate(env, camera);
    return true;
}

void tvkRT_camera_update_lens(tvkScene* scene)
{
    if (tvkCamera* active = tvk_camera_get(scene); active && active->lens)
        tvk_call_exit_shader(active->lens);
}

void tvkRT_camera_fit_ortho(tvkScene* scene, int width, int height)
{
    tvkCamera* active = tvk_camera_get(scene);
    if (!active || !active->orthographic || width <= 0)
        return;
    // window[0] holds minus the half width, as write_projection stores it. With d = 2 and an 800
    // by 400 image the ratio is 0.5, and the window's height runs from -1 to 1.
    const float d = -active->window[0];
    const float ratio = static_cast<float>(height) / static_cast<float>(width);
    active->window[2] = -ratio * d;
    active->window[3] = ratio * d;
}

// ---------------------------------------------------------------- queued commands
//
// Argument layout: the name (heap copy) at 0; command 1 the record at 0; command 2 the
// record at 8 and the copy-shader byte behind it; command 5 the on byte at 8.

namespace
{
constexpr size_t kNameAt = 0;
// The name pointer takes the bytes in front of the record.
constexpr size_t kRecordAt = 8;
constexpr size_t kCopyShaderAt = kRecordAt + sizeof(VCameraRecord);
constexpr size_t kOwnAt = 8;
// One byte is stored at this offset, so being below the argument size is enough.
static_assert(kCopyShaderAt < tvkRT_command::kArgumentBytes);
} // namespace

tvkRT_command* tvkRT_camera_command_update_active(const VCameraRecord& record)
{
    // This command carries no name, so the record may start at offset 0.
    tvkRT_command* command = tvkRT_context::new_command(RTC_UPDATE_ACTIVE_CAMERA);
    command->put(0, record);
    return command;
}

tvkRT_command* tvkRT_camera_command_set(const char* name, const VCameraRecord& record, bool copy_shader)
{
    tvkRT_command* command = tvkRT_context::new_command(RTC_SET_CAMERA);
    command->put<char*>(kNameAt, tvk_strdup(name));
    command->put(kRecordAt, record);
    command->put<uint8_t>(kCopyShaderAt, copy_shader ? 1 : 0);
    return command;
}

tvkRT_command* tvkRT_camera_command_named(int code, const char* name)
{
    tvkRT_command* command = tvkRT_context::new_command(code);
    // A null name stays null in the command, and the steps that receive it answer false.
    command->put<char*>(kNameAt, name ? tvk_strdup(name) : nullptr);
    return command;
}

tvkRT_command* tvkRT_camera_command_own_environment(const char* name, bool own)
{
    tvkRT_command* command = tvkRT_camera_command_named(RTC_CAMERA_OWN_ENVIRONMENT, name);
    command->put<uint8_t>(kOwnAt, own ? 1 : 0);
    return command;
}

// True means the code was one of the camera commands, not that the step succeeded: the steps' own
// results are dropped. The command record stays with the caller.
bool tvkRT_camera_run_command(const tvkRT_camera_env& env, tvkRT_command* command)
{
    switch (command->code) {
    case RTC_UPDATE_ACTIVE_CAMERA:
        tvkRT_camera_set_active(env, command->get<VCameraRecord>(0));
        // Returns at once because offset 0 holds record bytes here; the shared ending below would
        // free them as if they were a name pointer.
        return true;
    case RTC_SET_CAMERA:
        tvkRT_camera_set_named(env, command->string(), command->get<VCameraRecord>(kRecordAt),
                               command->byte_value(kCopyShaderAt) != 0);
        break;
    case RTC_USE_CAMERA:
        tvkRT_camera_use(env, command->string());
        break;
    case RTC_REMOVE_CAMERA:
        tvkRT_camera_remove(env, command->string());
        break;
    case RTC_CAMERA_OWN_ENVIRONMENT:
        tvkRT_camera_set_own_shader(env, command->string(), command->byte_value(kOwnAt) != 0);
        break;
    default:
        // Leaves the arguments untouched for whoever handles the other codes.
        return false;
    }
    tvk_free(command->string());
    // Leaves no pointer to freed memory in a command that still exists.
    command->put<char*>(kNameAt, nullptr);
    return true;
}
