// Scene, environment, backplate, pick and texture operations: most copy their arguments
// into a command for the render thread; a few read engine state under the queue lock.
#include <cstring>
#include <mutex>

#include "base/tvk_ray.h"
#include "render_api/tvkRT_camera_shader.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_local_api.h"
#include "tvkRT_pick.h"
#include "render_api/tvkRT_texture_collector.h"
#include "tvkRT_texture_list.h"
#include "runtime/tvk_files.h"
#include "runtime/tvk_lock.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"
#include "runtime/tvk_threads.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_shader.h"
#include "shading/tvk_camera_shader.h"
#include "shading/tvk_scene_images.h"
#include "shading/tvk_camera_shader_codes.h"

namespace
{

// The text is duplicated because the command runs later on the render thread, when the caller's
// string may be gone. A null text stays null in argument 0, which is how set_backplate can pass
// its path on unchecked.
tvkRT_command* command_with_text(int code, const char* text)
{
    tvkRT_command* command = tvkRT_context::new_command(code);
    command->put<char*>(0, text ? tvk_strdup(text) : nullptr);
    return command;
}

// Names that stand for "no image".
bool names_an_image(const char* name)
{
    // The null and empty tests come first so that strcmp gets a real string. The match is exact:
    // "none" is no image, while "None" counts as one.
    return name && name[0] && std::strcmp(name, "none") != 0;
}

} // namespace

// Used by pick to choose the material to report. A ray that hit a "tvk_fade" material yields the
// ray's second material if it has one, and otherwise the fade material itself. A null ray or a ray
// without a hit material gives null.
tvkMaterial* tvkRT_picked_material(const tvkRay* ray)
{
    tvkMaterial* material = ray ? ray->hit_material : nullptr;
    const tvkShader* shader = material ? material->shader() : nullptr;
    if (shader && ray->second_material && std::strcmp(shader->type_name(), "tvk_fade") == 0)
        return ray->second_material;
    return material;
}

// ---------------------------------------------------------------- scene files

void tvkRT_local_api::post_scene_write(int code, const char* path)
{
    // This spells out the context and initialisation test instead of calling guard(), and it must
    // precede the first use of m_context below.
    if (!m_context || !m_initialised) {
        tvk_warning("API not initialized\n");
        return;
    }
    // A write refused here wrote nothing.
    m_context->scene_written = 0;
    if (is_busy()) {
        tvk_warning("Busy\n");
        return;
    }
    if (!path) {
        tvk_warning("Missing filename\n");
        return;
    }
    // The two flags and the command are set under one lock, so that they change together for
    // whoever takes the queue lock next.
    std::lock_guard lock(m_context->queue_lock());
    m_context->scene_write_pending = 1;
    m_context->scene_operation = 1;
    m_context->post_command(command_with_text(code, path));
}

// Nothing here waits for the file. A caller follows the outcome through scene_written, which
// get_settings returns for RTX_SCENE_WRITTEN.
void tvkRT_local_api::save_scene(const char* path)
{
    post_scene_write(RTC_SAVE_SCENE, path);
}

void tvkRT_local_api::export_obj(const char* path)
{
    post_scene_write(RTC_EXPORT_OBJ, path);
}

// Unlike the scene writes, this call blocks: it returns when scene_operation has dropped to zero
// or when no render side is alive.
void tvkRT_local_api::clear_scene()
{
    if (!guard())
        return;
    if (is_busy()) {
        tvk_warning("Busy\n");
        return;
    }
    if (batch_open()) {
        // The render thread could never empty the scene while this thread holds the queue.
        tvk_warning("Cannot clear the scene inside a locked batch: unlock first\n");
        return;
    }
    {
        // The inner block releases the lock before the wait below. Holding it while waiting would
        // keep the render thread from the very command that ends the wait.
        std::lock_guard lock(m_context->queue_lock());
        // Raised before the command is queued, so the loop below cannot find it still zero and
        // return before the clear has run.
        m_context->scene_operation = 1;
        m_context->append_command(RTC_CLEAR_SCENE);
    }
    // Only a render side empties the scene; without one the command waits in the queue.
    while (m_context->scene_operation && m_context->render_side_alive())
        tvk_sleep(50);
}

bool tvkRT_local_api::set_animation_time(float seconds)
{
    // Needs just a context, where the neighbouring setters go through guard().
    if (!m_context)
        return false;
    tvkRT_command* command = tvkRT_context::new_command(RTC_ANIMATION_TIME);
    command->put<float>(0, seconds);
    m_context->post_command(command);
    return true;
}

// ---------------------------------------------------------------- environment and backplate

bool tvkRT_local_api::set_environment(const char* path, bool force_reload)
{
    if (!guard())
        return false;
    if (!path) {
        tvk_warning("Missing filename\n");
        return false;
    }
    // Held across both commands so that no other thread can queue one between the new environment
    // and its reload. An empty path is accepted; null was refused above.
    std::lock_guard lock(m_context->queue_lock());
    m_context->post_command(command_with_text(RTC_SET_ENVIRONMENT, path));
    if (force_reload)
        m_context->append_command(RTC_RELOAD_ENVIRONMENT);
    return true;
}

// The pointer leads into the context's own string, so it is good until environment_image next
// changes. A caller that keeps the name must copy it.
const char* tvkRT_local_api::environment()
{
    if (!guard())
        return nullptr;
    return m_context->environment_image.c_str();
}

void tvkRT_local_api::set_environment_transform(const double matrix[16], bool fast)
{
    if (!guard() || !matrix)
        return;
    tvkRT_command* command =
        tvkRT_context::new_command(fast ? RTC_ENVIRONMENT_TRANSFORM_FAST : RTC_ENVIRONMENT_TRANSFORM);
    // The matrix fills the arguments from byte 0 and takes 128 bytes (16 doubles). The fast flag
    // alters the command code alone, not this layout.
    std::memcpy(command->arguments, matrix, 16 * sizeof(double));
    m_context->post_command(command);
}

bool tvkRT_local_api::get_environment_transform(double matrix[16])
{
    if (!guard() || !matrix)
        return false;
    // Indices 0, 5, 10 and 15 are the diagonal, so this writes the identity. It is done before
    // anything can fail: without a camera the caller gets false and the identity, and without an
    // environment shader it gets true and the identity.
    for (int i = 0; i < 16; ++i)
        matrix[i] = i % 5 == 0 ? 1.0 : 0.0;
    std::lock_guard lock(m_context->queue_lock());
    tvkCamera* camera = tvk_camera_get(m_scene);
    if (!camera)
        return false;
    if (tvkShader* shader = camera->environment) {
        // Zero-initialised, so orientation stays null if the shader answers without filling it in,
        // and the identity is kept.
        tvkCamera_shader_block block{};
        if (tvkRT_shader_info(m_ray, shader, tvkCamera_code::STATE_BLOCK, &block) && block.orientation)
            std::memcpy(matrix, block.orientation, 16 * sizeof(double));
    }
    return true;
}

void tvkRT_local_api::reload_environment()
{
    if (!guard())
        return;
    m_context->post_command(tvkRT_context::new_command(RTC_RELOAD_ENVIRONMENT));
}

void tvkRT_local_api::update_environment_lighting()
{
    if (!guard())
        return;
    m_context->post_command(tvkRT_context::new_command(RTC_ENVIRONMENT_LIGHTING));
}

// Null is allowed here, unlike in set_environment, and travels to the render thread as a null
// text.
bool tvkRT_local_api::set_backplate(const char* path)
{
    if (!guard())
        return false;
    m_context->post_command(command_with_text(RTC_SET_BACKPLATE, path));
    return true;
}

// The name is asked of the active camera shader, whereas environment() reads the context. Null
// means there is no such shader or it gave no answer.
const char* tvkRT_local_api::backplate()
{
    if (!guard() || !m_ray)
        return nullptr;
    tvkShader* shader = tvkRT_active_camera_shader(m_scene);
    char* name = nullptr;
    if (!shader || !tvkRT_shader_info(m_ray, shader, tvkCamera_code::BACKPLATE_NAME, &name))
        return nullptr;
    return name;
}

void tvkRT_local_api::reload_backplate()
{
    if (!guard())
        return;
    m_context->post_command(tvkRT_context::new_command(RTC_RELOAD_BACKPLATE));
}

// ---------------------------------------------------------------- picking

bool tvkRT_local_api::pick(int x, int y, tvkRT_pick* result)
{
    if (!guard() || !result || !m_ray)
        return false;
    std::lock_guard lock(m_context->queue_lock());
    // The ray is shared by successive picks, so an earlier hit is cleared first; otherwise a miss
    // could report the old object.
    m_ray->hit_object = nullptr;
    // Set before the intersection, so it is valid even when false is returned for a miss, while
    // the other fields are then left as they were. It points at the shared ray, which the next
    // pick or primary_ray overwrites.
    result->ray = m_ray;
    if (!m_ray->intersect_primary(x, y, 0.5, 0.5) || !m_ray->hit_object)
        return false;
    tvkMaterial* material = tvkRT_picked_material(m_ray);
    if (!material)
        return false;
    result->distance = m_ray->d;
    result->position[0] = m_ray->P.x;
    result->position[1] = m_ray->P.y;
    result->position[2] = m_ray->P.z;
    result->object_id = m_ray->hit_object->id;
    result->material_id = material->id;
    // Starts at zero so that an object which does not answer the query reports 0.
    int info = 0;
    m_ray->hit_object->info(tvkOBJECT_INFO_SUB_ID, &info);
    result->object_info = info;
    return true;
}

bool tvkRT_local_api::primary_ray(int x, int y, double origin[3], double direction[3])
{
    if (!guard() || !m_ray || !origin || !direction)
        return false;
    std::lock_guard lock(m_context->queue_lock());
    // Nothing is intersected here, so a hit left from an earlier pick would not belong to the new
    // ray. Callers still holding that pick's ray pointer lose its hit as well.
    m_ray->hit_object = nullptr;
    m_ray->make_primary_ray(x, y, 0.0, 0.0);
    origin[0] = m_ray->origin.x;
    origin[1] = m_ray->origin.y;
    origin[2] = m_ray->origin.z;
    direction[0] = m_ray->direction.x;
    direction[1] = m_ray->direction.y;
    direction[2] = m_ray->direction.z;
    return true;
}

// ---------------------------------------------------------------- textures

int tvkRT_local_api::collect_material_textures(int count, tvkMaterial* const* materials,
                                               tvkRT_texture_list* list, int* capacity, const char* exclude)
{
    if (!list || !capacity)
        return 0;
    tvkRT_texture_collector collector(list, capacity, exclude);
    // A null array is treated as empty. The list is not reset first, so repeated calls with the
    // same list and capacity can accumulate, and the return value is the total count.
    for (int i = 0; materials && i < count; ++i)
        collector.material(materials[i]);
    return list->count;
}

int tvkRT_local_api::list_texture_files(tvkRT_texture_list* list, bool include_cameras)
{
    if (!guard() || !list)
        return 0;
    // The old contents are dropped without being freed, so a caller reusing a list must free it
    // beforehand.
    list->names = nullptr;
    list->count = 0;
    int capacity = 0;
    tvkRT_texture_collector collector(list, &capacity, nullptr);
    // The scene walk and the two name lookups run between the pause and its release; the file
    // search further down is left until afterwards.
    set_paused(true, true);
    collector.scene(m_scene, include_cameras);
    // No "none" entry: packages and exporters would look for a file of that name.
    if (const char* name = backplate(); names_an_image(name))
        collector.append(name);
    if (names_an_image(m_context->environment_image.c_str()))
        collector.append(m_context->environment_image.c_str());
    set_paused(false, false);

    // Names that are found are replaced by the path tvk_fpath gives. The others keep their
    // original text and stay in the list, so the count does not change.
    for (int i = 0; i < list->count; ++i) {
        char found[4096];
        if (tvk_fpath(list->names[i], found, sizeof found)) {
            tvk_free(list->names[i]);
            list->names[i] = tvk_strdup(found);
        } else {
            tvk_warning("Could not find texture %s\n", list->names[i]);
        }
    }
    return list->count;
}

bool tvkRT_local_api::free_image(const char* file_name)
{
    if (!guard() || !file_name)
        return false;
    tvkRT_texture_list list;
    int capacity = 0;
    // The name goes in as the collector's exclude argument. The list itself is never read and is
    // freed at the end.
    tvkRT_texture_collector collector(&list, &capacity, file_name);
    set_paused(true, true);
    collector.scene(m_scene, true);
    // The image is looked up and freed while still paused. Finding none is not an error, and the
    // call returns true either way.
    if (tvkImage* image = tvk_image_find(m_scene, file_name))
        tvk_image_free(m_scene, image, true);
    set_paused(false, false);
    update_visibility(false);
    tvkRT_texture_list_free(&list);
    return true;
}
