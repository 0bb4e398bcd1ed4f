/*
 * Turns a stream of begin, end and parameter calls into records of a tvkScene: groups, placed
 * objects with their meshes, lights, cameras, materials, shaders, animations and options. Open
 * blocks are frames on m_stack; a parameter goes to the top frame, a new item to the nearest open
 * group. A read starts with begin_read, which clears the stack, the maps of ids used by the source
 * and the lists of created records. It ends with close, which finishes open blocks and links
 * forward references, or with fail, which uses those lists to take created records back out.
 */
#include "scene/tvk_scene_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "defs/tvk_installer.h"
#include "defs/tvk_options.h"
#include "defs/tvk_parameter_value.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_animation.h"
#include "scene/tvk_builder_flags.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_light.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_math.h"
#include "scene/tvk_shader.h"
#include "base/tvk_shader_definition.h"
#include "scene/tvk_status.h"

namespace
{

// Groups between the group and the scene's root.
int depth_below_root(const tvkGroup* group)
{
    int depth = 0;
    // The root gives 0, a group placed directly in it 1; a null group also gives 0.
    for (; group && group->parent; group = group->parent)
        ++depth;
    return depth;
}

// A null on either side is no match, so two null names do not compare equal and callers can pass a
// name without testing it first.
bool same(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}

// Plain numeric array elements as floats (colour, float and vector arrays are accepted).
bool array_floats(int type, const void* value, std::vector<float>& out, int per_element)
{
    if (!(type & tvkARRAY) || !value)
        return false;
    const auto* array = static_cast<const tvkArray*>(value);
    // An empty array may come with null data; a negative count, or a positive count without data,
    // is refused before out is touched.
    if (array->count < 0 || (array->count > 0 && !array->data))
        return false;
    const size_t n = static_cast<size_t>(array->count);
    const int element = type & ~tvkARRAY;
    out.clear();
    // The count is in elements, not floats: 4 colours are 12 floats, as are 4 vectors, while 4
    // plain floats stay 4. Vector elements are doubles and are narrowed one by one.
    if (element == tvkCOLOR) {
        const auto* f = static_cast<const float*>(array->data);
        out.assign(f, f + n * 3);
    } else if (element == tvkFLOAT) {
        const auto* f = static_cast<const float*>(array->data);
        out.assign(f, f + n);
    } else if (element == tvkVECTOR) {
        const auto* d = static_cast<const double*>(array->data);
        for (size_t i = 0; i < n * 3; ++i)
            out.push_back(static_cast<float>(d[i]));
    } else {
        return false;
    }
    // With per_element 3, 7 floats leave a remainder of 1 and are refused. Zero turns the test
    // off, which the uv array needs because its stride is a separate parameter.
    return per_element <= 0 || out.size() % static_cast<size_t>(per_element) == 0;
}

bool array_ints(int type, const void* value, std::vector<uint32_t>& out)
{
    // The match is exact: unlike array_floats, no other element type is converted.
    if (type != (tvkARRAY | tvkINT) || !value)
        return false;
    const auto* array = static_cast<const tvkArray*>(value);
    if (array->count < 0 || (array->count > 0 && !array->data))
        return false;
    // Signed values are taken over as unsigned, so an index of -1 becomes 4294967295 and fails the
    // upper bound test in validate_mesh without a separate test for negatives.
    const auto* i = static_cast<const uint32_t*>(array->data);
    out.assign(i, i + array->count);
    return true;
}

// Callers look at out only after a true result; array and other non-plain types are turned away
// before the conversion is tried.
bool plain_int(int type, const void* value, int32_t& out)
{
    return tvk_parameter_is_plain(type) && tvk_parameter_convert(tvkINT, &out, type, value);
}

// A colour is accepted where a vector is expected and comes out as three doubles; a scalar is not
// spread over the three.
bool plain_vector(int type, const void* value, double out[3])
{
    return (type == tvkVECTOR || type == tvkCOLOR) && tvk_parameter_convert(tvkVECTOR, out, type, value);
}

// A value the scene cannot be built with: said at once, and the read it came in fails with the
// first such reason (the readers clear the error when they start).
void refuse_read(const std::string& reason)
{
    tvk_error("%s\n", reason.c_str());
    if (!tvk_error_get())
        tvk_error_set(reason.c_str());
}

// Turns away NaN as well as both infinities. An empty range counts as finite.
template <class T> bool all_finite(const T* values, int count)
{
    return std::all_of(values, values + count, [](T v) { return std::isfinite(v); });
}

// A half angle of view: the full angle lies strictly between 0 and 180 degrees either way.
bool half_angle_in_range(float degrees)
{
    // The bound is exclusive and ignores the sign: a full angle of 90 gives a half of 45 and
    // passes, while 180 gives 90 and is refused.
    return std::isfinite(degrees) && std::fabs(degrees) < 90.0f;
}

const char* text_of(int type, const void* value)
{
    // A string value arrives as the address of a char pointer, hence the extra dereference. Null
    // comes back for another type, for no value, and for a string whose own pointer is null.
    return type == tvkSTRING && value ? *static_cast<const char* const*>(value) : nullptr;
}

} // namespace

tvkScene_builder::tvkScene_builder(tvkScene* scene) : m_scene(scene) {}

tvkScene_builder::~tvkScene_builder() = default;

// Readies the builder for one read. A null target means the scene's root. m_flags and
// m_materials_to_extras are left alone, so switches set before the read stay in force. fail()
// calls this too, to forget pointers to records it has just destroyed.
void tvkScene_builder::begin_read(tvkGroup* target)
{
    m_target = target;
    m_stack.clear();
    m_last_shader = nullptr;
    m_refused_groups = 0;
    m_warned_nesting = false;
    m_read_materials.clear();
    m_read_objects.clear();
    m_named_shaders.clear();
    m_created_roots.clear();
    m_created_groups.clear();
    m_created_materials.clear();
    m_created_cameras.clear();
    m_created_geometry.clear();
    m_pending_uses.clear();
}

// ---- frames ----

tvkScene_builder::Frame& tvkScene_builder::push(int kind)
{
    // Callers fill the new frame through the returned reference straight away, before the stack
    // changes again.
    m_stack.emplace_back();
    m_stack.back().kind = kind;
    return m_stack.back();
}

tvkScene_builder::Frame* tvkScene_builder::top()
{
    return m_stack.empty() ? nullptr : &m_stack.back();
}

// Searches from the innermost block outwards, so with nested groups the deepest open one is found.
tvkScene_builder::Frame* tvkScene_builder::find(int kind)
{
    for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it)
        if (it->kind == kind)
            return &*it;
    return nullptr;
}

// Despite its name, this leaves the matching frame on top of the stack: the caller reads what it
// needs from it and then removes it with pop_back. Without a frame of that kind the stack stays
// untouched and the result is false, so a stray end call does nothing.
bool tvkScene_builder::pop(int kind)
{
    // A mismatched end is tolerated: frames above the matching one are dropped.
    if (!find(kind))
        return false;
    // The loop needs no test for an empty stack because find() has just shown that a matching
    // frame exists.
    while (m_stack.back().kind != kind) {
        Frame& dropped = m_stack.back();
        if (dropped.kind == MATERIAL && !dropped.reuse)
            tvk_material_free(dropped.material);
        m_stack.pop_back();
    }
    return true;
}

// Looks past blocks that are not groups, so an item begun inside another kind of block still lands
// in the enclosing group. With no group open it falls back to the target of the read, then to the
// scene's root.
tvkGroup* tvkScene_builder::current_group()
{
    if (Frame* f = find(GROUP))
        return f->group;
    return m_target ? m_target : m_scene->root();
}

tvkGroup_item* tvkScene_builder::place(int kind, const char* name)
{
    tvkGroup* group = current_group();
    // The scene owns the item; the group is given a plain pointer to it.
    tvkGroup_item* item = m_scene->adopt(std::make_unique<tvkGroup_item>(m_scene, kind));
    item->name = name ? name : "";
    group->add_group_item(item);
    // Records the item for fail() only when its group was there before the read. An item inside a
    // group made by this read is expected to go with that group, and listing both would destroy it
    // twice.
    if (!m_created_groups.count(group))
        m_created_roots.push_back(item);
    return item;
}

void tvkScene_builder::change_item_id(tvkGroup_item* item, int32_t id)
{
    if (!item || id == item->id)
        return;
    // An id already in use is not taken over: the item keeps the number it has, and a note says
    // so.
    if (!m_scene->id_free(id)) {
        tvk_vnote("Id %d is taken; \"%s\" keeps id %d\n", id, item->name.c_str(), item->id);
        return;
    }
    // The item leaves the registry under its old id before the number changes, then enters under
    // the new one. Changing the number first would leave the old entry with nothing that matches
    // it.
    m_scene->unregister_item(item);
    item->id = id;
    m_scene->register_item(item);
}

void tvkScene_builder::unknown(const char* what, const char* name)
{
    tvk_warning("Unknown %s \"%s\" kept\n", what, name ? name : "");
}

// ---- hierarchy ----

void tvkScene_builder::transform(const double m[16], bool)
{
    // The kind of the innermost block decides which matrix is written. An object or instance takes
    // it as its local matrix, a group as its reference matrix; blocks without a matrix ignore the
    // call.
    Frame* f = top();
    if (!f || !m)
        return;
    switch (f->kind) {
    case GROUP:
        tvk_m16_copy(f->group->reference, m);
        f->group->has_reference = true;
        break;
    case OBJECT:
    case INSTANCE:
        tvk_m16_copy(f->object->local, m);
        f->object->has_transform = true;
        break;
    case LIGHT:
        tvk_m16_copy(f->light->matrix, m);
        break;
    case CAMERA:
        tvk_m16_copy(f->camera->matrix, m);
        break;
    case ITEM:
        tvk_m16_copy(f->item->transform, m);
        break;
    default:
        break;
    }
}

void tvkScene_builder::begin_group(const char* name, bool flag)
{
    tvkGroup* parent = current_group();
    // Every walk of the hierarchy (and any reader of it) stays within a known depth.
    if (m_refused_groups > 0 || depth_below_root(parent) >= tvkMAX_NESTING) {
        // Once one group is refused, those nested in it are refused too and counted, so that
        // end_group can pair the ends. Two refused levels make the count 2; the next two end calls
        // bring it back to 0, and the third closes the real group.
        ++m_refused_groups;
        if (!m_warned_nesting)
            tvk_warning("Groups nested deeper than %d levels are merged into the deepest one\n",
                        tvkMAX_NESTING);
        // One warning per read is enough; begin_read clears this again.
        m_warned_nesting = true;
        return;
    }
    // Without the flag, a group of the same name under the same parent is reopened and the new
    // content joins it. With the flag, a new group is made even if the name is there already.
    if (!flag)
        if (tvkGroup_item* existing = parent->find_child(tvkITEM_GROUP, name)) {
            // The frame's item stays unset here, which is why set_id falls back to the group's
            // holding item.
            push(GROUP).group = existing->group;
            return;
        }
    tvkGroup* group = tvk_group_add(parent, name);
    if (!m_created_groups.count(parent))
        m_created_roots.push_back(group->holding_item);
    // From now on place() and begin_group() see this group as made by the read and do not list
    // what goes into it separately for fail().
    m_created_groups.insert(group);
    Frame& f = push(GROUP);
    f.group = group;
    f.item = group->holding_item;
}

void tvkScene_builder::end_group()
{
    // Refused groups have no frame, so their ends are counted off first. Popping here would close
    // the deepest real group too early.
    if (m_refused_groups > 0) {
        --m_refused_groups;
        return;
    }
    if (pop(GROUP))
        m_stack.pop_back();
}

void tvkScene_builder::group_transform(const double m[16])
{
    // Applies only while the group itself is the innermost block; inside an object or light in
    // that group the matrix is ignored.
    if (Frame* f = top(); f && f->kind == GROUP && m) {
        tvk_m16_copy(f->group->reference, m);
        f->group->has_reference = true;
    }
}

void tvkScene_builder::group_local_transform(const double m[16])
{
    if (Frame* f = top(); f && f->kind == GROUP && m)
        tvk_m16_copy(f->group->local, m);
}

void tvkScene_builder::group_texture_transform(const double m[16])
{
    if (Frame* f = top(); f && f->kind == GROUP && m)
        tvk_m16_copy(f->group->texture, m);
}

void tvkScene_builder::begin_object(const char* name, bool flag)
{
    // An object block places its geometry through an instance item: the geometry object
    // itself lives outside the tree.
    if (!flag)
        if (tvkGroup_item* existing = current_group()->find_child(tvkITEM_INSTANCE, name)) {
            Frame& f = push(OBJECT);
            // Reopening gives the frame the existing instance and its geometry. If there is no
            // geometry behind it, begin_geometry will skip the mesh data that follows.
            f.item = existing;
            f.object = existing->object;
            f.geometry = existing->object ? existing->object->geometry() : nullptr;
            return;
        }
    // Three records are made for one block: the item in the tree, the instance object hanging on
    // it, and the geometry the instance refers to. Transforms, materials and flags go to the
    // instance, mesh arrays to the geometry.
    tvkGroup_item* item = place(tvkITEM_INSTANCE, name);
    tvkObject* instance = m_scene->adopt(std::make_unique<tvkObject>(m_scene));
    instance->name = item->name;
    instance->flags = tvkOBJECT_INSTANCE;
    instance->item = item;
    instance->holding_group = item->owner;
    item->object = instance;
    tvk_group_item_get_id(item);
    tvkObject* geometry = m_scene->adopt(std::make_unique<tvkObject>(m_scene));
    geometry->name = item->name; // its id is given when something refers to it
    m_scene->geometry.push_back(geometry);
    // The geometry is not reachable through the tree, so fail() needs its own list to find it.
    m_created_geometry.push_back(geometry);
    instance->reference = geometry;
    Frame& f = push(OBJECT);
    f.item = item;
    f.object = instance;
    f.geometry = geometry;
}

void tvkScene_builder::end_object()
{
    if (!pop(OBJECT))
        return;
    // The frame is copied before it is removed, since the rest of the method still reads from it.
    Frame f = m_stack.back();
    m_stack.pop_back();
    tvkObject* geometry = f.geometry;
    if (geometry && geometry->mesh) {
        geometry->flags |= tvkOBJECT_TRIANGLES;
        // The check comes before the bounds because it may drop vertices and triangles; bounds
        // computed first could include points that are no longer in the mesh.
        validate_mesh(geometry);
        geometry->compute_bounds();
    }
    if (f.shared && geometry && f.item) {
        // Shared geometry only: its instances come with "use"; the block places nothing.
        geometry->materials = f.object->materials;
        geometry->extra = f.object->extra;
        // The item must leave the rollback list before it is destroyed, or a later fail() would
        // destroy it a second time.
        m_created_roots.erase(std::remove(m_created_roots.begin(), m_created_roots.end(), f.item),
                              m_created_roots.end());
        m_scene->destroy(f.item);
        // The geometry takes the id from the source only now, after the item is gone: if the id
        // came before the flags, set_id may already have given that number to the item. An id used
        // elsewhere leaves the geometry with the one it has.
        if (f.file_id > 0 && f.file_id != geometry->id && m_scene->id_free(f.file_id)) {
            m_scene->unregister_object(geometry);
            geometry->id = f.file_id;
            m_scene->register_object(geometry);
        }
    }
}

// Unlike begin_object, this makes no geometry and does not look for an item of the same name: a
// new instance is placed each time, and use_object supplies what it refers to.
void tvkScene_builder::begin_instance(const char* name)
{
    tvkGroup_item* item = place(tvkITEM_INSTANCE, name);
    tvkObject* object = m_scene->adopt(std::make_unique<tvkObject>(m_scene));
    object->name = item->name;
    object->flags = tvkOBJECT_INSTANCE;
    object->item = item;
    object->holding_group = item->owner;
    item->object = object;
    tvk_group_item_get_id(item);
    Frame& f = push(INSTANCE);
    f.item = item;
    f.object = object;
}

void tvkScene_builder::use_object(int32_t id)
{
    Frame* f = top();
    if (!f || (f->kind != INSTANCE && f->kind != OBJECT))
        return;
    // Ids from this read win over ids in the scene, because they can differ. If the source calls
    // an object 5 but 5 was taken, the object carries another id, and "use 5" still finds it
    // through m_read_objects.
    auto it = m_read_objects.find(id);
    tvkObject* target = it != m_read_objects.end() ? it->second : m_scene->object_from_id(id);
    if (!target) {
        // The object may simply come later in the source, so the pair is kept and close() tries
        // again when the whole read is known.
        m_pending_uses.emplace_back(f->object, id);
        f->object->flags |= tvkOBJECT_INSTANCE;
        return;
    }
    // An instance that referred to itself would send whoever follows its references round in a
    // circle.
    if (target == f->object)
        return;
    f->object->reference = target;
    f->object->flags |= tvkOBJECT_INSTANCE;
}

void tvkScene_builder::end_instance()
{
    if (pop(INSTANCE))
        m_stack.pop_back();
}

void tvkScene_builder::instance_transform(const double m[16])
{
    Frame* f = top();
    if (!f || !m || (f->kind != OBJECT && f->kind != INSTANCE))
        return;
    // Kept apart from the local matrix that transform() writes; the flag tells that one was given.
    tvk_m16_copy(f->object->instance_transform, m);
    f->object->has_instance_transform = true;
}

void tvkScene_builder::begin_light(const char* name, bool flag)
{
    if (!flag)
        if (tvkGroup_item* existing = current_group()->find_child(tvkITEM_LIGHT, name)) {
            Frame& f = push(LIGHT);
            f.item = existing;
            f.light = existing->light;
            return;
        }
    tvkGroup_item* item = place(tvkITEM_LIGHT, name);
    tvkLight* light = m_scene->adopt(std::make_unique<tvkLight>(m_scene));
    light->name = item->name;
    light->item = item;
    item->light = light;
    tvk_group_item_get_id(item);
    Frame& f = push(LIGHT);
    f.item = item;
    f.light = light;
}

void tvkScene_builder::end_light()
{
    if (pop(LIGHT))
        m_stack.pop_back();
}

// The item has no content yet: a material block or named_material inside it fills it through
// assign_material.
void tvkScene_builder::begin_item(const char* name)
{
    tvkGroup_item* item = place(tvkITEM_MATERIAL, name);
    tvk_group_item_get_id(item);
    push(ITEM).item = item;
}

void tvkScene_builder::end_item()
{
    if (pop(ITEM))
        m_stack.pop_back();
}

// ---- geometry ----

void tvkScene_builder::begin_geometry(const char* kind)
{
    Frame* f = top();
    if (!f || f->kind != OBJECT || !f->geometry) {
        tvk_warning("Geometry outside an object skipped\n");
        // The SKIP frame lets the block's parameters fall away in set_parameter and gives
        // end_geometry something to remove, so the blocks around it stay paired.
        push(SKIP);
        return;
    }
    tvkObject* object = f->geometry;
    // A reopened object keeps its mesh, so arrays that the new block does not mention stay as they
    // were.
    if (!object->mesh)
        object->mesh = std::make_unique<tvkMesh>();
    ++object->mesh->revision; // a geometry block (re)writes the arrays
    object->geometry_kind = kind ? kind : "triangles";
    Frame& g = push(GEOMETRY);
    g.object = object;
}

void tvkScene_builder::end_geometry()
{
    if (Frame* f = top(); f && f->kind == SKIP) {
        m_stack.pop_back();
        return;
    }
    if (pop(GEOMETRY))
        m_stack.pop_back();
}

// Arrays are stored as they come, in whatever order the source gives them. Whether the indices fit
// the data can be judged only when the object ends, so that is left to validate_mesh.
void tvkScene_builder::set_geometry_parameter(Frame& frame, const char* name, int type, const void* value)
{
    tvkMesh& mesh = *frame.object->mesh;
    bool ok = false;
    int32_t number = 0;
    if (same(name, "vertices"))
        ok = array_floats(type, value, mesh.vertices, 3);
    else if (same(name, "normals"))
        ok = array_floats(type, value, mesh.normals, 3);
    else if (same(name, "uv"))
        ok = array_floats(type, value, mesh.uv, 0);
    else if (same(name, "triangles"))
        ok = array_ints(type, value, mesh.triangles);
    else if (same(name, "normal_triangles"))
        ok = array_ints(type, value, mesh.normal_triangles);
    else if (same(name, "uv_triangles"))
        ok = array_ints(type, value, mesh.uv_triangles);
    else if (same(name, "materials")) {
        // The ids are read as unsigned integers and then copied element by element into the mesh's
        // own list.
        std::vector<uint32_t> slots;
        ok = array_ints(type, value, slots);
        if (ok)
            mesh.materials.assign(slots.begin(), slots.end());
    } else if (same(name, "uv_stride")) {
        // A stride of 1 to 64 floats is accepted; zero or a negative one would break the division
        // that counts uv records.
        ok = plain_int(type, value, number) && number > 0 && number <= 64;
        if (ok)
            mesh.uv_stride = number;
    } else if (same(name, "file")) {
        const char* text = text_of(type, value);
        ok = text != nullptr;
        if (ok)
            mesh.file = text;
    } else {
        unknown("geometry parameter", name);
        mesh.extra.set(name, type, value);
        return;
    }
    if (!ok)
        tvk_warning("Bad value for geometry parameter \"%s\" of \"%s\"\n", name, frame.object->name.c_str());
}

void tvkScene_builder::validate_mesh(tvkObject* object)
{
    // Indices come from outside input: a mesh that points past its data is dropped.
    tvkMesh& mesh = *object->mesh;
    auto fits = [](std::vector<uint32_t>& indices, size_t records) {
        // A trailing incomplete triangle is cut off: 10 indices become 9. An empty list passes the
        // test after it.
        indices.resize(indices.size() / 3 * 3);
        return std::all_of(indices.begin(), indices.end(), [records](uint32_t i) { return i < records; });
    };
    // Triangles are checked first because the later tests compare against their count. With 4
    // vertices the highest valid index is 3. If the triangles are cleared here, non-empty normal,
    // uv and material lists no longer match and are cleared as well.
    if (!fits(mesh.triangles, static_cast<size_t>(mesh.vertex_count()))) {
        tvk_error("Object \"%s\": triangles refer to missing vertices; mesh dropped\n", object->name.c_str());
        mesh.triangles.clear();
    }
    // Normals have their own indices, one for each corner, so the list must be as long as the
    // triangle list or empty.
    if (!fits(mesh.normal_triangles, mesh.normals.size() / 3) ||
        (!mesh.normal_triangles.empty() && mesh.normal_triangles.size() != mesh.triangles.size())) {
        tvk_warning("Object \"%s\": bad normal indices ignored\n", object->name.c_str());
        mesh.normal_triangles.clear();
    }
    // The number of uv records depends on the stride: 12 floats with a stride of 2 are 6 records,
    // with a stride of 3 only 4.
    const size_t uv_records = mesh.uv_stride > 0 ? mesh.uv.size() / static_cast<size_t>(mesh.uv_stride) : 0;
    if (!fits(mesh.uv_triangles, uv_records) ||
        (!mesh.uv_triangles.empty() && mesh.uv_triangles.size() != mesh.triangles.size())) {
        tvk_warning("Object \"%s\": bad uv indices ignored\n", object->name.c_str());
        mesh.uv_triangles.clear();
    }
    // One material entry belongs to each triangle: 36 indices are 12 triangles and need 12
    // entries.
    if (!mesh.materials.empty() && mesh.materials.size() != mesh.triangles.size() / 3) {
        tvk_warning("Object \"%s\": per-triangle materials ignored (count differs)\n", object->name.c_str());
        mesh.materials.clear();
    }
    // A point that is not a finite number would poison every box, view and ray that meets it.
    if (const tvkMesh::Dropped dropped = mesh.drop_non_finite_vertices(); dropped.vertices > 0)
        tvk_warning("Object \"%s\": %zu vertices that are not finite numbers were dropped with their %zu "
                    "triangles\n",
                    object->name.c_str(), dropped.vertices, dropped.triangles);
}

// ---- cameras, options, image, modules ----

void tvkScene_builder::begin_camera(const char* name)
{
    // No name means the scene's default camera, and this is tested before the skip flag, so that
    // camera can be written even when named cameras are skipped.
    if (!name) {
        open_camera(m_scene->default_camera());
        return;
    }
    if (m_flags & tvkBUILD_SKIP_CAMERAS) {
        // The source's cameras are not wanted: the scene's own stay as they are.
        push(SKIP);
        return;
    }
    tvkCamera* camera = tvk_camera_get(m_scene, name);
    if (!camera) {
        // The camera is allocated with plain new and linked into the scene's chain. It is also
        // listed here so that fail() can unlink and delete it; a camera found by name is not
        // listed and outlives a failed read.
        camera = new tvkCamera;
        camera->name = name;
        tvk_camera_add(m_scene, camera);
        m_created_cameras.push_back(camera);
    }
    open_camera(camera);
}

void tvkScene_builder::open_camera(tvkCamera* camera)
{
    Frame& f = push(CAMERA);
    f.camera = camera;
    // Keeps position, direction and up, in that order and three numbers each, so that end_camera
    // can put them back if the new frame turns out to be unusable.
    std::copy(camera->position, camera->position + 3, f.kept_frame);
    std::copy(camera->direction, camera->direction + 3, f.kept_frame + 3);
    std::copy(camera->up, camera->up + 3, f.kept_frame + 6);
}

void tvkScene_builder::end_camera()
{
    // Closes the block of a camera that begin_camera skipped; there is no camera to check or
    // update.
    if (Frame* f = top(); f && f->kind == SKIP) {
        m_stack.pop_back();
        return;
    }
    if (!pop(CAMERA))
        return;
    Frame& f = m_stack.back();
    // Each number may be fine alone and the frame still aim nowhere: the camera keeps the frame
    // it had, and the read fails naming it.
    if (const char* fault = tvk_camera_frame_fault(*f.camera)) {
        tvkCamera& c = *f.camera;
        refuse_read("Camera \"" + c.name + "\": " + fault);
        std::copy(f.kept_frame, f.kept_frame + 3, c.position);
        std::copy(f.kept_frame + 3, f.kept_frame + 6, c.direction);
        std::copy(f.kept_frame + 6, f.kept_frame + 9, c.up);
    }
    // Runs after a possible restore, so the transform is derived from the frame the camera really
    // ends up with.
    tvk_camera_update_transform(f.camera);
    m_stack.pop_back();
}

void tvkScene_builder::set_camera_parameter(Frame& frame, const char* name, int type, const void* value)
{
    tvkCamera& c = *frame.camera;
    int32_t number = 0;
    float angle = 0.0f;
    double vector[3] = {0.0, 0.0, 0.0};
    float four[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const char* text = text_of(type, value);
    // As with strings, a shader value is the address of a pointer.
    tvkShader* shader = type == tvkSHADER && value ? *static_cast<tvkShader* const*>(value) : nullptr;
    // Numbers of the camera's frame and view come from outside; one that is not finite or out of
    // range would send rays nowhere, so the value is refused and the read fails with a message.
    bool ok = true;
    bool in_range = true;
    auto take_vector = [&](double out[3]) {
        ok = plain_vector(type, value, vector);
        // A value of the wrong type counts as in range here, so that it is reported once as a bad
        // value and does not also fail the read. Only a value that converts but is not finite
        // reaches refuse_read.
        in_range = !ok || all_finite(vector, 3);
        if (ok && in_range)
            std::copy(vector, vector + 3, out);
    };
    auto take_four = [&](float out[4], bool angles) {
        // Four numbers come as one window value. They are copied to a local array first, so a
        // refused value leaves the camera's own numbers unchanged.
        ok = type == tvkWINDOW && value;
        if (ok)
            std::memcpy(four, value, sizeof four);
        in_range =
            !ok || (all_finite(four, 4) && (!angles || std::all_of(four, four + 4, half_angle_in_range)));
        if (ok && in_range)
            std::copy(four, four + 4, out);
    };
    if (same(name, "position"))
        take_vector(c.position);
    else if (same(name, "direction"))
        take_vector(c.direction);
    else if (same(name, "up"))
        take_vector(c.up);
    else if (same(name, "look_at"))
        take_vector(c.look_at);
    else if (same(name, "pivot")) {
        take_vector(c.pivot);
        // The flag follows the outcome: a refused pivot also clears one that was set before.
        c.has_pivot = ok && in_range;
    } else if (same(name, "fov")) {
        // The source gives the full angle and the camera stores halves: 60 becomes 30 in each
        // entry of half_angles.
        ok = tvk_parameter_is_plain(type) && tvk_parameter_convert(tvkFLOAT, &angle, type, value);
        in_range = !ok || half_angle_in_range(angle / 2.0f);
        if (ok && in_range)
            std::fill(std::begin(c.half_angles), std::end(c.half_angles), angle / 2.0f);
    } else if (same(name, "half_angles"))
        take_four(c.half_angles, true);
    else if (same(name, "window"))
        take_four(c.window, false);
    else if (same(name, "flags")) {
        ok = plain_int(type, value, number);
        if (ok)
            c.flags = number;
    } else if (same(name, "projection")) {
        ok = text != nullptr;
        // Any text other than "orthographic" selects the perspective case.
        if (ok)
            c.orthographic = same(text, "orthographic") ? 1 : 0;
    } else if (same(name, "lens") && type == tvkSHADER)
        c.lens = shader;
    else if (same(name, "reflection map") && type == tvkSHADER)
        c.environment = shader;
    else if (same(name, "pixel") && type == tvkSHADER)
        c.pixel = shader;
    else {
        // A shader parameter's name with a value of another type ends up here too, since the tests
        // above ask for both.
        unknown("camera parameter", name);
        c.extra.set(name, type, value);
        return;
    }
    if (!ok)
        tvk_warning("Bad value for camera parameter \"%s\"\n", name ? name : "");
    else if (!in_range)
        refuse_read("Camera \"" + c.name + "\": \"" + name + "\" is not a finite number in range");
}

void tvkScene_builder::begin_raytrace_options()
{
    push(OPTIONS);
}

void tvkScene_builder::end_raytrace_options()
{
    if (!pop(OPTIONS))
        return;
    m_stack.pop_back();
    // Called once after the whole block, when its keywords have been set, and not after each of
    // them.
    tvk_options_update(m_scene->options());
}

void tvkScene_builder::begin_image_options()
{
    push(IMAGE);
}

void tvkScene_builder::end_image_options()
{
    if (!pop(IMAGE))
        return;
    m_stack.pop_back();
    tvk_options_update(m_scene->options());
}

void tvkScene_builder::set_options_parameter(const char* block, const char* name, int type, const void* value)
{
    // The options table takes a string as the text itself.
    const void* passed = type == tvkSTRING ? static_cast<const void*>(text_of(type, value)) : value;
    // A keyword the options table does not take, or one without a value, falls through to the
    // extras, so the setting is still remembered with the scene.
    if (value && tvk_options_set_keyword(m_scene->options(), block, name, type, passed))
        return;
    // The extras get the original value, not the unwrapped text, because a parameter set expects a
    // string as the address of its pointer.
    unknown(same(block, "image") ? "image key" : "option", name);
    (same(block, "image") ? m_scene->image_extra : m_scene->options_extra).set(name, type, value);
}

void tvkScene_builder::begin_module(const char* name)
{
    const std::string module = name ? name : "";
    Frame& f = push(MODULE);
    // The frame stores the name, and set_parameter looks up both the reader and the value set by
    // it for each parameter.
    f.name = module;
    // An existing entry is used again, so two blocks for the same module add their values to one
    // set.
    auto it = std::find_if(m_scene->module_values.begin(), m_scene->module_values.end(),
                           [&](const auto& entry) { return entry.first == module; });
    if (it == m_scene->module_values.end())
        m_scene->module_values.emplace_back(module, tvkParameter_set());
    // Module names are data: a module without a registered reader is only remembered.
    if (!m_scene->module_readers.count(module) &&
        std::find(m_scene->custom_modules.begin(), m_scene->custom_modules.end(), module) ==
            m_scene->custom_modules.end())
        m_scene->custom_modules.push_back(module);
}

void tvkScene_builder::end_module()
{
    if (pop(MODULE))
        m_stack.pop_back();
}

void tvkScene_builder::begin_output(const char* name, const char* type, const char* data)
{
    tvkOutput_declaration output;
    output.name = name ? name : "";
    output.type = type ? type : "";
    output.data = data ? data : "";
    // Parameters of the open block go to the last declaration in this list, so nothing else may be
    // appended to it until end_output.
    m_scene->outputs.push_back(std::move(output));
    push(OUTPUT);
}

void tvkScene_builder::end_output()
{
    if (pop(OUTPUT))
        m_stack.pop_back();
}

void tvkScene_builder::begin_pixel_buffer()
{
    // Pixel data is not used here: the SKIP frame makes its parameters fall away.
    push(SKIP);
}

void tvkScene_builder::end_pixel_buffer()
{
    if (Frame* f = top(); f && f->kind == SKIP)
        m_stack.pop_back();
}

// ---- animations ----

tvkAnimation* tvkScene_builder::begin_animation(const char* installer_name, const char* name)
{
    tvkInstaller* installer = installer_name ? tvk_installer_find(installer_name) : nullptr;
    if (!installer)
        tvk_warning("Unknown installer \"%s\" kept\n", installer_name ? installer_name : "");
    // The animation is made even when the installer is unknown, with a null installer and the
    // given name, so its parameters still have a place to go.
    tvkAnimation* animation = m_scene->adopt(std::make_unique<tvkAnimation>(installer, installer_name, name));
    Frame* f = top();
    if (f && f->kind == CAMERA) {
        f->camera->animations.push_back(animation);
    } else if (f && (f->kind == OBJECT || f->kind == INSTANCE)) {
        // Here the item is adopted by the scene but not placed in a group; the object's own
        // animation list holds it, and it animates the object's item.
        auto item = std::make_unique<tvkGroup_item>(m_scene, tvkITEM_ANIMATION);
        item->animation = animation;
        item->name = animation->name;
        tvkGroup_item* raw = m_scene->adopt(std::move(item));
        animation->item = raw;
        animation->animated = f->item;
        tvk_group_item_get_id(raw);
        f->object->add_animation(raw);
    } else if (m_flags & tvkBUILD_PROGRAMMATIC) {
        // The program attaches it itself (tvkGroup::add_animation, an object or a camera).
    } else {
        // Outside an object or camera the animation becomes an item of the current group and
        // animates that group as a whole.
        tvkGroup_item* item = place(tvkITEM_ANIMATION, name);
        item->animation = animation;
        animation->item = item;
        animation->animated = current_group()->holding_item;
        tvk_group_item_get_id(item);
    }
    push(ANIMATION).animation = animation;
    return animation;
}

void tvkScene_builder::end_animation()
{
    if (pop(ANIMATION))
        m_stack.pop_back();
}

// ---- materials ----

void tvkScene_builder::begin_material(const char* name, bool flag)
{
    Frame& f = push(MATERIAL);
    // The material stays outside the scene until the block ends. Its id, which may refer back to
    // an earlier material, arrives inside the block, so end_material is the first point where its
    // place can be decided.
    f.material = tvk_material_create(name);
    f.flag = flag;
    f.name = name ? name : "";
}

tvkMaterial* tvkScene_builder::resolve_material(Frame& f)
{
    // The block repeated an id already read, so it only refers to that earlier material; the new
    // one made by begin_material is not needed.
    if (f.reuse) {
        tvk_material_free(f.material);
        return f.reuse;
    }
    tvkMaterial* pending = f.material;
    tvkMaterial* result = nullptr;
    // The choice goes in a fixed order: a mapped name, the extras switch, a scene material of the
    // same name, and last a new entry in the scene. A mapping that names no existing material is
    // passed over.
    if (const char* mapped = tvk_material_mapping_find(m_scene, pending->name.c_str()))
        result = tvk_material_find(m_scene, mapped);
    if (!result && m_materials_to_extras) {
        m_scene->extra_materials.push_back(pending);
        result = pending;
    }
    if (!result) {
        tvkMaterial* existing = tvk_material_find(m_scene, pending->name.c_str());
        // Say "steel" exists. Without the frame's flag, or with tvkBUILD_REUSE_MATERIALS, it is
        // used again. With the flag and tvkBUILD_TAKEN_TO_EXTRAS, the new one goes to the extras.
        // Otherwise the new one is added to the scene.
        if (existing && (!f.flag || (m_flags & tvkBUILD_REUSE_MATERIALS))) {
            result = existing;
        } else if (existing && (m_flags & tvkBUILD_TAKEN_TO_EXTRAS)) {
            m_scene->extra_materials.push_back(pending);
            result = pending;
        } else {
            result = tvk_material_add(m_scene, pending);
            m_created_materials.push_back(result);
        }
    }
    // The pending material has an owner only if it is the result itself; when another was chosen,
    // it must be freed here.
    if (result != pending)
        tvk_material_free(pending);
    // Remembers the outcome under the source's id, so later blocks with the same id get this
    // material whatever id it has in the scene.
    if (f.file_id >= 0)
        m_read_materials[f.file_id] = result;
    return result;
}

void tvkScene_builder::end_material()
{
    if (!pop(MATERIAL))
        return;
    Frame f = m_stack.back();
    // The frame is removed before the assignment because assign_material works on the top frame,
    // which must by then be the enclosing object, light or item.
    m_stack.pop_back();
    assign_material(resolve_material(f));
}

// Looks through the mapping first, then the scene, then the materials of this read, then the
// extras. An unknown name gives a warning and leaves the enclosing block as it was.
void tvkScene_builder::named_material(const char* name, bool)
{
    tvkMaterial* material = nullptr;
    if (const char* mapped = tvk_material_mapping_find(m_scene, name))
        material = tvk_material_find(m_scene, mapped);
    if (!material)
        material = tvk_material_find(m_scene, name);
    if (!material)
        for (const auto& [id, m] : m_read_materials)
            if (m->name == (name ? name : ""))
                material = m;
    if (!material)
        material = tvk_extra_material_find(m_scene, name);
    if (!material) {
        tvk_warning("Unknown material \"%s\"\n", name ? name : "");
        return;
    }
    assign_material(material);
}

void tvkScene_builder::assign_material(tvkMaterial* material)
{
    Frame* f = top();
    if (!f || !material)
        return;
    // Objects collect materials: each call appends a slot, so the order in the source is the order
    // of the slots. Lights and items hold one, and a later call replaces it. In other blocks the
    // call has no effect.
    if (f->kind == OBJECT || f->kind == INSTANCE) {
        tvkMaterial_slot slot;
        slot.material_id = material->id;
        f->object->materials.push_back(slot);
    } else if (f->kind == LIGHT) {
        f->light->material_id = material->id;
    } else if (f->kind == ITEM) {
        f->item->material = material;
        f->item->material_slot = material->id;
    }
}

void tvkScene_builder::set_material_shader(int slot, tvkShader* shader)
{
    Frame* f = top();
    if (!f)
        return;
    // In a material the slot must lie in the shader table; a light has a single shader, so the
    // slot number is ignored there.
    if (f->kind == MATERIAL && slot >= 0 && slot < tvkMaterial::kSlots)
        f->material->shaders[slot] = shader;
    else if (f->kind == LIGHT)
        f->light->shader = shader;
}

// ---- shaders ----

bool tvkScene_builder::begin_shader(const char* instance_name, const char* type)
{
    tvkShader* shader = tvk_shader_create(m_scene, type);
    if (!shader)
        return false;
    if (instance_name)
        shader->instance_name = instance_name;
    push(SHADER).shader = shader;
    return true;
}

void tvkScene_builder::end_shader(bool commit)
{
    if (!pop(SHADER))
        return;
    // The finished shader is left in m_last_shader for the caller to fetch and attach. Ending
    // without commit clears it, so an abandoned shader is not picked up by mistake.
    m_last_shader = commit ? m_stack.back().shader : nullptr;
    m_stack.pop_back();
}

tvkShader* tvkScene_builder::last_shader()
{
    return m_last_shader;
}

void tvkScene_builder::begin_nested_shader()
{
    // The marker frame separates an inner shader from the outer one. Parameters sent while it is
    // on top are ignored; once it is closed, the outer shader is on top again and can be given the
    // result.
    push(NESTED);
}

void tvkScene_builder::end_nested_shader()
{
    if (pop(NESTED))
        m_stack.pop_back();
}

void tvkScene_builder::named_shader(const char* name, tvkShader* shader)
{
    // A name used twice refers to the later shader.
    if (name && shader)
        m_named_shaders[name] = shader;
}

void tvkScene_builder::set_shader_parameter(Frame& frame, const char* name, int type, const void* value)
{
    tvkShader* shader = frame.shader;
    const int index = shader->parameter_index(name);
    // An unknown name has a negative index, so it must be ruled out before the definition's
    // parameter table is read.
    if (type == tvkSHADER && index >= 0 && value) {
        const int declared = shader->definition()->parameters[index].type;
        if (declared != tvkSHADER) {
            // A shader given to a value parameter maps it (a texture on a colour).
            shader->set_sub_shader(index, *static_cast<tvkShader* const*>(value));
            return;
        }
    }
    if (!shader->set_parameter(name, type, value))
        tvk_warning("Unknown parameter \"%s\" of shader \"%s\" kept\n", name ? name : "",
                    shader->type_name());
}

// ---- parameters ----

void tvkScene_builder::set_record_parameter(Frame& f, const char* name, int type, const void* value)
{
    int32_t number = 0;
    const char* text = text_of(type, value);
    // A known name whose value has the wrong type is treated like an unknown one in the group,
    // object, light and material cases: it goes to the extras instead of being lost.
    switch (f.kind) {
    case GROUP:
        if (same(name, "source file") && text)
            f.group->source_file = text;
        else if (same(name, "model set") && text)
            f.group->scene_set = text;
        else if (same(name, "model set camera") && text)
            f.group->scene_set_camera = text;
        else
            f.group->extra.set(name, type, value);
        return;
    case OBJECT:
    case INSTANCE:
        if (same(name, "hidden") && plain_int(type, value, number)) {
            // Other flag bits stay as they are; a number other than zero hides the object and zero
            // shows it again.
            f.object->flags =
                number ? (f.object->flags | tvkOBJECT_HIDDEN) : (f.object->flags & ~tvkOBJECT_HIDDEN);
        } else if (same(name, "render_layer") && plain_int(type, value, number)) {
            tvk_object_render_layer_set(m_scene, f.object->id, number);
        } else {
            f.object->extra.set(name, type, value);
        }
        return;
    case LIGHT:
        if (same(name, "caustic photons") && plain_int(type, value, number))
            f.light->caustic_photons = number;
        else if (same(name, "global photons") && plain_int(type, value, number))
            f.light->global_photons = number;
        else if (same(name, "volume photons") && plain_int(type, value, number))
            f.light->volume_photons = number;
        else
            f.light->extra.set(name, type, value);
        return;
    case MATERIAL:
        if (same(name, "version") && plain_int(type, value, number))
            f.material->version = number;
        else
            f.material->extra.set(name, type, value);
        return;
    case ITEM:
        if (same(name, "marked") && plain_int(type, value, number))
            f.item->marked = number != 0;
        else
            unknown("item parameter", name);
        return;
    default:
        unknown("parameter", name);
    }
}

void tvkScene_builder::set_parameter(const char* name, int type, const void* value)
{
    Frame* f = top();
    if (!f || !name) {
        tvk_warning("Parameter \"%s\" outside any block skipped\n", name ? name : "");
        return;
    }
    // Kinds with rules of their own are handled here; groups, objects, instances, lights,
    // materials and items go on to set_record_parameter. The name is known to be non-null from
    // here on.
    switch (f->kind) {
    case SHADER:
        set_shader_parameter(*f, name, type, value);
        return;
    case GEOMETRY:
        set_geometry_parameter(*f, name, type, value);
        return;
    case CAMERA:
        set_camera_parameter(*f, name, type, value);
        return;
    case OPTIONS:
        set_options_parameter("options", name, type, value);
        return;
    case IMAGE:
        set_options_parameter("image", name, type, value);
        return;
    case ANIMATION:
        if (!f->animation->set_parameter(name, type, value))
            tvk_warning("Unknown parameter \"%s\" of animation \"%s\" kept\n", name,
                        f->animation->installer_name.c_str());
        return;
    case MODULE: {
        auto it = m_scene->module_readers.find(f->name);
        // A registered reader gets the value at once, along with the user pointer stored beside
        // it. The value is kept in the module's set as well, whether or not there is a reader.
        if (it != m_scene->module_readers.end() && value)
            it->second.first(m_scene, name, type, value, it->second.second);
        for (auto& [module, values] : m_scene->module_values)
            if (module == f->name)
                values.set(name, type, value);
        return;
    }
    case OUTPUT:
        if (!m_scene->outputs.empty())
            m_scene->outputs.back().parameters.set(name, type, value);
        return;
    case SKIP:
    case NESTED:
    case LIST:
        return;
    default:
        set_record_parameter(*f, name, type, value);
    }
}

void tvkScene_builder::begin_list(const char* name)
{
    Frame& f = push(LIST);
    f.name = name ? name : "";
}

void tvkScene_builder::add_list_value(int type, const void* value)
{
    Frame* f = top();
    // Arrays cannot be list elements, as a list itself becomes one flat array.
    if (!f || f->kind != LIST || !value || (type & tvkARRAY))
        return;
    // The first element fixes the type; zero means there is none yet. In a list that starts with
    // an integer, a string after it is skipped with a warning and the rest continues.
    if (f->list_element == 0)
        f->list_element = type;
    if (type != f->list_element) {
        tvk_warning("List \"%s\": element of another type skipped\n", f->name.c_str());
        return;
    }
    tvkParameter_entry& list = f->list;
    if (type == tvkSTRING) {
        const char* text = *static_cast<const char* const*>(value);
        // Texts are copied, so the list does not depend on the caller's buffers; a null text
        // becomes an empty one.
        list.strings.emplace_back(text ? text : "");
    } else if (type == tvkSHADER) {
        list.shaders.push_back(*static_cast<tvkShader* const*>(value));
    } else {
        const int size = tvk_parameter_type_size(type);
        if (size <= 0)
            return;
        const auto* bytes = static_cast<const unsigned char*>(value);
        list.bytes.insert(list.bytes.end(), bytes, bytes + size);
    }
    // Counted only after an element was stored; the returns above keep the count equal to what the
    // list holds.
    ++list.count;
}

void tvkScene_builder::end_list()
{
    if (!pop(LIST))
        return;
    Frame f = std::move(m_stack.back());
    // The frame goes before the value is delivered, so that set_parameter addresses the block
    // around the list. With six integers named "triangles" in a geometry block, that block
    // receives an integer array of two triangles.
    m_stack.pop_back();
    // An empty list has no element type of its own and is delivered as an integer array.
    f.list.type = tvkARRAY | (f.list_element ? f.list_element : tvkINT);
    // These two and the moved frame hold what the value points to, so they must live until
    // set_parameter returns.
    tvkArray array;
    std::vector<const char*> texts;
    set_parameter(f.name.c_str(), f.list.type, f.list.value(array, texts));
}

// ---- ids, flags, misc ----

void tvkScene_builder::set_id(int32_t id)
{
    Frame* f = top();
    if (!f)
        return;
    switch (f->kind) {
    case GROUP:
    case LIGHT:
    case ITEM:
        // A reopened group has no item in its frame, so its holding item is used instead.
        change_item_id(f->item ? f->item : (f->group ? f->group->holding_item : nullptr), id);
        return;
    case OBJECT:
        // "use N" refers to the geometry; the id itself goes to the placing item.
        f->file_id = id;
        m_read_objects[id] = f->geometry;
        // For shared geometry the item is thrown away at the end of the block, so it need not take
        // the id; end_object gives the number to the geometry.
        if (!f->shared)
            change_item_id(f->item, id);
        return;
    case INSTANCE:
        // Here the id stands for the instance itself, so "use" with it makes an instance of an
        // instance.
        m_read_objects[id] = f->object;
        change_item_id(f->item, id);
        return;
    case ANIMATION:
        if (f->animation->item)
            change_item_id(f->animation->item, id);
        return;
    case MATERIAL: {
        f->file_id = id;
        // A second block with an id already read is a reference back, not a new material;
        // resolve_material then returns the earlier one.
        auto it = m_read_materials.find(id);
        if (it != m_read_materials.end())
            f->reuse = it->second;
        else
            f->material->id = id;
        return;
    }
    default:
        return;
    }
}

void tvkScene_builder::set_flags(int32_t flags)
{
    Frame* f = top();
    if (!f)
        return;
    switch (f->kind) {
    case GROUP:
        // tvkGROUP_NOT_WRITTEN is masked out, so a source cannot switch it on.
        f->group->flags = flags & ~tvkGROUP_NOT_WRITTEN;
        return;
    case OBJECT:
        // The shared bit describes the block and not the instance: it is kept in the frame for
        // end_object and removed from the flags. The instance bit is added whatever the source
        // says, since this object was made as one.
        f->shared = (flags & tvkOBJECT_SHARED) != 0;
        f->object->flags = (flags & ~tvkOBJECT_SHARED) | tvkOBJECT_INSTANCE;
        return;
    case INSTANCE:
        f->object->flags = flags | tvkOBJECT_INSTANCE;
        return;
    case LIGHT:
        f->light->flags = flags;
        return;
    case CAMERA:
        f->camera->flags = flags;
        return;
    case ANIMATION:
        f->animation->flags = flags;
        return;
    case MATERIAL:
        f->material->flags = flags;
        return;
    case ITEM:
        f->item->flags = flags;
        return;
    default:
        return;
    }
}

void tvkScene_builder::set_attribute(const char* key, const char* value)
{
    Frame* f = top();
    if (!key)
        return;
    if (f && f->kind == SHADER) {
        // Attributes are joined into one text: a=1 followed by b=2 gives "a=1;;;b=2". A null value
        // leaves nothing after the equals sign.
        std::string& text = f->shader->attributes;
        if (!text.empty())
            text += ";;;";
        text += std::string(key) + "=" + (value ? value : "");
    } else if (f && f->kind == OPTIONS && same(key, "link_application")) {
        m_scene->link_application = value ? value : "";
    } else {
        tvk_vnote("Attribute \"%s\" ignored\n", key);
    }
}

void tvkScene_builder::progress(const char* text, float fraction)
{
    tvk_mode_set(m_scene, text);
    tvk_progress_set(m_scene, fraction);
}

void tvkScene_builder::icon(const unsigned char* data, int size)
{
    if (!data || size <= 0)
        return;
    // Inside a material block the picture belongs to that material and its bytes are copied;
    // anywhere else it is handed to the scene.
    Frame* f = top();
    if (f && f->kind == MATERIAL)
        f->material->icon.assign(data, data + size);
    else
        tvk_icon_set(m_scene, data, size);
}

void tvkScene_builder::set_flags_word(int value, int mask)
{
    // Only bits in the mask change: flags 5 with value 2 and mask 3 give 4 from the old word and 2
    // from the new, so 6.
    m_flags = (m_flags & ~mask) | (value & mask);
}

void tvkScene_builder::set_option(int code, int value)
{
    if (code == 20064)
        m_materials_to_extras = value != 0;
    else if (code == 0)
        m_materials_to_extras = false;
}

void tvkScene_builder::begin_accel(const char* name)
{
    // The name goes to the scene's root even when another group is open; accel_request does the
    // same without a block.
    m_scene->root()->set_accel(nullptr, name);
}

void tvkScene_builder::end_accel() {}

void tvkScene_builder::accel_request(const char* name)
{
    m_scene->root()->set_accel(nullptr, name);
}

// Takes back the records listed during the read; groups, items and cameras that were there before
// are not in those lists and stay. The stack goes first, as its frames point to records about to
// be destroyed.
void tvkScene_builder::fail(int)
{
    // Take back what the failed read half-built.
    for (Frame& f : m_stack)
        if (f.kind == MATERIAL && !f.reuse)
            tvk_material_free(f.material);
    m_stack.clear();
    // Creation order: each item is then found near the head of its chain.
    for (tvkGroup_item* item : m_created_roots)
        m_scene->destroy(item);
    // The geometry goes after the tree items, so the instances that refer to it are dealt with
    // first; materials follow once the objects using them are gone.
    m_scene->destroy_objects(m_created_geometry);
    for (tvkMaterial* m : m_created_materials)
        tvk_material_remove(m_scene, m);
    for (tvkCamera* c : m_created_cameras) {
        // The loop walks the links rather than the cameras, so the first camera in the chain is
        // unlinked in the same way as one in the middle.
        for (tvkCamera** link = &m_scene->cameras; *link; link = &(*link)->next)
            if (*link == c) {
                *link = c->next;
                break;
            }
        delete c;
    }
    // The lists now hold pointers to destroyed records and must be cleared; the target is kept.
    begin_read(m_target);
}

void tvkScene_builder::close()
{
    // Objects, materials and lists need their own end method because it does real work: checking
    // the mesh, placing the material, or delivering the array to the block below. These methods
    // remove their frame, so the loop always moves on.
    while (!m_stack.empty()) {
        // Blocks left open: finish them so their records are complete.
        const int kind = m_stack.back().kind;
        if (kind == OBJECT)
            end_object();
        else if (kind == MATERIAL)
            end_material();
        else if (kind == LIST)
            end_list();
        else
            m_stack.pop_back();
    }
    // Second attempt at the references that use_object could not resolve, now that the ids of the
    // whole read are known. If the id is still unknown or names the instance itself, the reference
    // stays as it was and a warning is given.
    for (auto& [instance, id] : m_pending_uses) {
        auto it = m_read_objects.find(id);
        tvkObject* target = it != m_read_objects.end() ? it->second : m_scene->object_from_id(id);
        if (target && target != instance)
            instance->reference = target;
        else
            tvk_warning("Instance \"%s\" refers to unknown object %d\n", instance->name.c_str(), id);
    }
    m_pending_uses.clear();
    // Comes last, when the meshes are checked and the forward references are linked.
    tvk_group_update_new_geometry(m_scene, nullptr);
}
