/*
 * Drives the engine's scene builder and keeps just enough state beside it to return the nodes it
 * makes. The constructor starts an engine and opens a read, the calls in between add nodes, and
 * finish() closes the read, at the latest from the destructor. `groups` mirrors the builder's
 * nesting, so a new node is found as the last item of the innermost open group, or of the root
 * when none is open. Materials are defined on first use and referred to by name afterwards.
 */
#include "SceneFixture.h"

#include "scene/tvk_animation.h"
#include "api/tvk_engine.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_light.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_builder.h"

#include <vector>

namespace
{

// A strip of `triangles` triangles in the y = 0 plane.
void strip(tvkScene_builder& b, int triangles)
{
    // Neighbouring triangles share an edge, so n triangles need n + 2 vertices. For 2 triangles
    // these are (0,0,0), (0,0,1), (1,0,0) and (1,0,1), with the indices 0 1 2 and 1 2 3.
    std::vector<float> vertices;
    std::vector<int32_t> indices;
    for (int i = 0; i < triangles + 2; ++i) {
        // The division is done on integers before the conversion, so x steps up at every second
        // vertex while z alternates between 0 and 1.
        vertices.insert(vertices.end(), {float(i / 2), 0.0f, float(i % 2)});
    }
    for (int t = 0; t < triangles; ++t)
        indices.insert(indices.end(), {t, t + 1, t + 2});
    // The two counts differ in unit: vertices count as triples of floats, indices one by one. Two
    // triangles give 4 and 6.
    tvkArray v{vertices.data(), int(vertices.size() / 3)};
    tvkArray t{indices.data(), int(indices.size())};
    b.begin_geometry("triangles");
    b.set_parameter("vertices", tvkARRAY | tvkCOLOR, &v);
    b.set_parameter("triangles", tvkARRAY | tvkINT, &t);
    b.end_geometry();
}

} // namespace

SceneFixture::SceneFixture() : engine(tvk_init(0))
{
    builder().begin_read(nullptr);
    open = true;
}

SceneFixture::~SceneFixture()
{
    // The builder is reached through the engine, so the read must be closed before the engine
    // exits.
    finish();
    tvk_exit(engine, 0);
}

tvkScene* SceneFixture::scene() const
{
    return engine->scene();
}

tvkScene_builder& SceneFixture::builder() const
{
    return *tvk_get_render(engine)->scene_builder();
}

tvkGroup* SceneFixture::root() const
{
    return tvk_scene_hierarchy_get(scene());
}

tvkGroup* SceneFixture::group(const char* name, int32_t flags, const char* sceneSet)
{
    tvkScene_builder& b = builder();
    b.begin_group(name, true);
    b.set_flags(flags);
    // A string parameter is passed as the address of the char pointer, not as the pointer itself.
    if (sceneSet)
        b.set_parameter("model set", tvkSTRING, &sceneSet);
    // begin_group has already linked the new group in, so it is the parent's last item. The parent
    // must be looked up before the push below, which makes the new group the current one.
    tvkGroup* parent = groups.empty() ? root() : groups.back();
    tvkGroup* opened = parent->last ? parent->last->group : nullptr;
    groups.push_back(opened);
    return opened;
}

void SceneFixture::end()
{
    builder().end_group();
    // Keeps the mirror in step with the builder; the check spares the empty vector from a pop when
    // there is one end() too many.
    if (!groups.empty())
        groups.pop_back();
}

void SceneFixture::useMaterial(const char* name)
{
    tvkScene_builder& b = builder();
    // A second definition is avoided by selecting the known material by name. The shader is
    // therefore settled at first use, and setMaterialShader has no effect on that material
    // afterwards.
    if (defined.count(name)) {
        b.named_material(name, false);
        return;
    }
    defined[name] = true;
    b.begin_material(name, true);
    const auto chosen = shaders.find(name);
    b.begin_shader(nullptr, chosen != shaders.end() ? chosen->second.c_str() : "tvk_plastic");
    b.end_shader();
    b.set_material_shader(0, b.last_shader());
    b.end_material();
}

tvkObject* SceneFixture::instance(const char* name, const char* material, int triangles)
{
    tvkScene_builder& b = builder();
    b.begin_object(name, true);
    // With 0 triangles the object gets no geometry at all, rather than an empty mesh.
    if (triangles > 0)
        strip(b, triangles);
    if (material)
        useMaterial(material);
    // The material must be chosen while the object is open, since that is what ties the two
    // together. The object is then read back as the holder's last item.
    b.end_object();
    tvkGroup* holder = groups.empty() ? root() : groups.back();
    return holder->last ? holder->last->object : nullptr;
}

tvkLight* SceneFixture::light(const char* name, const char* material)
{
    tvkScene_builder& b = builder();
    b.begin_light(name, true);
    if (material)
        useMaterial(material);
    b.end_light();
    tvkGroup* holder = groups.empty() ? root() : groups.back();
    return holder->last ? holder->last->light : nullptr;
}

tvkAnimation* SceneFixture::animation(const char* installer, const char* name, int groupId)
{
    tvkScene_builder& b = builder();
    tvkAnimation* animation = b.begin_animation(installer, name);
    // A negative id leaves the parameter unset; 0 is a real value and is written.
    if (groupId >= 0) {
        const int32_t id = groupId;
        b.set_parameter("animation_group", tvkINT, &id);
    }
    b.end_animation();
    return animation;
}

void SceneFixture::camera(const char* name, int32_t flags)
{
    tvkScene_builder& b = builder();
    b.begin_camera(name);
    b.set_parameter("flags", tvkINT, &flags);
    b.end_camera();
}

void SceneFixture::finish()
{
    // Makes a second call harmless, so a test may finish early and the destructor can still call
    // this.
    if (!open)
        return;
    builder().close();
    open = false;
}

int SceneFixture::materialId(const char* name) const
{
    const tvkMaterial* material = tvk_material_find(scene(), name);
    // An unknown name gives -1.
    return material ? material->id : -1;
}
