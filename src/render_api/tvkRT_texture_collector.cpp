/*
 * Gathers texture file names into a list owned by the caller. A scene walk goes down through
 * groups to objects, from there to their materials, and from each material to its shader trees,
 * where the names are asked for. The walk can also be entered at a material or a single shader.
 * Null links are skipped at each level, and the list and its capacity stay with the caller, so
 * several walks can add to the same list.
 */
#include "render_api/tvkRT_texture_collector.h"

#include <cstring>
#include <vector>

#include "tvkRT_texture_list.h"
#include "runtime/tvk_memory.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"
#include "base/tvk_types.h"
#include "shading/tvk_info_shader.h"

namespace
{

// Nesting deeper than this is a cycle or a broken scene, not a shader tree.
constexpr int kMaxDepth = 64;

} // namespace

// Frees the names and the array but not the struct, and leaves it empty. The capacity is held
// outside the list, so a caller that fills it again must set that to 0 too; otherwise reserve sees
// room and append writes through a null array.
void tvkRT_texture_list_free(tvkRT_texture_list* list)
{
    if (!list)
        return;
    for (int i = 0; i < list->count; ++i)
        tvk_free(list->names[i]);
    tvk_free(list->names);
    list->names = nullptr;
    list->count = 0;
}

tvkRT_texture_collector::tvkRT_texture_collector(tvkRT_texture_list* list, int* capacity, const char* exclude)
    : m_list(list), m_capacity(capacity), m_exclude(exclude)
{
}

// A linear search by exact bytes, so names that differ only in case count as two files.
bool tvkRT_texture_collector::listed(const char* name) const
{
    for (int i = 0; i < m_list->count; ++i)
        if (std::strcmp(m_list->names[i], name) == 0)
            return true;
    return false;
}

void tvkRT_texture_collector::reserve(int more)
{
    // The strict comparison keeps one entry spare. From capacity 0 the first name allocates 1025
    // entries, and the name that would be number 1025 grows the array to 2050.
    if (m_list->count + more < *m_capacity)
        return;
    const int capacity = *m_capacity + more + 1024;
    const size_t bytes = size_t(capacity) * sizeof(char*);
    m_list->names =
        static_cast<char**>(m_list->names ? tvk_realloc(m_list->names, bytes) : tvk_malloc(bytes));
    *m_capacity = capacity;
}

// Does not look for duplicates; a caller that wants a name once must ask listed first, as shader
// does.
void tvkRT_texture_collector::append(const char* name)
{
    reserve(1);
    m_list->names[m_list->count++] = tvk_strdup(name);
}

void tvkRT_texture_collector::shader(tvkShader* root)
{
    struct Frame {
        tvkShader* shader;
        int depth;
    };
    // Sub-shaders and shader-valued parameters first (the engine's sub-shader walk lists
    // both), then the shader's own names.
    std::vector<Frame> order;
    // The lambda receives itself as self because it cannot name itself. The root has depth 0, so a
    // shader that is its own only sub-shader is recorded 65 times before the limit ends the walk.
    const auto visit = [&](auto&& self, tvkShader* s, int depth) -> void {
        if (!s || depth > kMaxDepth)
            return;
        for (int i = 0; i < kMaxSubShaders; ++i) {
            tvkShader* sub = tvk_get_subshader(s, i);
            // The first empty index ends the sub-shaders; later ones are not tried.
            if (!sub)
                break;
            self(self, sub, depth + 1);
        }
        order.push_back({s, depth});
    };
    visit(visit, root, 0);

    // Names are asked for only after the whole walk, so no shader is exited while the tree is
    // still being followed.
    for (const Frame& frame : order) {
        tvkShader* s = frame.shader;
        const int n = tvk_call_info_shader(nullptr, s, tvkINFO_TEXTURE_NAME_COUNT, nullptr);
        if (n <= 0)
            continue;
        std::vector<char*> names(size_t(n), nullptr);
        const int got = tvk_call_info_shader(nullptr, s, tvkINFO_TEXTURE_NAMES, names.data());
        bool uses_exclude = false;
        // Both bounds are needed: if the shader reports more names than it first counted, only the
        // n entries that exist are read.
        for (int i = 0; i < got && i < n; ++i) {
            const char* name = names[size_t(i)];
            if (!name)
                continue;
            // The match does not keep the file out of the list; it only marks this shader for the
            // exit call, which waits until its names have been copied.
            if (m_exclude && std::strcmp(name, m_exclude) == 0)
                uses_exclude = true;
            // A shader's answer covers its sub-shaders too: each file is listed once.
            if (!listed(name))
                append(name);
        }
        if (uses_exclude)
            tvk_call_exit_shader(s);
    }
}

void tvkRT_texture_collector::material(tvkMaterial* material)
{
    if (!material)
        return;
    for (tvkShader* slot : material->shaders)
        shader(slot);
}

void tvkRT_texture_collector::object(tvkScene* scene, const tvkObject* object)
{
    if (!object)
        return;
    const tvkObject* geometry = object->geometry();
    // The object's own materials win when it has some. The geometry's are used only if the object
    // has none and a geometry exists.
    const auto& slots = !object->materials.empty() || !geometry ? object->materials : geometry->materials;
    for (const tvkMaterial_slot& slot : slots)
        material(tvk_material_get(scene, slot.material_id));
}

// Visibility is tested only on object, instance and geometry items. Hidden groups are still
// entered and hidden cameras still count. The depth limit stops a group that contains itself.
void tvkRT_texture_collector::group(tvkScene* scene, tvkGroup* group, bool include_cameras, int depth)
{
    if (!group || depth > kMaxDepth)
        return;
    for (tvkGroup_item* item = group->first; item; item = item->next) {
        const bool visible = (item->flags & tvkITEM_VISIBLE) != 0;
        switch (item->kind) {
        case tvkITEM_GROUP:
            this->group(scene, item->group, include_cameras, depth + 1);
            break;
        case tvkITEM_OBJECT:
        case tvkITEM_INSTANCE:
        case tvkITEM_GEOMETRY:
            if (visible)
                object(scene, item->object);
            break;
        case tvkITEM_CAMERA:
            if (include_cameras && item->camera)
                shader(item->camera->environment);
            break;
        default:
            break;
        }
    }
}

void tvkRT_texture_collector::scene(tvkScene* scene, bool include_cameras)
{
    if (scene)
        group(scene, scene->root(), include_cameras, 0);
}
