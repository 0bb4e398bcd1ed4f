/*
 * Evaluates a scene's animations at a time t: it moves groups, objects and cameras, and works out
 * fades, camera switches and material colours. The scene is first flattened into a list of
 * entries, each pairing an animation with its target, and each kind of effect then makes its own
 * pass over that list. Motions do not pile up from one call to the next: every moving target is
 * put back to a remembered rest placement, its motions are applied in list order, and the result
 * is stored in the scene and in the record. Comparing that stored result with the scene at the
 * next call reveals a placement changed from outside, which becomes the new rest. The rest records
 * and opacities live in tvkScene_shading and are used under its rest_lock.
 */
#include "shading/tvk_animation_eval.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "defs/tvk_options.h"
#include "math/tvk_matrix.h"
#include "scene/tvk_animation.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_math.h"
#include "scene/tvk_shader.h"
#include "shading/tvk_ease.h"
#include "shading/tvk_shading_state.h"

namespace
{

constexpr double kDegrees = 3.14159265358979323846 / 180.0;

// ---- animation parameters ----

float param_float(const tvkAnimation* a, const char* name, float fallback)
{
    // The parameter block is raw bytes, so the value is copied out with memcpy instead of being
    // read through a cast pointer. A null address, as for a name the table lacks, gives the
    // fallback.
    const void* v = a->value(a->parameter_index(name));
    float out;
    if (!v)
        return fallback;
    std::memcpy(&out, v, sizeof out);
    return out;
}

int32_t param_int(const tvkAnimation* a, const char* name, int32_t fallback)
{
    const void* v = a->value(a->parameter_index(name));
    int32_t out;
    if (!v)
        return fallback;
    std::memcpy(&out, v, sizeof out);
    return out;
}

// Reads three floats, and serves for offsets such as "translation" as well as for colours. A
// missing parameter gives zeros, so a translation without one does not move anything.
tvkVector param_color(const tvkAnimation* a, const char* name)
{
    const void* v = a->value(a->parameter_index(name));
    float c[3] = {0.f, 0.f, 0.f};
    if (v)
        std::memcpy(c, v, sizeof c);
    return {c[0], c[1], c[2]};
}

const char* param_text(const tvkAnimation* a, const char* name)
{
    const void* v = a->value(a->parameter_index(name));
    return v ? *static_cast<const char* const*>(v) : nullptr;
}

bool is(const tvkAnimation* a, const char* installer)
{
    return a->installer_name == installer;
}

// Eased progress of a at time t, clamped to its span.
double progress(const tvkAnimation* a, float t)
{
    // With start 2 and duration 4, t = 3 gives 0.25 before easing. A zero or negative duration
    // would divide badly, so it becomes a step: 0 before start, 1 from start on.
    const double linear =
        a->duration > 0.f ? (double(t) - a->start) / a->duration : (t >= a->start ? 1.0 : 0.0);
    return tvk_ease_value(param_int(a, "ease", 0), linear);
}

// ---- what an animation moves ----

struct Target {
    // At most one of the three pointers is set. key() is that record's address, which identifies
    // the target in the sets and in the rest and opacity maps; a null key means there is nothing
    // to move.
    tvkGroup* group = nullptr;
    tvkObject* object = nullptr;
    tvkCamera* camera = nullptr;
    const void* key() const
    {
        return group    ? static_cast<const void*>(group)
               : object ? static_cast<const void*>(object)
                        : static_cast<const void*>(camera);
    }
};

struct Entry {
    tvkAnimation* animation;
    Target target;
    int order; // list order
};

// An item that holds neither a group nor an object gives an empty target, as does a null item
// without an owner, so callers must test the result.
Target target_of_item(tvkGroup_item* item, tvkGroup* owner)
{
    Target target;
    if (item && item->group)
        target.group = item->group;
    else if (item && item->object)
        target.object = item->object;
    else if (!item)
        target.group = owner; // the root group has no item of its own
    return target;
}

bool active(const tvkAnimation* a)
{
    return a && !(a->flags & (tvkANIMATION_HIDDEN | tvkANIMATION_DELETED));
}

// Walks the tree depth first in item order, which fixes the order of the entries. Groups and
// objects go into live whether they are animated or not, because apply_motions uses that set to
// tell which remembered records still exist. The depth limit bounds the recursion.
void collect_group(tvkGroup* group, std::vector<Entry>& out, std::set<const void*>& live, int depth)
{
    if (!group || depth > 256)
        return;
    live.insert(group);
    for (tvkGroup_item* it = group->first; it; it = it->next) {
        if (it->animation && active(it->animation)) {
            Target target = target_of_item(it->animation->animated, group);
            if (target.key())
                out.push_back({it->animation, target, int(out.size())});
        }
        if (it->group)
            collect_group(it->group, out, live, depth + 1);
        if (it->object) {
            live.insert(it->object);
            for (tvkGroup_item* a : it->object->animations) {
                if (!a || !active(a->animation))
                    continue;
                Target target = target_of_item(a->animation->animated, group);
                if (!target.key())
                    target.object = it->object;
                out.push_back({a->animation, target, int(out.size())});
            }
        }
    }
}

std::vector<Entry> collect(tvkScene* scene, std::set<const void*>& live)
{
    std::vector<Entry> out;
    collect_group(scene->root(), out, live, 0);
    for (tvkCamera* c = scene->cameras; c; c = c->next) {
        live.insert(c);
        for (tvkAnimation* a : c->animations) {
            if (!active(a))
                continue;
            Target target;
            target.camera = c;
            out.push_back({a, target, int(out.size())});
        }
    }
    // Without the ordering option, entries run by start time, and the stable sort keeps equal
    // starts in the order collected: starts 2, 0, 2 become 0, 2, 2 with the two 2s unswapped. The
    // order shows in the result, since each motion works on what the previous one left.
    if (!scene->options()->animation_ordering)
        std::stable_sort(out.begin(), out.end(), [](const Entry& x, const Entry& y) {
            return x.animation->start < y.animation->start;
        });
    return out;
}

// ---- placements ----

tvkMatrix from16(const double m[16])
{
    tvkMatrix out;
    std::memcpy(out.data(), m, sizeof(double) * 16);
    return out;
}

// Only for group and object targets; a camera target has neither pointer, so callers must branch
// off cameras first.
double* local_of(const Target& t)
{
    return t.group ? t.group->local : t.object->local;
}

// Matrix that follows the local one in the world placement: full = local · after.
tvkMatrix after_local(const Target& t)
{
    // A group's local matrix is followed by its reference matrix and then the parent's full
    // placement; an object's by the full placement of the group that holds it. Those full matrices
    // must be current, so update_locations has to run before this.
    if (t.group) {
        tvkMatrix after = from16(t.group->reference);
        if (t.group->parent)
            after *= from16(t.group->parent->full);
        return after;
    }
    return t.object->holding_group ? from16(t.object->holding_group->full) : tvkMatrix();
}

// Points are row vectors here, so the translation sits in the last row and products read from left
// to right in order of application.
tvkVector translation_of(const tvkMatrix& m)
{
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

// World centre of the target's geometry at its placement full; its origin without geometry.
tvkVector centre_of(const Target& t, const tvkMatrix& full)
{
    double c[3];
    // Tries the item's local centre first, then the middle of an object's bounds; both are local
    // and go through full at the end. A group's box is taken as world space already and returned
    // without full.
    tvkGroup_item* item = t.group ? t.group->holding_item : t.object->item;
    bool found = item && item->get_local_center(c);
    if (!found && t.object) {
        double lo[3], hi[3];
        if ((found = t.object->get_bounds(lo, hi)))
            for (int i = 0; i < 3; ++i)
                c[i] = 0.5 * (lo[i] + hi[i]);
    }
    if (!found && t.group) {
        double lo[3], hi[3];
        std::memcpy(lo, t.group->box_min, sizeof lo);
        std::memcpy(hi, t.group->box_max, sizeof hi);
        // A box whose minimum exceeds its maximum is empty and is passed over, which leaves the
        // origin of full as the result.
        if (lo[0] <= hi[0])
            return {0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1]), 0.5 * (lo[2] + hi[2])};
    }
    return found ? full.transform_pos(tvkVector{c[0], c[1], c[2]}) : translation_of(full);
}

// 0 is x and 2 is z; 1 and any other value give y.
tvkVector axis_vector(int axis)
{
    return axis == 0 ? tvkVector{1, 0, 0} : axis == 2 ? tvkVector{0, 0, 1} : tvkVector{0, 1, 0};
}

// World motion: rotation by degrees about the axis through p.
tvkMatrix rotation_about(const tvkVector& p, const tvkVector& axis, double degrees)
{
    // Moves p to the origin, turns there and moves back, so p itself stays fixed. Callers multiply
    // it on the right of a placement because it acts in world space.
    tvkMatrix m;
    m.translate(-p);
    m.rotate_around_axis(degrees * kDegrees, axis);
    m.translate(p);
    return m;
}

// Pivot of a rotation: a pivot item, the target's centre, or its own origin.
tvkVector pivot_of(tvkScene* scene, const tvkAnimation* a, const Target& t, const tvkMatrix& full,
                   bool centre_by_default)
{
    // The mode is a set of bits: 2 asks for a pivot item, 1 for the target's centre, and 2 is
    // tried first. If the item is not found or holds nothing, the choice falls through, so mode 3
    // with a missing item turns about the target's centre.
    const int mode = param_int(a, "pivot_mode", 0);
    if (mode & 2) {
        if (tvkGroup_item* item = tvk_group_item_from_id(scene, param_int(a, "pivot_id", -1))) {
            Target pivot = target_of_item(item, nullptr);
            if (pivot.group)
                return centre_of(pivot, from16(pivot.group->full));
            if (pivot.object)
                return centre_of(pivot, from16(pivot.object->full));
        }
    }
    if ((mode & 1) || centre_by_default)
        return centre_of(t, full);
    return translation_of(full);
}

int frame_number(tvkScene* scene)
{
    return scene->options()->frame_number;
}

// The world point the scene's current camera looks at; false when the camera names none (a
// zero look-at is none, as scene files leave it out).
bool camera_look_at(tvkScene* scene, tvkVector& out)
{
    const tvkCamera* camera = tvk_camera_get(scene);
    if (!camera)
        return false;
    // The look-at is stored in camera space, so the zero test comes before the transform;
    // afterwards an unset point would look like the camera's own position.
    const double* p = camera->look_at;
    if (p[0] == 0.0 && p[1] == 0.0 && p[2] == 0.0)
        return false;
    double world[3];
    tvk_m16_transform_point(camera->matrix, p, world);
    out = {world[0], world[1], world[2]};
    return std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z);
}

// The point whose vertical axis a turntable grid turns about. Mode 2 is the turntable output's
// centre: the wizard and the render dialog frame the camera on the chosen centre (the models,
// a part, or the origin's axis for the environment), so the camera's look-at point is that
// centre, and the models turn in place in the middle of every frame. Without a look-at the
// target's own centre; mode 0 the origin.
tvkVector grid_centre(tvkScene* scene, const tvkAnimation* a, const Target& t, const tvkMatrix& full)
{
    const int mode = param_int(a, "center_mode", 2);
    if (mode == 0)
        return {0, 0, 0};
    tvkVector look_at;
    if (mode == 2 && camera_look_at(scene, look_at))
        return look_at;
    return centre_of(t, full);
}

// The new world placement of a group or object after one animation.
tvkMatrix move(tvkScene* scene, const Entry& e, const tvkMatrix& full, double p, float t)
{
    // Branches on the installer name, with p the eased progress. A motion on the right of full
    // acts along world axes, one on the left along the target's own axes. A name not handled here
    // leaves the placement as it was.
    const tvkAnimation* a = e.animation;
    if (is(a, "translation")) {
        const tvkVector v = param_color(a, "translation") * p;
        tvkMatrix step;
        step.translate(v);
        return param_int(a, "world_space", 0) ? full * step : step * full;
    }
    if (is(a, "rotation")) {
        tvkVector axis = axis_vector(param_int(a, "axis", 1));
        // rotation_about works in world space, so an axis given in the target's own space is first
        // turned by its placement.
        if (!param_int(a, "world_space", 0))
            axis = full.transform_dir(axis);
        return full * rotation_about(pivot_of(scene, a, e.target, full, false), axis,
                                     param_float(a, "degrees", 0.f) * p);
    }
    if (is(a, "turntable")) {
        const bool model = param_int(a, "center_mode", 1) != 0;
        // The world origin is the centre only if center_mode is 0 and no pivot item is asked for;
        // in the other cases pivot_of decides, with the target's centre as its default.
        const tvkVector centre = (param_int(a, "pivot_mode", 0) & 2) || model
                                     ? pivot_of(scene, a, e.target, full, true)
                                     : tvkVector{0, 0, 0};
        return full * rotation_about(centre, {0, 1, 0}, param_float(a, "degrees", 0.f) * p);
    }
    if (is(a, "vr_object")) {
        const int h = std::max(1, param_int(a, "hframes", 1));
        const float begin = param_float(a, "begin_angle", 0.f), end = param_float(a, "end_angle", 0.f);
        const int n = frame_number(scene);
        // Depends on the frame number, not on time. With 36 columns from 0 to 360 degrees, frame
        // 37 is column 1 and turns 10 degrees. The double modulo keeps negative frames in range:
        // -1 becomes column 35, at 350 degrees. The end angle itself is not reached, so a full
        // circle does not show its first view twice.
        const double azimuth = begin + double(((n % h) + h) % h) * (end - begin) / h;
        return full * rotation_about(grid_centre(scene, a, e.target, full), {0, 1, 0}, azimuth);
    }
    (void)t;
    return full;
}

// ---- cameras: position, direction, up, look-at in camera space ----

struct Frame {
    tvkVector position, direction, up, look_at;
};

Frame frame_of(const tvkCamera* c)
{
    auto v = [](const double* d) { return tvkVector{d[0], d[1], d[2]}; };
    return {v(c->position), v(c->direction), v(c->up), v(c->look_at)};
}

void store_frame(tvkCamera* c, const Frame& f)
{
    auto put = [](double* d, const tvkVector& v) { d[0] = v.x, d[1] = v.y, d[2] = v.z; };
    put(c->position, f.position);
    put(c->direction, f.direction);
    put(c->up, f.up);
    put(c->look_at, f.look_at);
}

// Flattens the four vectors in a fixed order so that whole frames can be stored and compared byte
// for byte. frame_from must read them back in the same order.
void frame_to(const Frame& f, double out[12])
{
    const tvkVector* v[4] = {&f.position, &f.direction, &f.up, &f.look_at};
    for (int i = 0; i < 4; ++i)
        out[3 * i] = v[i]->x, out[3 * i + 1] = v[i]->y, out[3 * i + 2] = v[i]->z;
}

Frame frame_from(const double in[12])
{
    return {{in[0], in[1], in[2]}, {in[3], in[4], in[5]}, {in[6], in[7], in[8]}, {in[9], in[10], in[11]}};
}

// Turns the camera about the axis through its look-at point.
Frame turn(const Frame& f, const tvkVector& axis, double degrees)
{
    // Position turns as a point, while direction and up turn as directions and take no
    // translation. The look-at point is the pivot and so is kept as it is.
    const tvkMatrix r = rotation_about(f.look_at, axis.normalized(), degrees);
    return {r.transform_pos(f.position), r.transform_dir(f.direction), r.transform_dir(f.up), f.look_at};
}

// Taken from the frame as it stands, so an inclination that runs after an orbit tilts about the
// already turned sideways axis.
tvkVector right_of(const Frame& f)
{
    return cross(f.direction, f.up);
}

Frame move_camera(tvkScene* scene, const tvkAnimation* a, const Frame& f, double p)
{
    if (is(a, "orbit"))
        return turn(f, axis_vector(param_int(a, "axis", 1)), param_float(a, "degrees", 0.f) * p);
    if (is(a, "inclination"))
        return turn(f, right_of(f), param_float(a, "degrees", 0.f) * p);
    if (is(a, "dolly")) {
        Frame out = f;
        // Moves along the viewing direction, with a positive distance going forward: 10 at
        // progress 0.25 gives 2.5 units. The look-at point is not carried along.
        out.position += f.direction.normalized() * (param_float(a, "distance", 0.f) * p);
        return out;
    }
    if (is(a, "vr_camera")) {
        const int h = std::max(1, param_int(a, "hframes", 1));
        const int v = std::max(1, param_int(a, "vframes", 1));
        const float begin = param_float(a, "begin_angle", 0.f), end = param_float(a, "end_angle", 0.f);
        // The row is the counterpart of the column that vr_object takes from the same frame
        // number. With 36 columns, frame 37 lies in row 1; with 4 rows from 0 to 90 degrees that
        // tilts by 22.5 degrees. Negative frames count as row 0.
        const int row = std::max(0, frame_number(scene)) / h;
        return turn(f, right_of(f), begin + double(row) * (end - begin) / v);
    }
    return f;
}

// ---- rest placements ----

// The rest placement of a target: the remembered one while the target still shows what the
// last evaluation made of it, else its current placement.
tvkRest_placement& rest_of(tvkScene_shading& shading, const Target& t)
{
    // If the last result put x at 5 from a rest of 0 and x is now 7, something else moved the
    // target, and 7 becomes the new rest. The byte comparison is exact, which works because the
    // very bytes written to the scene were remembered. The kind is compared too, so a record made
    // for another type of target is not reused.
    tvkRest_placement& r = shading.rests[t.key()];
    if (t.camera) {
        double now[12];
        frame_to(frame_of(t.camera), now);
        if (r.kind != tvkRest_placement::CAMERA || std::memcmp(now, r.applied_frame, sizeof now) != 0) {
            std::memcpy(r.frame, now, sizeof now);
            std::memcpy(r.applied_frame, now, sizeof now);
            r.kind = tvkRest_placement::CAMERA;
        }
        return r;
    }
    const double* local = local_of(t);
    const auto kind = t.group ? tvkRest_placement::GROUP : tvkRest_placement::OBJECT;
    if (r.kind != kind || std::memcmp(local, r.applied, sizeof r.applied) != 0) {
        std::memcpy(r.rest, local, sizeof r.rest);
        std::memcpy(r.applied, local, sizeof r.applied);
        r.kind = kind;
    }
    return r;
}

// Puts a record whose motions stopped back to rest, unless the user moved it since.
void restore_rest(const void* key, const tvkRest_placement& r)
{
    // The key is turned back into a pointer and followed, so the record must still exist;
    // apply_motions calls this only for keys found in the live set.
    if (r.kind == tvkRest_placement::CAMERA) {
        auto* camera = static_cast<tvkCamera*>(const_cast<void*>(key));
        double now[12];
        frame_to(frame_of(camera), now);
        if (std::memcmp(now, r.applied_frame, sizeof now) == 0)
            store_frame(camera, frame_from(r.frame));
        return;
    }
    double* local = r.kind == tvkRest_placement::GROUP
                        ? static_cast<tvkGroup*>(const_cast<void*>(key))->local
                        : static_cast<tvkObject*>(const_cast<void*>(key))->local;
    if (std::memcmp(local, r.applied, sizeof r.applied) == 0)
        std::memcpy(local, r.rest, sizeof r.rest);
}

// Defined by exclusion: an unknown installer counts as a motion too. Its target then gets a rest
// record, and move or move_camera returns the placement unchanged.
bool is_motion(const tvkAnimation* a)
{
    return !is(a, "fade") && !is(a, "material_color") && !is(a, "camera_switch_event");
}

void apply_fades(tvkScene_shading& shading, const std::vector<Entry>& entries, float t)
{
    // Rebuilt from nothing at each evaluation, so a target whose fade was removed is opaque again.
    // Must run with rest_lock held, since tvk_object_opacity reads the same map.
    shading.opacity.clear();
    for (const Entry& e : entries) {
        if (!is(e.animation, "fade") || e.target.camera)
            continue;
        const double p = progress(e.animation, t);
        const float from = param_float(e.animation, "fade from", 1.f),
                    to = param_float(e.animation, "fade to", 0.f);
        // Two fades on one target do not multiply: the later entry in the list replaces the
        // earlier value. Fading from 1 to 0 at progress 0.25 stores 0.75.
        shading.opacity[e.target.key()] = std::clamp(float(from + (to - from) * p), 0.f, 1.f);
    }
}

void apply_camera_switches(tvkScene* scene, const std::vector<Entry>& entries, float t)
{
    // The last entry in the list whose start has been reached decides. With switches at 2 and 5, t
    // = 3 selects camera2 of the first one, and t = 1 selects its camera1, so going back in time
    // also brings back the earlier camera.
    const tvkAnimation* first = nullptr;
    const tvkAnimation* fired = nullptr;
    for (const Entry& e : entries) {
        if (!is(e.animation, "camera_switch_event"))
            continue;
        if (!first)
            first = e.animation;
        if (t >= e.animation->start)
            fired = e.animation;
    }
    if (fired) {
        if (const char* name = param_text(fired, "camera2"))
            tvk_camera_use(scene, name);
    } else if (first) {
        if (const char* name = param_text(first, "camera1"))
            tvk_camera_use(scene, name);
    }
}

void apply_material_colors(tvkScene* scene, const std::vector<Entry>& entries, float t)
{
    for (const Entry& e : entries) {
        if (!is(e.animation, "material_color"))
            continue;
        tvkMaterial* material = tvk_material_get(scene, param_int(e.animation, "material_id", -1));
        const char* parameter = param_text(e.animation, "parameter");
        if (!material || !material->shader() || !parameter)
            continue;
        // A parameter path may carry this prefix, which the shader's own table is searched
        // without: "surface/color" sets "color".
        constexpr const char* kSurface = "surface/";
        const char* name = std::strncmp(parameter, kSurface, std::strlen(kSurface)) == 0
                               ? parameter + std::strlen(kSurface)
                               : parameter;
        const double p = progress(e.animation, t);
        const tvkVector c1 = param_color(e.animation, "color1"), c2 = param_color(e.animation, "color2");
        const tvkVector c = c1 + (c2 - c1) * p;
        const float value[3] = {float(c.x), float(c.y), float(c.z)};
        // The colour is written straight into the shader and no earlier value is remembered,
        // unlike placements, which have a rest to return to.
        material->shader()->set_parameter(name, tvkCOLOR, value);
    }
}

void apply_motions(tvkScene* scene, tvkScene_shading& shading, const std::vector<Entry>& entries,
                   const std::set<const void*>& live, float t)
{
    // Targets with motions now, in the order their first motion runs.
    std::vector<Target> targets;
    // insert reports whether the key is new, so a target with several motions is listed once, at
    // its first one.
    std::set<const void*> moving;
    for (const Entry& e : entries)
        if (is_motion(e.animation) && moving.insert(e.target.key()).second)
            targets.push_back(e.target);

    // Remembered placements of records that are gone are forgotten; those of live records
    // without motions now go back to rest (their animations were hidden or deleted).
    for (auto it = shading.rests.begin(); it != shading.rests.end();) {
        // A record that is gone may have been freed, so its address is only looked up and not
        // followed. This test must come before restore_rest, which does follow it.
        if (!live.count(it->first)) {
            it = shading.rests.erase(it);
            continue;
        }
        if (!moving.count(it->first)) {
            restore_rest(it->first, it->second);
            it = shading.rests.erase(it);
            continue;
        }
        ++it;
    }

    // Every moving record starts from rest, so parents are at rest when children move.
    for (const Target& target : targets) {
        // rest_of has to see the placement as the last evaluation or an outside change left it, so
        // it is called before the rest is written over it.
        tvkRest_placement& r = rest_of(shading, target);
        if (target.camera)
            store_frame(target.camera, frame_from(r.frame));
        else
            std::memcpy(local_of(target), r.rest, sizeof r.rest);
    }
    // Refreshes the full matrices from the rest placements, which after_local, centre_of and
    // pivot_of read in the loop below.
    scene->update_locations();

    for (const Target& target : targets) {
        tvkRest_placement& r = shading.rests[target.key()];
        if (target.camera) {
            Frame f = frame_from(r.frame);
            for (const Entry& e : entries)
                if (e.target.key() == target.key() && is_motion(e.animation))
                    f = move_camera(scene, e.animation, f, progress(e.animation, t));
            store_frame(target.camera, f);
            // Remembers exactly what was stored in the camera, so the next rest_of can tell this
            // result from an outside change.
            frame_to(f, r.applied_frame);
            continue;
        }
        // Full matrices are not refreshed inside this loop, so a child is worked out against its
        // parent's rest placement. The parent's own motion reaches the child through the final
        // update_locations and is not counted twice.
        const tvkMatrix after = after_local(target);
        tvkMatrix full = from16(r.rest) * after;
        for (const Entry& e : entries)
            if (e.target.key() == target.key() && is_motion(e.animation))
                full = move(scene, e, full, progress(e.animation, t), t);
        // The motions worked on the world placement, while the scene stores the local one. As full
        // = local · after, the local matrix is full times the inverse of after. If after cannot be
        // inverted, for instance when a parent is scaled to zero, the target stays at rest.
        tvkMatrix inverse = after;
        if (!inverse.invert())
            continue;
        const tvkMatrix local = full * inverse;
        std::memcpy(local_of(target), local.data(), sizeof r.applied);
        std::memcpy(r.applied, local.data(), sizeof r.applied);
    }
    scene->update_locations();
}

} // namespace

// A non-finite time or a scene without shading data changes nothing. The tree is collected before
// the lock is taken; the lock then covers the passes, so tvk_object_opacity on another thread does
// not meet a half-filled opacity map.
void tvk_animation_eval(tvkScene* scene, float t)
{
    tvkScene_shading* shading = tvk_scene_shading(scene);
    if (!shading || !std::isfinite(t))
        return;
    std::set<const void*> live;
    const std::vector<Entry> entries = collect(scene, live);
    std::lock_guard<std::mutex> guard(shading->rest_lock);
    apply_motions(scene, *shading, entries, live, t);
    apply_fades(*shading, entries, t);
    apply_camera_switches(scene, entries, t);
    apply_material_colors(scene, entries, t);
}

// Applies the material colours alone and leaves placements, fades and the current camera as they
// are. It touches no rest or opacity record, so it needs neither the shading data nor its lock.
void tvk_animation_materials_eval(tvkScene* scene, float t)
{
    if (!scene || !std::isfinite(t))
        return;
    std::set<const void*> live;
    apply_material_colors(scene, collect(scene, live), t);
}

float tvk_object_opacity(tvkScene* scene, const tvkObject* object)
{
    tvkScene_shading* shading = tvk_scene_shading(scene);
    if (!shading || !object)
        return 1.f;
    std::lock_guard<std::mutex> guard(shading->rest_lock);
    // Multiplies the object's own opacity with that of each group above it: 0.5 on the object
    // inside a group at 0.5 gives 0.25. A record without a fade has no entry and counts as 1.
    float opacity = 1.f;
    auto factor = [&](const void* key) {
        auto it = shading->opacity.find(key);
        if (it != shading->opacity.end())
            opacity *= it->second;
    };
    factor(object);
    for (const tvkGroup* g = object->holding_group; g; g = g->parent)
        factor(g);
    return opacity;
}
