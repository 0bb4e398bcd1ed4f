/*
 * Keeps the records of a scene and offers the functions through which other code reaches them.
 * Groups, items, objects, lights, animations and shaders sit in arenas keyed by their own address,
 * so the raw pointers that link the hierarchy own nothing; two id maps beside them find items and
 * objects by number. update_locations walks down from the root, turns local matrices into world
 * ones, gathers boxes upwards and rebuilds the light list, so bounds and extent reflect the
 * hierarchy as of its last run. When a scene ends, observers hear of it first, attachments go next
 * and the records follow.
 */
#include "scene/tvk_scene.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "defs/tvk_options.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_threads.h"
#include "scene/tvk_animation.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_light.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene_math.h"
#include "scene/tvk_shader.h"
#include "scene/tvk_status.h"

namespace
{

// The address is read before the move empties the pointer, and serves as both arena key and the
// handle given back. A null record stores nothing and returns null.
template <class Map, class T> T* keep(Map& arena, std::unique_ptr<T> record)
{
    T* raw = record.get();
    if (raw)
        arena.emplace(raw, std::move(record));
    return raw;
}

// Erasing the arena entry ends the record, since the arena holds its unique_ptr; an address the
// arena doesn't know is ignored.
template <class Map, class T> void drop(Map& arena, const T* record)
{
    arena.erase(record);
}

} // namespace

tvkScene::tvkScene(tvkEngine* engine)
    : m_engine(engine), m_options(std::make_unique<tvkOptions>()),
      m_status(std::make_unique<tvkStatus>(tvk_hardware_threads())),
      m_default_camera(std::make_unique<tvkCamera>())
{
    m_default_camera->name = "default";
    m_root = adopt(std::make_unique<tvkGroup>(this));
    m_root->name = "root";
    tvk_box_empty(bounds_min, bounds_max);
}

// Observers are told while the whole scene can still be read. The arenas are members, so their
// records outlive this body and are still there while materials and cameras are deleted.
tvkScene::~tvkScene()
{
    tvk_scene_notify(this, tvkSCENE_ENDING, nullptr);
    // What the layers above keep for this scene goes with it, while the records they point
    // at are still there.
    release_attachments();
    for (tvkMaterial* m : materials)
        delete m;
    for (tvkMaterial* m : extra_materials)
        delete m;
    while (cameras) {
        tvkCamera* next = cameras->next;
        delete cameras;
        cameras = next;
    }
    for (void* p : m_auto_free)
        tvk_free(p);
}

void tvkScene::set_render(tvkRender* render, int threads)
{
    m_render = render;
    m_render_threads = threads;
}

// ---- attachments ----

int tvk_scene_attachment_new_slot()
{
    // One counter serves all scenes, so a slot number stands for the same kind of attachment in
    // each of them; the atomic step keeps two threads from getting the same one.
    static std::atomic<int> next{0};
    return next.fetch_add(1);
}

tvkScene_attachment* tvkScene::find_attachment(int slot) const
{
    std::lock_guard<std::recursive_mutex> guard(m_attachment_lock);
    for (const Attached& a : m_attachments)
        if (a.slot == slot)
            return a.state.get();
    return nullptr;
}

// Looking up and making happen under one lock, so two threads can't both make the state for a
// slot. The lock is recursive because find_attachment takes it again, as may a maker that attaches
// something itself. make has to return an object: its result is dereferenced unchecked.
tvkScene_attachment& tvkScene::attach_once(int slot, const Attachment_maker& make)
{
    std::lock_guard<std::recursive_mutex> guard(m_attachment_lock);
    if (tvkScene_attachment* found = find_attachment(slot))
        return *found;
    std::unique_ptr<tvkScene_attachment> made = make(this);
    tvkScene_attachment& result = *made;
    m_attachments.push_back({slot, std::move(made)});
    return result;
}

// Ownership passes to the caller, so the state ends when the caller lets go of it and not under
// the attachment lock. An unused slot gives null.
std::unique_ptr<tvkScene_attachment> tvkScene::detach(int slot)
{
    std::lock_guard<std::recursive_mutex> guard(m_attachment_lock);
    for (auto it = m_attachments.begin(); it != m_attachments.end(); ++it) {
        if (it->slot != slot)
            continue;
        std::unique_ptr<tvkScene_attachment> state = std::move(it->state);
        m_attachments.erase(it);
        return state;
    }
    return nullptr;
}

void tvkScene::release_attachments()
{
    for (;;) {
        // Declared outside the locked block so that the state is destroyed after the lock is
        // released. Taking one from the back per turn ends the newest first and also picks up
        // anything a destructor attaches meanwhile.
        std::unique_ptr<tvkScene_attachment> newest;
        {
            std::lock_guard<std::recursive_mutex> guard(m_attachment_lock);
            if (m_attachments.empty())
                return;
            newest = std::move(m_attachments.back().state);
            m_attachments.pop_back();
        }
    }
}

// ---- ids ----

bool tvkScene::id_free(int32_t id) const
{
    return id > 0 && !m_item_ids.count(id) && !m_object_ids.count(id);
}

// Items and objects draw from the same numbers. With 5 and 6 taken and the counter at 5, this
// returns 7 and leaves 8; a taken number at or above 0x7ffffff0 sends the search back to 1. The id
// isn't registered here, that is left to the caller.
int32_t tvkScene::fresh_id()
{
    while (!id_free(m_next_id))
        m_next_id = m_next_id >= 0x7ffffff0 ? 1 : m_next_id + 1;
    return m_next_id++;
}

void tvkScene::register_item(tvkGroup_item* item)
{
    if (!item || item->id <= 0)
        return;
    m_item_ids[item->id] = item;
    // An item and its object answer to one id: the item's number overwrites the object's own.
    if (item->object) {
        item->object->id = item->id;
        m_object_ids[item->id] = item->object;
    }
}

void tvkScene::unregister_item(tvkGroup_item* item)
{
    if (!item || item->id <= 0)
        return;
    auto it = m_item_ids.find(item->id);
    // Another item may have registered under the same id since; the entry is erased only while it
    // still points at this one.
    if (it != m_item_ids.end() && it->second == item)
        m_item_ids.erase(it);
    if (item->object)
        unregister_object(item->object);
}

void tvkScene::register_object(tvkObject* object)
{
    if (object && object->id > 0)
        m_object_ids[object->id] = object;
}

void tvkScene::each_shader(void (*fn)(tvkShader* shader, void* data), void* data) const
{
    for (const auto& entry : m_shaders)
        fn(entry.second.get(), data);
}

// Only the pointer changes, ownership stays where it was, and the old root is returned so that a
// caller can put it back. Passing null just reads the current root.
tvkGroup* tvkScene::swap_root(tvkGroup* root)
{
    tvkGroup* previous = m_root;
    if (root)
        m_root = root;
    return previous;
}

// Ids are given out on first demand: an object without a positive id gets a fresh one and is
// registered, and later calls return the same number.
int32_t tvkScene::object_id(tvkObject* object)
{
    if (!object)
        return 0;
    if (object->id <= 0) {
        object->id = fresh_id();
        register_object(object);
    }
    return object->id;
}

void tvkScene::unregister_object(tvkObject* object)
{
    if (!object || object->id <= 0)
        return;
    auto it = m_object_ids.find(object->id);
    if (it != m_object_ids.end() && it->second == object)
        m_object_ids.erase(it);
}

tvkGroup_item* tvkScene::item_from_id(int32_t id) const
{
    auto it = m_item_ids.find(id);
    return it == m_item_ids.end() ? nullptr : it->second;
}

tvkObject* tvkScene::object_from_id(int32_t id) const
{
    auto it = m_object_ids.find(id);
    return it == m_object_ids.end() ? nullptr : it->second;
}

// Unlike item and object ids, 0 is a valid material id; only negative numbers are ruled out from
// the start.
bool tvkScene::material_id_free(int32_t id) const
{
    if (id < 0)
        return false;
    for (const tvkMaterial* m : materials)
        if (m->id == id)
            return false;
    return true;
}

int32_t tvkScene::fresh_material_id()
{
    while (!material_id_free(m_next_material_id))
        ++m_next_material_id;
    return m_next_material_id++;
}

// ---- ownership ----

tvkShader* tvkScene::adopt(std::unique_ptr<tvkShader> shader)
{
    return keep(m_shaders, std::move(shader));
}
tvkGroup* tvkScene::adopt(std::unique_ptr<tvkGroup> group)
{
    return keep(m_groups, std::move(group));
}
tvkGroup_item* tvkScene::adopt(std::unique_ptr<tvkGroup_item> item)
{
    return keep(m_items, std::move(item));
}
tvkObject* tvkScene::adopt(std::unique_ptr<tvkObject> object)
{
    return keep(m_objects, std::move(object));
}
tvkLight* tvkScene::adopt(std::unique_ptr<tvkLight> light)
{
    return keep(m_lights, std::move(light));
}
tvkAnimation* tvkScene::adopt(std::unique_ptr<tvkAnimation> animation)
{
    return keep(m_animations, std::move(animation));
}

void tvkScene::destroy_object(tvkObject* object)
{
    destroy_objects({object});
}

void tvkScene::destroy_objects(const std::vector<tvkObject*>& objects)
{
    // Collecting the batch first lets the geometry list be filtered in a single pass, however many
    // objects go.
    std::unordered_map<const tvkObject*, bool> gone;
    for (tvkObject* object : objects)
        if (object)
            gone[object] = true;
    if (gone.empty())
        return;
    geometry.erase(
        std::remove_if(geometry.begin(), geometry.end(), [&](tvkObject* g) { return gone.count(g) > 0; }),
        geometry.end());
    for (tvkObject* object : objects) {
        // An object listed twice is gone from the arena by its second turn, so this check keeps it
        // from being read after it was destroyed.
        if (!object || !m_objects.count(object))
            continue;
        // Has to come before the drop, because it reads the id from the object.
        unregister_object(object);
        drop(m_objects, object);
    }
}

// Takes the item out of its owner, then ends what it carries, working down through child groups by
// recursion. The item itself goes last, since its pointers are read up to then.
void tvkScene::destroy(tvkGroup_item* item)
{
    if (!item)
        return;
    if (item->owner)
        item->owner->remove_group_item(item);
    if (item->group) {
        // Relies on each destroyed child removing itself from the group, which moves first on to
        // the next item until none is left.
        while (item->group->first)
            destroy(item->group->first);
        if (last_import == item->group)
            last_import = nullptr;
        drop(m_groups, item->group);
    }
    // Reads the object's id through the item, so it runs before the object is destroyed.
    unregister_item(item);
    if (item->object) {
        for (tvkGroup_item* a : item->object->animations) {
            if (a->animation)
                drop(m_animations, a->animation);
            unregister_item(a);
            drop(m_items, a);
        }
        destroy_object(item->object);
    }
    if (item->light)
        drop(m_lights, item->light);
    if (item->animation)
        drop(m_animations, item->animation);
    drop(m_items, item);
}

// The copy belongs to the scene and lasts until the scene's destructor; clear() doesn't release
// it, so callers mustn't free it.
char* tvkScene::string_dup(const char* text)
{
    char* copy = tvk_strdup(text);
    if (copy)
        m_auto_free.push_back(copy);
    return copy;
}

// The destructor passes the block to tvk_free, so it must come from the matching allocator and be
// handed over only once.
void tvkScene::auto_free(void* memory)
{
    if (memory)
        m_auto_free.push_back(memory);
}

// ---- hierarchy ----

namespace
{

// Needs the group's world matrix to be up to date. A deleted object still gets its own matrix but
// adds nothing to the group's box; a merely hidden one does count.
void place_object(tvkGroup* group, tvkObject* o)
{
    o->holding_group = group;
    tvk_m16_multiply(o->full, o->local, group->full);
    double min[3], max[3];
    if (!(o->flags & (tvkOBJECT_DELETED)) && o->get_bounds(min, max))
        tvk_box_add_box(group->box_min, group->box_max, min, max, o->full);
}

void enter_group(tvkGroup* group, const double parent_full[16])
{
    tvk_m16_multiply(group->full, group->local, group->reference);
    // The result is also an operand here, so tvk_m16_multiply has to cope with that. The order is
    // local, then reference, then the parent's world matrix.
    tvk_m16_multiply(group->full, group->full, parent_full);
    tvk_box_empty(group->box_min, group->box_max);
}

// The child's box is already in world space, so its two corners are enough and no matrix is
// applied. A group without include keeps its own box but doesn't widen its parent's.
void add_child_box(tvkGroup* group, const tvkGroup* child)
{
    if (child->include && !tvk_box_is_empty(child->box_min, child->box_max)) {
        tvk_box_add_point(group->box_min, group->box_max, child->box_min);
        tvk_box_add_point(group->box_min, group->box_max, child->box_max);
    }
}

// World transforms of every group and object below top and the groups' boxes, depth first
// without recursion: however deep the hierarchy, the walk needs no stack of the thread's.
void update_group(tvkGroup* top, const double parent_full[16])
{
    struct Visit {
        tvkGroup* group;
        tvkGroup_item* next; // the next item of group to look at
    };
    enter_group(top, parent_full);
    std::vector<Visit> path{{top, top->first}};
    while (!path.empty()) {
        Visit& visit = path.back();
        tvkGroup_item* it = visit.next;
        if (!it) {
            // With no items left the group's box is complete, and only now can it be merged into
            // the parent, which is the new end of the path.
            tvkGroup* done = visit.group;
            path.pop_back();
            if (!path.empty())
                add_child_box(path.back().group, done);
            continue;
        }
        // The cursor moves on before the push below, because push_back may reallocate path and
        // leave visit dangling.
        visit.next = it->next;
        if (it->group) {
            enter_group(it->group, visit.group->full);
            path.push_back({it->group, it->group->first});
        } else if (it->object) {
            place_object(visit.group, it->object);
        }
    }
}

} // namespace

void tvkScene::update_locations()
{
    double identity[16];
    tvk_m16_identity(identity);
    update_group(m_root, identity);
    std::memcpy(bounds_min, m_root->box_min, sizeof bounds_min);
    std::memcpy(bounds_max, m_root->box_max, sizeof bounds_max);
    // The extent is the longest side of the bounds: a box of 2 by 5 by 3 gives 5. An empty box
    // leaves it at 0 instead of a difference of meaningless corners.
    scene_extent = 0.0;
    if (!tvk_box_is_empty(bounds_min, bounds_max))
        for (int i = 0; i < 3; ++i)
            scene_extent = std::max(scene_extent, bounds_max[i] - bounds_min[i]);
    rebuild_light_list();
}

namespace
{

void collect_lights(tvkScene* scene, const tvkGroup* group, std::vector<tvkLight_entry>& list)
{
    for (const tvkGroup_item* it = group->first; it; it = it->next) {
        if (it->group)
            collect_lights(scene, it->group, list);
        const tvkLight* light = it->light;
        if (!light || (light->flags & (tvkLIGHT_HIDDEN | tvkLIGHT_DELETED)))
            continue;
        tvkLight_entry entry{};
        entry.material = tvk_material_get(scene, light->material_id);
        // The light's own shader comes first, then that of its material; with neither the entry is
        // still listed, with a null shader.
        entry.shader = light->shader ? light->shader : (entry.material ? entry.material->shader() : nullptr);
        // Borrowed from the light's string, so the entry can go stale once the light is renamed or
        // destroyed.
        entry.name = light->name.c_str();
        entry.light = const_cast<tvkLight*>(light);
        entry.caustic_photons = light->caustic_photons;
        entry.global_photons = light->global_photons;
        entry.volume_photons = light->volume_photons;
        list.push_back(entry);
    }
}

} // namespace

void tvkScene::rebuild_light_list()
{
    light_list.clear();
    collect_lights(this, m_root, light_list);
    // Linked only after collecting, since a growing vector may move its entries. Three lights
    // chain 0 to 1 to 2, and the last keeps the null next it was created with.
    for (size_t i = 0; i + 1 < light_list.size(); ++i)
        light_list[i].next = &light_list[i + 1];
}

// Empties the scene for reuse. Cameras, the main material list, options and memory given to
// auto_free stay, while extra materials are deleted.
void tvkScene::clear()
{
    // Animations attached to cameras survive: cameras are kept.
    Arena<tvkAnimation> kept;
    for (tvkCamera* c = cameras; c; c = c->next)
        for (tvkAnimation* a : c->animations) {
            auto it = m_animations.find(a);
            if (it == m_animations.end())
                continue;
            // Items are destroyed further down, so a kept animation must not go on pointing at
            // one.
            a->item = nullptr;
            kept.emplace(a, std::move(it->second));
            m_animations.erase(it);
        }
    m_animations = std::move(kept);
    light_list.clear();
    m_item_ids.clear();
    m_object_ids.clear();
    geometry.clear();
    m_items.clear();
    m_objects.clear();
    m_lights.clear();
    m_groups.clear();
    // The previous root went with the group arena, so a new one is needed before anything asks for
    // root().
    m_root = adopt(std::make_unique<tvkGroup>(this));
    m_root->name = "root";
    last_import = nullptr;
    preview_sphere = nullptr;
    pushed_roots.clear();
    emissive_objects.clear();
    for (tvkMaterial* m : extra_materials)
        delete m;
    extra_materials.clear();
    icon.clear();
    render_layers.clear();
    custom_modules.clear();
    module_values.clear();
    tvk_box_empty(bounds_min, bounds_max);
    scene_extent = 0.0;
}

// ---------------------------------------------------------------------------------------

int tvk_info_query(tvkScene* scene, int code, void* out)
{
    if (!scene)
        return 0;
    // In most cases a null out just asks whether the code is answered; the bounds case refuses it.
    switch (code) {
    case tvkINFO_THREADS: {
        if (out)
            *static_cast<int*>(out) = scene->render_threads();
        return 1;
    }
    case tvkINFO_SCENE_SIZE:
        if (out)
            *static_cast<double*>(out) = scene->scene_extent;
        return 1;
    case tvkINFO_FRAME:
        if (out)
            *static_cast<int*>(out) = scene->options()->frame_number;
        return 1;
    case tvkINFO_LIGHTS:
        // Gives the first entry of the chain, which is valid until the light list is next rebuilt.
        // With no lights, out is set to null and the result is 0.
        if (out)
            *static_cast<tvkLight_entry**>(out) =
                scene->light_list.empty() ? nullptr : scene->light_list.data();
        return scene->light_list.empty() ? 0 : 1;
    case tvkINFO_OPTIONS:
        if (out)
            *static_cast<tvkOptions**>(out) = scene->options();
        return 1;
    case tvkINFO_BOUNDS:
        if (!out)
            return 0;
        // Writes six doubles, the minimum corner and then the maximum, so out needs room for all
        // of them.
        std::memcpy(out, scene->bounds_min, sizeof scene->bounds_min);
        std::memcpy(static_cast<double*>(out) + 3, scene->bounds_max, sizeof scene->bounds_max);
        return 1;
    case tvkINFO_TILE_SIZE:
        if (out)
            *static_cast<int*>(out) = scene->options()->block_size;
        return scene->options()->block_size > 0 ? 1 : 0;
    default:
        return 0;
    }
}

void* tvk_info(tvkScene* scene, int code)
{
    void* result = nullptr;
    // Only these two codes answer with a pointer. Others would write an int or doubles into the
    // pointer's storage, so they yield null.
    if (code == tvkINFO_LIGHTS || code == tvkINFO_OPTIONS)
        tvk_info_query(scene, code, &result);
    return result;
}

bool tvk_info(tvkScene* scene, int code, void* out)
{
    return tvk_info_query(scene, code, out) != 0;
}

namespace
{

// An object counts only if its item is visible and it is neither hidden nor deleted. An invisible
// item or a hidden group cuts off everything below it, and the search stops at the first hit.
bool group_has_visible_object(const tvkGroup* group)
{
    for (const tvkGroup_item* it = group ? group->first : nullptr; it; it = it->next) {
        if (!(it->flags & tvkITEM_VISIBLE))
            continue;
        if (it->object && !(it->object->flags & (tvkOBJECT_HIDDEN | tvkOBJECT_DELETED)))
            return true;
        if (it->group && !(it->group->flags & (tvkGROUP_HIDDEN | tvkGROUP_DELETED)) &&
            group_has_visible_object(it->group))
            return true;
    }
    return false;
}

} // namespace

bool tvk_scene_has_geometry(tvkScene* scene)
{
    return scene && group_has_visible_object(scene->root());
}

namespace
{

struct Observers {
    std::mutex lock;
    std::vector<tvkScene_observer> list;
};

Observers& observers()
{
    static Observers* o = new Observers; // outlives every static scene or shader
    return *o;
}

} // namespace

void tvk_scene_add_observer(tvkScene_observer observer)
{
    if (!observer)
        return;
    Observers& o = observers();
    std::lock_guard<std::mutex> guard(o.lock);
    // Registering the same function twice has no effect, so an observer is called once per event.
    if (std::find(o.list.begin(), o.list.end(), observer) == o.list.end())
        o.list.push_back(observer);
}

// A notification already under way works on its own copy of the list, so a removed observer may
// still be called by it.
void tvk_scene_remove_observer(tvkScene_observer observer)
{
    Observers& o = observers();
    std::lock_guard<std::mutex> guard(o.lock);
    o.list.erase(std::remove(o.list.begin(), o.list.end(), observer), o.list.end());
}

void tvk_scene_notify(tvkScene* scene, int event, void* subject)
{
    // Called outside the lock: an observer may add or remove observers, or end shaders.
    std::vector<tvkScene_observer> listening;
    {
        Observers& o = observers();
        std::lock_guard<std::mutex> guard(o.lock);
        if (o.list.empty())
            return;
        listening = o.list;
    }
    for (tvkScene_observer observer : listening)
        observer(scene, event, subject);
}

void tvk_clear_scene(tvkScene* scene, int)
{
    if (!scene)
        return;
    scene->clear();
    // Sent after the records are gone, so observers see the empty scene; the ending event, by
    // contrast, is sent beforehand.
    tvk_scene_notify(scene, tvkSCENE_CLEARED, nullptr);
}

tvkGroup* tvk_scene_hierarchy_get(tvkScene* scene)
{
    return scene ? scene->root() : nullptr;
}

void tvk_scene_hierarchy_update_locations(tvkScene* scene)
{
    if (scene)
        scene->update_locations();
}

tvkGroup* tvk_scene_hierarchy_last_import(tvkScene* scene)
{
    return scene ? scene->last_import : nullptr;
}

namespace
{

void prepare_geometry(tvkGroup_item* items)
{
    for (tvkGroup_item* it = items; it; it = it->next) {
        if (it->object) {
            tvkObject* g = it->object->geometry();
            // Only an empty box is computed. One that is already filled is kept, even if the
            // vertices have changed since.
            if (g->mesh && tvk_box_is_empty(g->box_min, g->box_max))
                g->compute_bounds();
        }
        if (it->group)
            prepare_geometry(it->group->first);
    }
}

} // namespace

// Boxes are filled before the locations are updated, because placing an object reads them. The
// second pass reaches geometry that no item in the walked list leads to. Null items means
// everything under the root.
void tvk_group_update_new_geometry(tvkScene* scene, tvkGroup_item* items)
{
    if (!scene)
        return;
    prepare_geometry(items ? items : scene->root()->first);
    for (tvkObject* g : scene->geometry)
        if (g->mesh && tvk_box_is_empty(g->box_min, g->box_max))
            g->compute_bounds();
    scene->update_locations();
}

char* tvk_string_dup(tvkScene* scene, const char* text)
{
    return scene ? scene->string_dup(text) : nullptr;
}

void tvk_memory_auto_free(tvkScene* scene, void* memory)
{
    if (scene)
        scene->auto_free(memory);
}

const std::vector<std::string>& tvk_get_custom_modules(tvkScene* scene)
{
    // Static, so that the reference returned for a null scene stays valid after the call.
    static const std::vector<std::string> none;
    return scene ? scene->custom_modules : none;
}

void tvk_application_path_set(tvkScene* scene, const char* home)
{
    if (scene)
        scene->application_path = home ? home : "";
}

void* tvk_material_library_get(tvkScene* scene)
{
    // A scene that was handed no library is a library of its own materials.
    if (!scene)
        return nullptr;
    return scene->material_library ? scene->material_library : scene;
}

void tvk_material_library_set(tvkScene* scene, void* library)
{
    if (scene)
        scene->material_library = library;
}

// Returns with the lock held, so other threads wait here until tvk_repository_close. The same
// thread has to close it, and the key chosen now applies to the pointer calls in between.
void tvk_repository_open(tvkScene* scene, const char* key)
{
    if (!scene)
        return;
    scene->repository_lock.lock();
    scene->repository_key = key ? key : "";
    scene->repository_open = true;
}

void* tvk_repository_get_pointer(tvkScene* scene)
{
    if (!scene || !scene->repository_open)
        return nullptr;
    auto it = scene->repository.find(scene->repository_key);
    return it == scene->repository.end() ? nullptr : it->second;
}

void tvk_repository_set_pointer(tvkScene* scene, void* pointer)
{
    if (scene && scene->repository_open)
        scene->repository[scene->repository_key] = pointer;
}

void tvk_repository_close(tvkScene* scene)
{
    // Closing without an open returns early, so a lock that wasn't taken isn't released.
    if (!scene || !scene->repository_open)
        return;
    // Flag and key are reset while the lock is still held, so they can't overwrite what the next
    // opener sets.
    scene->repository_open = false;
    scene->repository_key.clear();
    scene->repository_lock.unlock();
}

// The pointer leads into the scene's own storage and may dangle after tvk_icon_set or a clear;
// tvk_icon_make gives a copy that doesn't depend on them.
const unsigned char* tvk_icon_get(tvkScene* scene, int* size)
{
    if (size)
        *size = scene ? static_cast<int>(scene->icon.size()) : 0;
    return scene && !scene->icon.empty() ? scene->icon.data() : nullptr;
}

void tvk_icon_set(tvkScene* scene, const unsigned char* data, int size)
{
    if (!scene)
        return;
    if (!data || size <= 0)
        scene->icon.clear();
    else
        scene->icon.assign(data, data + size);
}

unsigned char* tvk_icon_make(tvkScene* scene, int* size)
{
    if (size)
        *size = 0;
    if (!scene || scene->icon.empty())
        return nullptr;
    auto* copy = static_cast<unsigned char*>(tvk_malloc(scene->icon.size()));
    std::memcpy(copy, scene->icon.data(), scene->icon.size());
    // The scene frees the copy when it ends, so the caller mustn't. Repeated calls add up, as each
    // one leaves another copy until then.
    scene->auto_free(copy);
    if (size)
        *size = static_cast<int>(scene->icon.size());
    return copy;
}

int tvk_object_render_layer_get(tvkScene* scene, int32_t object_id)
{
    if (!scene)
        return -1;
    auto it = scene->render_layers.find(object_id);
    return it == scene->render_layers.end() ? -1 : it->second;
}

// A negative layer removes the assignment, which matches the -1 that the getter reports for an
// object without one.
void tvk_object_render_layer_set(tvkScene* scene, int32_t object_id, int layer)
{
    if (!scene)
        return;
    if (layer < 0)
        scene->render_layers.erase(object_id);
    else
        scene->render_layers[object_id] = layer;
}

// Returns id and layer side by side: object 7 on layer 2 and object 9 on layer 0 give 7, 2, 9, 0
// with a count of 2, so count is pairs, not integers. Unlike the icon copy, the array isn't handed
// to the scene to free.
int32_t* tvk_object_render_layers_get(tvkScene* scene, int* count)
{
    if (count)
        *count = 0;
    if (!scene || scene->render_layers.empty())
        return nullptr;
    auto* pairs = static_cast<int32_t*>(tvk_malloc(scene->render_layers.size() * 2 * sizeof(int32_t)));
    size_t i = 0;
    for (const auto& [id, layer] : scene->render_layers) {
        pairs[i++] = id;
        pairs[i++] = layer;
    }
    if (count)
        *count = static_cast<int>(scene->render_layers.size());
    return pairs;
}

// One more than the highest layer in use, gaps included: layers 0 and 4 give 5, and no assignments
// give 0.
int tvk_object_render_layer_count(tvkScene* scene)
{
    int largest = -1;
    if (scene)
        for (const auto& entry : scene->render_layers)
            largest = std::max(largest, entry.second);
    return largest + 1;
}

bool tvk_object_render_layer_active(tvkScene* scene, int layer)
{
    if (!scene)
        return false;
    for (const auto& [id, object_layer] : scene->render_layers) {
        if (object_layer != layer)
            continue;
        // Assignments are kept by id and can outlast their object, so an id that no longer
        // resolves is passed over.
        const tvkObject* o = scene->object_from_id(id);
        if (o && !(o->flags & (tvkOBJECT_HIDDEN | tvkOBJECT_DELETED)))
            return true;
    }
    return false;
}

void tvk_remove_no_load_shared_library(tvkScene* scene, const char* name)
{
    if (!scene || !name)
        return;
    auto& list = scene->no_load_modules;
    list.erase(std::remove(list.begin(), list.end(), std::string(name)), list.end());
}

// A second reader under the same name replaces the first, and a null reader removes the entry.
// data is stored as a bare pointer beside the reader.
void tvk_register_module_reader(tvkScene* scene, const char* name, tvkModule_reader reader, void* data)
{
    if (!scene || !name)
        return;
    if (reader)
        scene->module_readers[name] = {reader, data};
    else
        scene->module_readers.erase(name);
}
