/*
 * Replays a scene as a sequence of calls on a tvkScene_api, so the receiver can write or rebuild
 * it without knowing the scene's structures. A full run sends scene-wide settings first, then
 * cameras, then geometry used by several instances, and finally the item tree from the root down.
 * Each block is a begin call, its ids, flags, parameters and inner blocks, and the matching end
 * call, so helpers that write parameters only work while a block is open. Shaders are sent before
 * the parameter that refers to them, and that parameter carries the shader the receiver reports
 * back, not the scene's own pointer. A separate entry point sends a single material without
 * walking the scene.
 */
#include "scene/tvk_scene_emit.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "defs/tvk_options.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_animation.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_light.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_api.h"
#include "scene/tvk_scene_math.h"
#include "scene/tvk_shader.h"
#include "base/tvk_shader_definition.h"

namespace
{

// Holds the state of one emission: the receiver, the options, the progress counters and the
// reference counts that decide how geometry is written. A fresh instance is made for each call, so
// the counts start at zero.
class Emitter
{
  public:
    // Options are kept by reference, so the caller's options object has to outlive the Emitter.
    Emitter(tvkScene* scene, tvkScene_api* out, const tvkScene_emit_options& options)
        : m_scene(scene), m_out(out), m_options(options)
    {
    }

    void run()
    {
        if (m_options.icon && !m_scene->icon.empty())
            m_out->icon(m_scene->icon.data(), static_cast<int>(m_scene->icon.size()));
        if (m_options.modules)
            modules();
        if (m_options.image_and_options) {
            options_block("image");
            options_block("options");
        }
        // With a camera list, the camera_names, camera_flags, camera_environments and
        // camera_without_animations arrays are each optional, but one that is given is indexed up
        // to camera_count - 1. The cameras entries are dereferenced in every case and must not be
        // null. Listed cameras are written even if marked deleted; that flag is only tested on the
        // walk over the scene's own cameras.
        if (m_options.camera_list) {
            for (int i = 0; i < m_options.camera_count; ++i) {
                const char* name = m_options.camera_names ? m_options.camera_names[i] : nullptr;
                const bool bare =
                    m_options.camera_without_animations && m_options.camera_without_animations[i];
                const int32_t flags =
                    m_options.camera_flags ? m_options.camera_flags[i] : m_options.cameras[i]->flags;
                // Once camera_environments is given, a null entry in it means no reflection map
                // for that camera; it does not fall back to the camera's own environment.
                tvkShader* environment = m_options.camera_environments ? m_options.camera_environments[i]
                                                                       : m_options.cameras[i]->environment;
                camera(*m_options.cameras[i], name, bare, flags, environment);
            }
        } else {
            for (tvkCamera* c = m_scene->cameras; c; c = c->next)
                if (!(c->flags & tvkCAMERA_DELETED))
                    camera(*c, nullptr, false, c->flags, c->environment);
        }
        // The counts must be complete before the first shared() call, because both the geometry
        // loop below and item() choose the form of a block from them.
        count_references(m_scene->root());
        m_total = count_items(m_scene->root());
        // Shared geometry goes out ahead of the hierarchy so that an instance's use_object names
        // an id the receiver has already been given.
        for (tvkObject* g : m_scene->geometry)
            if (shared(g))
                object(*g, nullptr, true);
        for (tvkGroup_item* it = m_scene->root()->first; it; it = it->next)
            item(*it);
    }

  private:
    // Counts leaves only: a group adds what it holds, not itself. A root with one light and a
    // group of two objects gives 1 + 2 = 3, which is the total passed to the progress callback.
    static int count_items(const tvkGroup* group)
    {
        int count = 0;
        for (const tvkGroup_item* it = group->first; it; it = it->next)
            count += it->group ? count_items(it->group) : 1;
        return count;
    }

    // Called once per non-group item, after the item has been handled, so the first report is 1
    // and not 0.
    void item_done()
    {
        ++m_done;
        if (m_options.progress)
            m_options.progress(m_options.progress_data, m_done, m_total);
    }

    // One matching bit of skip_material_flags is enough to drop a material. An id with no material
    // in the scene counts as not left out.
    bool material_left_out(int32_t id) const
    {
        if (!m_options.skip_material_flags)
            return false;
        const tvkMaterial* m = tvk_material_get(m_scene, id);
        return m && (m->flags & m_options.skip_material_flags);
    }

    // An object is dropped for its materials only if every slot is dropped. With two slots of
    // which one is skipped, the object stays and object_body() writes just the other material.
    bool left_out(const tvkObject& o) const
    {
        if (m_options.skip_hidden && (o.flags & tvkOBJECT_HIDDEN))
            return true;
        // The empty test is needed because std::all_of is true for an empty range, which would
        // drop every object that has no materials.
        if (!m_options.skip_material_flags || o.materials.empty())
            return false;
        return std::all_of(o.materials.begin(), o.materials.end(),
                           [&](const tvkMaterial_slot& slot) { return material_left_out(slot.material_id); });
    }

    // Geometry shown by several instances is written once before the hierarchy; geometry
    // shown by one instance is written inline as that instance's object block.
    void count_references(const tvkGroup* group)
    {
        // An object that is its own geometry is not counted, so shared() stays false for it and it
        // is written inline. Two instances of one geometry bring its count to 2, which makes it
        // shared.
        for (const tvkGroup_item* it = group->first; it; it = it->next) {
            if (it->object && it->object->geometry() != it->object)
                ++m_references[it->object->geometry()];
            if (it->group)
                count_references(it->group);
        }
    }

    // Relies on count_references() having run. A geometry that was never counted gives false, the
    // same as one used once.
    bool shared(const tvkObject* geometry) const
    {
        auto it = m_references.find(geometry);
        return it != m_references.end() && it->second > 1;
    }

    // ---- values ----
    void parameters(const tvkParameter_set& set)
    {
        for (const tvkParameter_entry& e : set.entries())
            entry(e);
    }

    // Sends one stored parameter. Shader values need their own path because the shader has to be
    // emitted first and the value replaced by the receiver's handle.
    void entry(const tvkParameter_entry& e)
    {
        if (e.type == tvkSHADER) {
            // A null shader is passed over, so the receiver sees no parameter of that name at all.
            if (e.shaders.empty() || !e.shaders[0])
                return;
            tvkShader* handle = nested(e.shaders[0]);
            m_out->set_parameter(e.name.c_str(), tvkSHADER, &handle);
            return;
        }
        if (e.type == (tvkARRAY | tvkSHADER)) {
            shader_array(e.name.c_str(), e.shaders.data(), static_cast<int32_t>(e.shaders.size()));
            return;
        }
        // Both locals are handed to value() and must live until set_parameter returns, since the
        // pointer it gives back may refer to them.
        tvkArray array;
        std::vector<const char*> texts;
        m_out->set_parameter(e.name.c_str(), e.type, e.value(array, texts));
    }

    // Null entries are dropped and the rest close up: {A, null, B} is sent as two handles. An
    // empty result is still sent, with count 0 and a null data pointer.
    void shader_array(const char* name, tvkShader* const* shaders, int32_t count)
    {
        std::vector<tvkShader*> handles;
        for (int32_t i = 0; i < count; ++i)
            if (shaders[i])
                handles.push_back(nested(shaders[i]));
        tvkArray array;
        array.data = handles.empty() ? nullptr : handles.data();
        array.count = static_cast<int32_t>(handles.size());
        m_out->set_parameter(name, tvkARRAY | tvkSHADER, &array);
    }

    void string(const char* name, const std::string& text)
    {
        // Strings are passed as the address of a char pointer, not as the characters themselves,
        // hence the local variable.
        const char* value = text.c_str();
        m_out->set_parameter(name, tvkSTRING, &value);
    }

    // The value is passed by address as an int32_t whatever type says; the callers also use it
    // with tvkBOOLEAN.
    void integer(const char* name, int32_t value, int type = tvkINT)
    {
        m_out->set_parameter(name, type, &value);
    }

    // ---- shaders ----
    tvkShader* nested(tvkShader* shader)
    {
        // The nested begin and end bracket the inner shader, so it can be sent while the outer
        // shader, camera or other block is still open. The end call is made even if the inner
        // shader was refused, which keeps the pair balanced.
        m_out->begin_nested_shader();
        tvkShader* handle = emit_shader(shader);
        m_out->end_nested_shader();
        return handle;
    }

    // Emits one shader with everything below it, recursing through nested() for shader-valued
    // parameters, and returns the receiver's handle for it. Shader graphs are followed by pointer
    // without a visited set, so a shader referenced twice is written twice.
    tvkShader* emit_shader(tvkShader* s)
    {
        // When the receiver refuses the shader, no end_shader is sent and the handle is null.
        // Callers pass that null on as the value.
        if (!m_out->begin_shader(s->instance_name.empty() ? nullptr : s->instance_name.c_str(),
                                 s->type_name()))
            return nullptr;
        const tvkShader_definition* d = s->definition();
        for (int i = 0; i < s->parameter_count(); ++i) {
            const tvkShader_parameter_def& p = d->parameters[i];
            const void* v = s->value(i);
            if (p.type == tvkSHADER) {
                if (tvkShader* inner = *static_cast<tvkShader* const*>(v)) {
                    tvkShader* handle = nested(inner);
                    m_out->set_parameter(p.name, tvkSHADER, &handle);
                }
            } else if (p.type == (tvkARRAY | tvkSHADER)) {
                const auto* a = static_cast<const tvkArray*>(v);
                // Unlike a stored entry in entry(), an empty shader array among the declared
                // parameters is not sent.
                if (a->count > 0)
                    shader_array(p.name, static_cast<tvkShader* const*>(a->data), a->count);
            } else if (p.type == tvkSTRING) {
                // The value slot holds a char pointer; a null one means no text, and the parameter
                // is left unsent.
                if (*static_cast<char* const*>(v))
                    m_out->set_parameter(p.name, p.type, v);
            } else {
                m_out->set_parameter(p.name, p.type, v);
            }
        }
        // Sub-shaders are kept apart from the values, so they get a second pass. They are sent
        // under the same parameter name as the value and after it, which makes the sub-shader the
        // last one the receiver sees.
        for (int i = 0; i < s->parameter_count(); ++i)
            if (tvkShader* sub = s->sub_shader(i)) {
                tvkShader* handle = nested(sub);
                m_out->set_parameter(d->parameters[i].name, tvkSHADER, &handle);
            }
        parameters(s->unknown_parameters());
        attributes(s->attributes);
        // last_shader() is read straight after the commit, before another shader can be begun, so
        // that it refers to this one and not to an inner shader.
        m_out->end_shader(true);
        return m_out->last_shader();
    }

    // Splits text of the form key=value;;;key=value. For "a=1;;;b" the first pair ends at 3 and
    // gives a with 1, the search resumes at 6, and b has no equals sign, so it is sent with an
    // empty value. Only the first equals sign splits a pair, so a value may contain more of them.
    // Empty pairs are skipped.
    void attributes(const std::string& text)
    {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find(";;;", start);
            if (end == std::string::npos)
                end = text.size();
            const std::string pair = text.substr(start, end - start);
            const size_t eq = pair.find('=');
            if (!pair.empty())
                m_out->set_attribute(pair.substr(0, eq).c_str(),
                                     eq == std::string::npos ? "" : pair.c_str() + eq + 1);
            start = end + 3;
        }
    }

    // ---- scene-level blocks ----
    void modules()
    {
        for (const auto& [name, values] : m_scene->module_values) {
            if (m_options.skip_module && name == m_options.skip_module)
                continue;
            m_out->begin_module(name.c_str());
            parameters(values);
            m_out->end_module();
        }
    }

    // Writes the image block for "image" and the raytrace block for any other name. The same name
    // selects the keyword list, so the two have to agree.
    void options_block(const char* block)
    {
        const bool image = std::strcmp(block, "image") == 0;
        if (image)
            m_out->begin_image_options();
        else
            m_out->begin_raytrace_options();
        const tvkOptions_keyword_list list = tvk_options_keywords(block);
        for (int i = 0; i < list.count; ++i) {
            const tvkOptions_keyword* k = list.items[i];
            // Raw storage for one value of whatever type the keyword has; the doubles supply room
            // and alignment. It is cleared for each keyword, so nothing carries over from the
            // previous one.
            double value[16] = {};
            if (!tvk_options_keyword_get(m_scene->options(), k, value))
                continue;
            if (k->type == tvkSTRING)
                m_out->set_parameter(k->name, k->type, value); // holds a const char*
            else
                m_out->set_parameter(k->name, k->type, value);
        }
        parameters(image ? m_scene->image_extra : m_scene->options_extra);
        if (image)
            for (const tvkOutput_declaration& o : m_scene->outputs) {
                m_out->begin_output(o.name.c_str(), o.type.c_str(), o.data.c_str());
                parameters(o.parameters);
                m_out->end_output();
            }
        // Outputs belong to the image block and link_application to the raytrace block, so each is
        // sent once when both blocks are written.
        if (!image && !m_scene->link_application.empty())
            m_out->set_attribute("link_application", m_scene->link_application.c_str());
        if (image)
            m_out->end_image_options();
        else
            m_out->end_raytrace_options();
    }

    // The name, flags and environment come as arguments because a camera list can override them;
    // all other values are read from the camera itself. A null name means the camera's own.
    void camera(const tvkCamera& c, const char* name, bool without_animations, int32_t flags,
                tvkShader* environment)
    {
        // A camera that aims nowhere would make the file unreadable: it stays out of it.
        if (const char* fault = tvk_camera_frame_fault(c)) {
            tvk_warning("Camera \"%s\" was not written: %s\n", name ? name : c.name.c_str(), fault);
            return;
        }
        m_out->begin_camera(name ? name : c.name.c_str());
        if (c.orthographic) {
            string("projection", "orthographic");
            m_out->set_parameter("window", tvkWINDOW, c.window);
        }
        m_out->set_parameter("position", tvkVECTOR, c.position);
        m_out->set_parameter("direction", tvkVECTOR, c.direction);
        m_out->set_parameter("up", tvkVECTOR, c.up);
        // fov is twice the first half angle. Half angles of 20, 20, 15, 15 give a fov of 40 and,
        // as they are not all equal, the full set of four as well; four times 20 gives the fov
        // alone.
        const float fov = 2.0f * c.half_angles[0];
        m_out->set_parameter("fov", tvkFLOAT, &fov);
        if (c.half_angles[1] != c.half_angles[0] || c.half_angles[2] != c.half_angles[0] ||
            c.half_angles[3] != c.half_angles[0])
            m_out->set_parameter("half_angles", tvkWINDOW, c.half_angles);
        if (flags)
            integer("flags", flags);
        if (c.has_pivot)
            m_out->set_parameter("pivot", tvkVECTOR, c.pivot);
        // A look_at of exactly 0, 0, 0 counts as not set.
        if (c.look_at[0] != 0.0 || c.look_at[1] != 0.0 || c.look_at[2] != 0.0)
            m_out->set_parameter("look_at", tvkVECTOR, c.look_at);
        shader_parameter("lens", c.lens);
        // The callback takes the place of the camera's pixel shader. It runs with the camera block
        // open, so what it sends to the receiver lands inside this camera.
        if (m_options.camera_pixel)
            m_options.camera_pixel(m_options.camera_pixel_data, m_out);
        else
            shader_parameter("pixel", c.pixel);
        shader_parameter("reflection map", environment);
        parameters(c.extra);
        if (!tvk_m16_is_identity(c.matrix))
            m_out->transform(c.matrix);
        if (!without_animations)
            for (const tvkAnimation* a : c.animations)
                animation(*a);
        m_out->end_camera();
    }

    void shader_parameter(const char* name, tvkShader* shader)
    {
        if (!shader)
            return;
        tvkShader* handle = nested(shader);
        m_out->set_parameter(name, tvkSHADER, &handle);
    }

    // ---- hierarchy ----
    void material(int32_t id)
    {
        tvkMaterial* m = tvk_material_get(m_scene, id);
        if (m)
            material_block(*m, nullptr, true);
    }

  public:
    // Public because a single material can be sent without run(). It uses neither the reference
    // counts nor the progress counters, so it works on a newly made Emitter.
    void material_block(const tvkMaterial& m, const char* name, bool with_icon)
    {
        m_out->begin_material(name ? name : m.name.c_str(), true);
        // Slots keep their own index, so gaps are preserved: shaders in slots 0 and 3 are sent as
        // 0 and 3.
        for (int slot = 0; slot < tvkMaterial::kSlots; ++slot)
            if (m.shaders[slot])
                m_out->set_material_shader(slot, emit_shader(m.shaders[slot]));
        if (with_icon && !m.icon.empty())
            m_out->icon(m.icon.data(), static_cast<int>(m.icon.size()));
        if (m.version)
            integer("version", m.version);
        if (m.flags)
            m_out->set_flags(m.flags);
        parameters(m.extra);
        m_out->set_id(m.id);
        m_out->end_material();
    }

  private:
    void geometry(const tvkMesh& mesh, const std::string& kind)
    {
        m_out->begin_geometry(kind.empty() ? "triangles" : kind.c_str());
        floats("vertices", tvkCOLOR, mesh.vertices, 3);
        ints("triangles", mesh.triangles);
        floats("normals", tvkCOLOR, mesh.normals, 3);
        ints("normal_triangles", mesh.normal_triangles);
        if (!mesh.uv.empty()) {
            // The stride goes first, because uv is sent as a flat run of floats whose count says
            // nothing about how they group.
            integer("uv_stride", mesh.uv_stride);
            floats("uv", tvkFLOAT, mesh.uv, 1);
        }
        ints("uv_triangles", mesh.uv_triangles);
        if (!mesh.materials.empty()) {
            // The copy converts the material indices to the uint32_t vector that ints() takes; it
            // has to stay alive until that call returns.
            std::vector<uint32_t> slots(mesh.materials.begin(), mesh.materials.end());
            ints("materials", slots);
        }
        if (!mesh.file.empty())
            string("file", mesh.file);
        parameters(mesh.extra);
        m_out->end_geometry();
    }

    // per is the number of floats in one element, so the count is in elements: 12 floats with per
    // 3 are sent as 4. Floats that do not fill an element are not counted. Empty arrays are not
    // sent.
    void floats(const char* name, int element, const std::vector<float>& values, int per)
    {
        if (values.empty())
            return;
        tvkArray array;
        // tvkArray takes a non-const pointer. The data still belongs to the scene's mesh, so a
        // receiver must not write through it.
        array.data = const_cast<float*>(values.data());
        array.count = static_cast<int32_t>(values.size() / static_cast<size_t>(per));
        m_out->set_parameter(name, tvkARRAY | element, &array);
    }

    void ints(const char* name, const std::vector<uint32_t>& values)
    {
        if (values.empty())
            return;
        tvkArray array;
        array.data = const_cast<uint32_t*>(values.data());
        array.count = static_cast<int32_t>(values.size());
        m_out->set_parameter(name, tvkARRAY | tvkINT, &array);
    }

    // The part that object and instance blocks have in common. It needs one of those blocks open
    // and leaves it open.
    void object_body(const tvkObject& o)
    {
        // Hidden travels as a parameter of its own, which is why the callers ignore that bit when
        // deciding whether flags need sending.
        if (o.flags & tvkOBJECT_HIDDEN)
            integer("hidden", 1, tvkBOOLEAN);
        const int layer = tvk_object_render_layer_get(m_scene, o.id);
        // A negative layer means none is set, while layer 0 is a real value and is written.
        if (layer >= 0)
            integer("render_layer", layer);
        parameters(o.extra);
        for (const tvkMaterial_slot& slot : o.materials)
            if (!material_left_out(slot.material_id))
                material(slot.material_id);
        for (const tvkGroup_item* a : o.animations)
            if (a->animation)
                animation(*a->animation);
        if (o.has_transform)
            m_out->transform(o.local);
        if (o.has_instance_transform)
            m_out->instance_transform(o.instance_transform);
    }

    // An object block: o placed (by its item) with the mesh of geometry, or, without an
    // item, shared geometry only.
    void object(const tvkObject& o, const tvkGroup_item* placed, bool shared_geometry)
    {
        // Name, flags, materials and transforms come from o, the mesh from its geometry. That is
        // how an instance that is the sole user of its geometry becomes one complete object block.
        const tvkObject& g = *o.geometry();
        m_out->begin_object(o.name.c_str(), true);
        if (shared_geometry) {
            m_out->set_flags(o.flags | tvkOBJECT_SHARED);
            // This has to be the same id that instance() passes to use_object, so both ask the
            // scene's object_id() for the geometry object.
            m_out->set_id(m_scene->object_id(const_cast<tvkObject*>(&o)));
        } else {
            m_out->set_id(placed ? placed->id : o.id);
            // The bits masked here do not justify a flags call by themselves. As soon as another
            // bit is set, the flags are sent with only the shared bit removed.
            if (o.flags & ~(tvkOBJECT_TRIANGLES | tvkOBJECT_INSTANCE | tvkOBJECT_HIDDEN))
                m_out->set_flags(o.flags & ~tvkOBJECT_SHARED);
        }
        if (g.mesh)
            geometry(*g.mesh, g.geometry_kind);
        object_body(o);
        m_out->end_object();
    }

    void instance(const tvkObject& o)
    {
        m_out->begin_instance(o.name.c_str());
        m_out->set_id(o.id);
        if (o.reference)
            m_out->use_object(m_scene->object_id(const_cast<tvkObject*>(o.geometry())));
        if (o.flags & ~(tvkOBJECT_INSTANCE | tvkOBJECT_HIDDEN))
            m_out->set_flags(o.flags);
        object_body(o);
        m_out->end_instance();
    }

    void light(const tvkGroup_item& it, const tvkLight& l)
    {
        m_out->begin_light(l.name.c_str(), true);
        m_out->set_id(it.id);
        if (l.flags)
            m_out->set_flags(l.flags);
        if (l.shader)
            m_out->set_material_shader(0, emit_shader(l.shader));
        if (l.material_id >= 0)
            material(l.material_id);
        // -1 marks a photon count as unset, so an explicit 0 is still written.
        if (l.caustic_photons != -1)
            integer("caustic photons", l.caustic_photons);
        if (l.global_photons != -1)
            integer("global photons", l.global_photons);
        if (l.volume_photons != -1)
            integer("volume photons", l.volume_photons);
        parameters(l.extra);
        if (!tvk_m16_is_identity(l.matrix))
            m_out->transform(l.matrix);
        m_out->end_light();
    }

    void animation(const tvkAnimation& a)
    {
        if (a.flags & tvkANIMATION_DELETED)
            return;
        m_out->begin_animation(a.installer_name.c_str(), a.name.c_str());
        if (a.item)
            m_out->set_id(a.item->id);
        if (a.flags)
            m_out->set_flags(a.flags);
        for (int i = 0; i < a.parameter_count(); ++i) {
            const char* name = nullptr;
            int type = 0;
            a.parameter_data(i, &name, &type, nullptr, nullptr);
            // Parameters without a name, those starting with an underscore and those of these two
            // types are kept out of the output.
            if (!name || name[0] == '_' || type == tvkTYPE8 || type == tvkTYPE19)
                continue;
            const void* v = a.value(i);
            // Start and duration are taken from the animation's own fields, not from the parameter
            // values, so the fields win if the two differ.
            if (std::strcmp(name, "start_time") == 0)
                m_out->set_parameter(name, tvkFLOAT, &a.start);
            else if (std::strcmp(name, "duration") == 0)
                m_out->set_parameter(name, tvkFLOAT, &a.duration);
            else if (type == tvkSTRING) {
                if (*static_cast<char* const*>(v))
                    m_out->set_parameter(name, type, v);
            } else if (tvk_parameter_type_size(type) > 0) {
                m_out->set_parameter(name, type, v);
            }
        }
        // An animation whose parameters do not include these names gets them here, so start and
        // duration are sent in either case.
        if (a.parameter_index("start_time") < 0)
            m_out->set_parameter("start_time", tvkFLOAT, &a.start);
        if (a.parameter_index("duration") < 0)
            m_out->set_parameter("duration", tvkFLOAT, &a.duration);
        parameters(a.unknown_parameters());
        if (a.timeline_folder)
            string("timeline_folder", *a.timeline_folder);
        if (a.timeline_order != -1)
            integer("timeline_order", a.timeline_order);
        if (a.group_id != -1)
            integer("animation_group", a.group_id);
        m_out->end_animation();
    }

    void group(const tvkGroup_item& it, const tvkGroup& g)
    {
        m_out->begin_group(g.name.c_str(), true);
        m_out->set_id(it.id);
        if (!g.source_file.empty())
            string("source file", g.source_file);
        if (!g.scene_set.empty())
            string("model set", g.scene_set);
        if (!g.scene_set_camera.empty())
            string("model set camera", g.scene_set_camera);
        // Bits in tvkGROUP_NOT_WRITTEN are stripped. The call is made even when no bits remain,
        // unlike for lights and materials.
        m_out->set_flags(g.flags & ~tvkGROUP_NOT_WRITTEN);
        parameters(g.extra);
        // Children are written inside the open block, which is what conveys the nesting. The
        // group's matrices follow after them, once the innermost open block is this group again.
        for (const tvkGroup_item* child = g.first; child; child = child->next)
            item(*child);
        // The reference matrix has its own presence flag, so an identity one is still written; the
        // other two are sent only when they differ from identity.
        if (g.has_reference)
            m_out->group_transform(g.reference);
        if (!tvk_m16_is_identity(g.local))
            m_out->group_local_transform(g.local);
        if (!tvk_m16_is_identity(g.texture))
            m_out->group_texture_transform(g.texture);
        m_out->end_group();
    }

    void material_item(const tvkGroup_item& it)
    {
        m_out->begin_item(it.name.c_str());
        integer("marked", it.marked ? 1 : 0, tvkBOOLEAN);
        m_out->set_id(it.id);
        m_out->set_flags(it.flags);
        if (it.material)
            material(it.material->id);
        if (!tvk_m16_is_identity(it.transform))
            m_out->transform(it.transform);
        m_out->end_item();
    }

    // Writes one item of the tree and everything below it, recursing through group(). Kinds not
    // listed write nothing.
    void item(const tvkGroup_item& it)
    {
        switch (it.kind) {
        case tvkITEM_GROUP:
            if (it.group)
                group(it, *it.group);
            break;
        case tvkITEM_OBJECT:
        case tvkITEM_INSTANCE:
            if (!it.object || (it.object->flags & tvkOBJECT_DELETED) || left_out(*it.object))
                break;
            // Geometry counted more than once was already sent by run(), so only a reference is
            // needed here; otherwise the mesh goes out inside this object block.
            if (!shared(it.object->geometry()))
                object(*it.object, &it, false);
            else
                instance(*it.object);
            break;
        case tvkITEM_LIGHT:
            if (it.light)
                light(it, *it.light);
            break;
        case tvkITEM_ANIMATION:
            if (it.animation)
                animation(*it.animation);
            break;
        case tvkITEM_MATERIAL:
            material_item(it);
            break;
        default:
            break;
        }
        // The breaks above leave only the switch, so deleted and left-out objects reach this point
        // too. count_items() counted them, and skipping them here would keep progress short of the
        // total.
        if (it.kind != tvkITEM_GROUP)
            item_done();
    }

    tvkScene* m_scene;
    tvkScene_api* m_out;
    const tvkScene_emit_options& m_options;
    int m_done = 0;
    int m_total = 0;
    // Number of tree items that show each geometry object through another object; filled by
    // count_references() and read by shared().
    std::map<const tvkObject*, int> m_references;
};

} // namespace

void tvk_scene_emit(tvkScene* scene, tvkScene_api* out)
{
    // The temporary options last until the end of this full expression, which covers the whole
    // emission even though the Emitter keeps only a reference.
    tvk_scene_emit(scene, out, tvkScene_emit_options{});
}

// Null arguments make this a quiet no-op, except name, where null selects the material's own name.
// The scene is needed for construction, but the material is taken from the argument and not looked
// up by id.
void tvk_scene_emit_material(tvkScene* scene, tvkScene_api* out, const tvkMaterial* material,
                             const char* name, bool with_icon)
{
    if (!scene || !out || !material)
        return;
    const tvkScene_emit_options options;
    Emitter(scene, out, options).material_block(*material, name, with_icon);
}

void tvk_scene_emit(tvkScene* scene, tvkScene_api* out, const tvkScene_emit_options& options)
{
    if (!scene || !out)
        return;
    Emitter(scene, out, options).run();
}
