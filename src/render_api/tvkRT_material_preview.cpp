/*
 * Switches a scene from its realtime view to rendering one material into a float image, and back
 * again. A begin call saves the options, sets the preview ones and picks the renderer whose
 * sampler render() uses; begin_sphere() pushes the built-in sphere scene, begin_scene() works in a
 * preview scene that is already loaded. render() can then run for one material after another,
 * until end() writes the saved values back. m_active guards this order, and m_scene_mode tells
 * render() and end() which of the two begin calls was used.
 */
#include "render_api/tvkRT_material_preview.h"
#include "shading/tvk_camera_shader_codes.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "defs/tvk_options.h"
#include "image/tvk_image.h"
#include "output/tvk_output.h"
#include "render/tvk_illum_api.h"
#include "render/tvk_image_sampler.h"
#include "render/tvk_render_state.h"
#include "render/tvk_shader_values.h"
#include "render_api/tvkRT_camera_shader.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_opt.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_math.h"
#include "scene/tvk_scene_preview.h"
#include "scene/tvk_shader.h"
#include "scene/tvk_status.h"
#include "shading/tvk_scene_images.h"
#include "shading/tvk_shading_state.h"

namespace
{

// render() declares its output under this name and finds the finished image by it, so both uses
// must agree.
constexpr const char* kPreviewImage = "sphere_rgb";

// The background mode the sphere preview renders in.
constexpr int32_t kPreviewBackgroundMode = 5;

// The slots an object is traced with: an instance without slots of its own shows its
// geometry's.
std::vector<tvkMaterial_slot>& traced_slots(tvkObject* object)
{
    // The result is a reference, so a changed slot takes effect on the object itself. Instances
    // without own slots that share a geometry get the same vector.
    tvkObject* geometry = object->geometry();
    return object->materials.empty() && geometry ? geometry->materials : object->materials;
}

// The traced material slots of the group's objects, through every sub-group, that wear the
// material of that id.
void collect_slots_wearing(tvkGroup* group, int32_t material_id, std::vector<tvkMaterial_slot*>& out)
{
    for (tvkGroup_item* it = group->first; it; it = it->next) {
        if (it->group)
            collect_slots_wearing(it->group, material_id, out);
        if (!it->object)
            continue;
        // Two instances of one geometry lead to the same slots, so a slot already collected is
        // skipped. The pointers hold only while the slot vectors are not resized; render() changes
        // just the ids in them.
        for (tvkMaterial_slot& slot : traced_slots(it->object))
            if (slot.material_id == material_id && std::find(out.begin(), out.end(), &slot) == out.end())
                out.push_back(&slot);
    }
}

// True for the preview scene's material name, also as the copy a load renames it to when the
// scene still holds a material of that name ("Material #2").
bool is_preview_material_name(std::string_view name)
{
    constexpr std::string_view base = "Material", copy = "Material #";
    if (name == base)
        return true;
    // A bare "Material #" is refused here, because the digit test below is true for an empty
    // number. "Material #2" passes, "Material #2a" does not.
    if (name.size() <= copy.size() || name.substr(0, copy.size()) != copy)
        return false;
    const std::string_view number = name.substr(copy.size());
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The material the preview scene's objects wear under the preview material's name. A scene
// cleared for a new preview keeps its materials, so the name alone may find an earlier load's
// material that nothing wears any more.
tvkMaterial* find_worn_preview_material(tvkScene* scene, tvkGroup* group)
{
    // Depth first, and the first match wins. A null group finds nothing.
    for (tvkGroup_item* it = group ? group->first : nullptr; it; it = it->next) {
        if (it->group)
            if (tvkMaterial* found = find_worn_preview_material(scene, it->group))
                return found;
        if (!it->object)
            continue;
        for (const tvkMaterial_slot& slot : traced_slots(it->object)) {
            // A slot may carry an id that finds no material; it is passed over.
            tvkMaterial* material = tvk_material_get(scene, slot.material_id);
            if (material && is_preview_material_name(material->name))
                return material;
        }
    }
    return nullptr;
}

} // namespace

void tvkRT_material_preview::save_options()
{
    // Has to run before preview_options(), which overwrites many of these values; end() writes
    // them back.
    tvkOptions* o = m_scene->options();
    m_width = o->width;
    m_height = o->height;
    m_preview_distance = o->preview_distance;
    m_texture_scale = o->texture_scale;
    m_samples = o->samples;
    m_feature_size = o->feature_size;
    m_filter_width = o->filter_width;
    m_jitter = o->jitter;
    m_filter = o->filter;
    m_ray_bounces = o->ray_bounces;
    m_output_flags = o->output_flags;
    m_progressive = o->progressive;
}

void tvkRT_material_preview::preview_options(int samples, float feature_size, float further,
                                             const char* filter)
{
    tvkOptions* o = m_scene->options();
    // Sets bit 0x4 and clears 0x2, leaving the other bits alone: 0x3 becomes 0x5.
    o->output_flags = (o->output_flags | 0x4u) & ~0x2u;
    o->preview_distance = 10.0f;
    o->texture_scale = 1.0f;
    o->samples = samples;
    o->feature_size = feature_size;
    o->block_size = 16;
    o->jitter = 0.8f;
    o->ray_bounces = 4;
    o->filter_width = 1.5f;
    std::fill(o->contrast, o->contrast + 3, 0.05f);
    o->photons = 0;
    o->realtime_floats[1] = further;
    o->progressive = 0;
    o->filter = filter;
}

void tvkRT_material_preview::prepare_camera_shader(tvkRay* ray)
{
    // Remembered so that restore_camera_shader() can tell whether the active camera still has the
    // shader changed here. Without a shader it stays null and there is nothing to restore.
    m_camera_shader = tvkRT_active_camera_shader(m_scene);
    tvkShader* shader = m_camera_shader;
    if (!shader)
        return;
    Camera_shader_settings& saved = m_camera_shader_settings;
    // The current values are read before the first call below changes the shader; the second
    // argument pair gives the name and the value used when the shader has no such setting.
    saved.ground_visible = tvk_shader_flag(shader, "ground_visible", true) ? 1 : 0;
    saved.sharp_shadows = tvk_shader_flag(shader, "sharp_shadows", false) ? 1 : 0;
    const tvkVectorf colour = tvk_shader_colour(shader, "background_color", {1.0f, 1.0f, 1.0f});
    saved.background_color[0] = colour.x;
    saved.background_color[1] = colour.y;
    saved.background_color[2] = colour.z;

    int32_t mode = kPreviewBackgroundMode;
    // This call both sets the preview mode and returns the mode to keep for the way back.
    saved.background_mode = tvkRT_shader_info(ray, shader, tvkCamera_code::BACKGROUND_MODE, &mode);
    float grey[3] = {0.5f, 0.5f, 0.5f};
    tvkRT_shader_info(ray, shader, tvkCamera_code::BACKGROUND_COLOR, grey);
    // One zero serves the three calls below that switch something off.
    int32_t off = 0;
    tvkRT_shader_info(ray, shader, tvkCamera_code::RENDER_MODE, &off);
    tvkRT_shader_info(ray, shader, tvkCamera_code::SHARP_SHADOWS, &off);
    tvkRT_shader_info(ray, shader, tvkCamera_code::RESOLUTION_CHANGED, m_scene);
    tvkRT_shader_info(ray, shader, tvkCamera_code::PREVIEW_GROUND, &off);
}

void tvkRT_material_preview::restore_camera_shader(tvkRay* ray)
{
    tvkShader* shader = m_camera_shader;
    // Cleared before the check, so a second call finds nothing to restore.
    m_camera_shader = nullptr;
    // A shader that is no longer the active camera's was not left changed by this preview.
    if (!shader || shader != tvkRT_active_camera_shader(m_scene))
        return;
    Camera_shader_settings& saved = m_camera_shader_settings;
    tvkRT_shader_info(ray, shader, tvkCamera_code::RESOLUTION_CHANGED, m_scene);
    // Widened from the stored byte, because the call is handed the address of a 32-bit integer, as
    // in prepare_camera_shader().
    int32_t ground = saved.ground_visible;
    tvkRT_shader_info(ray, shader, tvkCamera_code::PREVIEW_GROUND, &ground);
    tvkRT_shader_info(ray, shader, tvkCamera_code::BACKGROUND_COLOR, saved.background_color);
    int32_t mode = saved.background_mode;
    tvkRT_shader_info(ray, shader, tvkCamera_code::BACKGROUND_MODE, &mode);
    int32_t sharp = saved.sharp_shadows;
    tvkRT_shader_info(ray, shader, tvkCamera_code::SHARP_SHADOWS, &sharp);
}

bool tvkRT_material_preview::begin_scene(int samples, tvkRay* ray)
{
    // A preview already running is kept as it is, with its own sample count.
    if (m_active)
        return true;
    // The material and the renderer are both looked up before any option is touched, so a false
    // return leaves the view unchanged and end() has nothing to undo.
    m_scene_material = find_worn_preview_material(m_scene, tvk_scene_hierarchy_get(m_scene));
    if (!m_scene_material) {
        tvk_warning("Cannot find material in file\n");
        return false;
    }
    tvkIllum_api* illumination = nullptr;
    m_sampler = nullptr;
    if (!tvk_find_renderer(m_scene, "rtrt_realtime_render", &illumination, &m_sampler) || !m_sampler) {
        tvk_warning("Cannot find realtime global illumination renderer?\n");
        return false;
    }
    save_options();
    // A sample count of 0 or less is raised to 1.
    preview_options(std::max(samples, 1), 1.5f, 0.75f, "box");
    tvkOptions* o = m_scene->options();
    // These two replace values that preview_options() has just set (1.0 and 0), so they must come
    // after it.
    o->texture_scale = 10.0f;
    o->progressive = 1;
    // The outgoing camera's shader drops what it built; the ball camera's shader builds its
    // lighting for the preview scene.
    tvk_call_exit_shader(tvkRT_active_camera_shader(m_scene));
    tvk_camera_use(m_scene, "view_ball");
    tvk_use_renderer(m_scene, "rtrt_realtime_render");
    tvk_options_update(o);
    tvk_render_update(m_scene);
    // Must follow tvk_camera_use(), or the request would reach the shader of the outgoing camera.
    tvkRT_shader_info(ray, tvkRT_active_camera_shader(m_scene), tvkCamera_code::REBUILD_LIGHTING, nullptr);
    m_scene_mode = true;
    m_active = true;
    return true;
}

void tvkRT_material_preview::begin_sphere(int quality, tvkRay* ray)
{
    if (m_active)
        return;
    save_options();
    // end() pops this scene again. What follows, down to the camera changes, happens with the
    // sphere scene on top.
    tvk_push_scene(m_scene, tvk_get_sphere(m_scene));
    tvk_scene_hierarchy_update_locations(m_scene);
    // Quality 1 is the coarsest with 4 samples, 2 the finest with 16 and the gauss filter; 0 and
    // other values take 9 samples with the box filter.
    preview_options(quality == 1   ? 4
                    : quality == 2 ? 16
                                   : 9,
                    quality == 1 ? 2.0f : 1.5f, quality == 1 ? 0.1f : 0.75f, quality == 2 ? "gauss" : "box");
    // Neither the ground nor the user's background shows under the preview sphere.
    prepare_camera_shader(ray);

    // The view looks at the sphere from the front with a narrow field.
    tvkCamera* camera = tvk_camera_get(m_scene);
    // The camera is copied field by field before it is overwritten, and end() copies the same
    // fields back.
    std::memcpy(m_camera_position, camera->position, sizeof m_camera_position);
    std::memcpy(m_camera_direction, camera->direction, sizeof m_camera_direction);
    std::memcpy(m_camera_up, camera->up, sizeof m_camera_up);
    std::memcpy(m_half_angles, camera->half_angles, sizeof m_half_angles);
    tvk_m16_copy(m_camera_matrix, camera->matrix);
    m_lens = camera->lens;
    // Ten units in front of the origin, looking along +z towards it with y up.
    const double position[3] = {0.0, 0.0, -10.0}, direction[3] = {0.0, 0.0, 1.0}, up[3] = {0.0, 1.0, 0.0};
    std::memcpy(camera->position, position, sizeof position);
    std::memcpy(camera->direction, direction, sizeof direction);
    std::memcpy(camera->up, up, sizeof up);
    std::fill(camera->half_angles, camera->half_angles + 4, 6.5f);
    tvk_m16_identity(camera->matrix);
    // The user's lens shader would distort the preview; the pointer is kept in m_lens.
    camera->lens = nullptr;

    m_sampler = nullptr;
    // A missing renderer only warns here. The preview still becomes active, so render() returns
    // false for want of a sampler and end() can undo the changes made above.
    if (!tvk_find_renderer(m_scene, "globillum", nullptr, &m_sampler) || !m_sampler)
        tvk_warning("Cannot find global illumination renderer?\n");
    tvk_use_renderer(m_scene, "globillum");
    tvk_options_update(m_scene->options());
    tvk_render_update(m_scene);
    m_scene_mode = false;
    m_active = true;
}

bool tvkRT_material_preview::render(tvkMaterial* material, int width, int height, float* out)
{
    if (!m_active || !m_sampler) {
        tvk_warning("No image rendering module installed\n");
        return false;
    }
    if (!material) {
        tvk_warning("Rendering NULL material?\n");
        return false;
    }
    // Checked before anything changes, so a refused call leaves slots, options and the output
    // buffer as they were.
    if (width <= 0 || height <= 0 || !out)
        return false;
    // Scene mode: the slots that wear "Material" wear the previewed material for this render
    // only (slots are looked up at render time; shaders swapped under a material are not).
    std::vector<tvkMaterial_slot*> worn;
    if (m_scene_mode) {
        if (tvkGroup* root = tvk_scene_hierarchy_get(m_scene))
            collect_slots_wearing(root, m_scene_material->id, worn);
        for (tvkMaterial_slot* slot : worn)
            slot->material_id = material->id;
    } else {
        tvkObject* sphere = tvk_get_sphere(m_scene);
        // The sphere needs one slot to carry the id. It is not reset after the render: the next
        // call simply overwrites it.
        if (sphere->materials.empty())
            sphere->materials.emplace_back();
        sphere->materials[0].material_id = material->id;
    }
    // A compiled scene kept from an earlier render holds the slots' old materials: without
    // this a batch of previews shows the first material on every sphere.
    tvk_render_discard(m_scene);

    tvk_stop_request_clear(m_scene);
    tvkOptions* o = m_scene->options();
    // Set for each render, replacing what the begin call chose.
    o->texture_scale = 10.0f;
    // Materials with "Welt-Form" in their name get a distance of 2000, the others 100.
    o->preview_distance = material->name.find("Welt-Form") != std::string::npos ? 2000.0f : 100.0f;
    o->width = width;
    o->height = height;
    // Without shading data there is no cache, so no image can be found and the call ends with
    // false.
    tvkImage_cache* cache = tvk_scene_shading(m_scene) ? tvk_scene_shading(m_scene)->images.get() : nullptr;
    tvk_output_set_image_cache(m_scene, cache);
    // Outputs from before are closed first, so the preview image is declared afresh.
    tvk_output_exit(m_scene);
    tvk_output_declare(m_scene, kPreviewImage, "texture", "rgba");
    const int on = 1;
    tvk_output_declare_parameter(m_scene, "temporary", tvkBOOLEAN, &on);
    tvk_options_update(o);
    tvk_render_update(m_scene);

    tvk_output_init(m_scene);
    // Photon maps are built before the sampler runs, and only when an illumination interface is
    // installed.
    if (tvkIllum_api* illumination = tvk_installed_illum_api(m_scene))
        illumination->build_photon_maps(m_scene);
    tvk_info("Begin rendering\n");
    m_sampler->render(m_scene);
    tvk_info("End of rendering\n");
    tvk_output_save_images(m_scene);

    bool copied = false;
    const tvkImage* image = cache ? tvk_image_find(m_scene, kPreviewImage) : nullptr;
    if (!image) {
        tvk_warning("Cannot find rendered sphere image?\n");
    } else if (image->pixel_type != tvkPIXEL_FLOAT || image->channels != 4 || image->width != width ||
               image->height != height) {
        tvk_warning("Incompatible texture (%d,%d)\n", image->pixel_type, image->channels);
    } else {
        // The sizes are widened before multiplying, so the product isn't computed in int. A 64 by
        // 64 image copies 64 * 64 * 4 * 4 = 65536 bytes.
        std::memcpy(out, image->data, size_t(width) * size_t(height) * 4 * sizeof(float));
        copied = true;
    }
    // Comes after the copy, since the image is found through the outputs and cache that are let go
    // here.
    tvk_output_exit(m_scene);
    tvk_output_set_image_cache(m_scene, nullptr);
    tvk_stop_request_clear(m_scene);
    if (m_scene_mode) {
        // Every collected slot wore this id before, so one value restores them all. Failed image
        // checks also get here, as nothing returns in between.
        for (tvkMaterial_slot* slot : worn)
            slot->material_id = m_scene_material->id;
        // The compiled scene still holds the previewed material in these slots and must be built
        // again.
        tvk_render_discard(m_scene);
        tvk_render_update(m_scene);
    }
    return copied;
}

void tvkRT_material_preview::end(tvkRay* ray)
{
    // Without a successful begin the saved fields hold only their defaults, which must not reach
    // the options.
    if (!m_active)
        return;
    m_active = false;
    tvkOptions* o = m_scene->options();
    o->width = m_width;
    o->height = m_height;
    o->jitter = m_jitter;
    o->jitter_offset = 0.0f;
    o->samples = m_samples;
    o->feature_size = m_feature_size;
    o->filter_width = m_filter_width;
    o->ray_bounces = m_ray_bounces;
    o->realtime_floats[1] = 0.2f;
    o->preview_distance = m_preview_distance;
    o->texture_scale = m_texture_scale;
    o->output_flags = m_output_flags & ~(0x2u | 0x4u);
    o->progressive = m_progressive;
    o->filter = m_filter;
    tvk_output_exit(m_scene);

    // Undoes begin_sphere() in reverse: the camera and its shader were changed after the push, so
    // they are restored before the pop.
    if (!m_scene_mode) {
        tvkCamera* camera = tvk_camera_get(m_scene);
        std::memcpy(camera->position, m_camera_position, sizeof m_camera_position);
        std::memcpy(camera->direction, m_camera_direction, sizeof m_camera_direction);
        std::memcpy(camera->up, m_camera_up, sizeof m_camera_up);
        std::memcpy(camera->half_angles, m_half_angles, sizeof m_half_angles);
        tvk_m16_copy(camera->matrix, m_camera_matrix);
        camera->lens = m_lens;
        restore_camera_shader(ray);
        tvk_pop_scene(m_scene);
        tvk_scene_hierarchy_update_locations(m_scene);
    } else {
        // The preview scene's shaders set themselves up again for the realtime view.
        tvk_call_exit_shaders(m_scene);
    }
    // Reset only now, because the branch above still needed it.
    m_scene_mode = false;
    // The choice follows the context's setting at this moment, not the one at the begin call.
    tvk_use_renderer(m_scene, m_context->gi_enabled() ? "rtrt_gi" : "rtrt_fast");
    tvk_options_update(o);
    tvk_render_update(m_scene);
}
