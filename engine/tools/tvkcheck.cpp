// tvkcheck: loads a scene file with the header probe and the scene-language reader into
// an engine scene, then prints what the scene holds; material files are read and counted.
// Exits non-zero with the error on a bad file.
//
//   tvkcheck FILE...
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "language/tvk_material_file.h"
#include "language/tvk_scene_header.h"
#include "language/tvk_scene_reader.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_engine.h"
#include "scene/tvk_render.h"
#include "scene/tvk_scene_api.h"
#include "scene/tvk_scene_emit.h"

namespace {

// Counts what the reader builds instead of building it.
class Counting_builder : public tvkScene_api {
public:
    int cameras = 0, groups = 0, objects = 0, instances = 0, lights = 0, animations = 0, shaders = 0;
    long long triangles = 0, vertices = 0;
    std::set<std::string> materials;

    void begin_camera(const char*) override { ++cameras; }
    void begin_group(const char*, bool) override { ++groups; }
    void begin_object(const char*, bool) override { ++objects; }
    void begin_instance(const char*) override { ++instances; }
    void begin_light(const char*, bool) override { ++lights; }
    tvkAnimation* begin_animation(const char*, const char*) override
    {
        ++animations;
        return nullptr;
    }
    void begin_material(const char* name, bool) override { materials.insert(name ? name : ""); }
    void begin_geometry(const char*) override { m_in_geometry = true; }
    void end_geometry() override { m_in_geometry = false; }
    bool begin_shader(const char*, const char*) override
    {
        ++shaders;
        m_last = reinterpret_cast<tvkShader*>(static_cast<uintptr_t>(shaders));
        return true;
    }
    tvkShader* last_shader() override { return m_last; }
    void set_parameter(const char* name, int type, const void* value) override
    {
        if (!m_in_geometry || !(type & tvkARRAY) || !value) return;
        const auto* array = static_cast<const tvkArray*>(value);
        if (std::strcmp(name, "triangles") == 0) triangles += array->count / 3;
        if (std::strcmp(name, "vertices") == 0) vertices += array->count;
    }

private:
    bool m_in_geometry = false;
    tvkShader* m_last = nullptr;
};

const char* probe_text(int code)
{
    switch (code) {
    case tvkPROBE_CANNOT_OPEN: return "cannot open the file";
    case tvkPROBE_TOO_SHORT: return "file too short";
    case tvkPROBE_NEWER: return "written by a newer version";
    case tvkPROBE_NOT_SCENE: return "not a scene file";
    default: return "bad header";
    }
}

bool is_material_file(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    return dot && std::strcmp(dot, ".mtl") == 0;
}

int check(const char* path)
{
    Counting_builder counter;
    bool ok;
    if (is_material_file(path)) {
        int version = 0;
        ok = tvk_material_file_read(&counter, path, &version);
        if (ok) std::printf("%s: material file version %d\n", path, version);
    } else {
        int code = tvk_scene_file_probe(path, 400);
        if (code != tvkPROBE_OK && code != tvkPROBE_IMPORT) {
            std::fprintf(stderr, "%s: %s (code %d)\n", path, probe_text(code), code);
            return 1;
        }
        // Build the scene in an engine, then count what the scene holds.
        tvkEngine* engine = tvk_init(0);
        tvkRender* render = engine ? tvk_get_render(engine) : nullptr;
        if (!render) {
            std::fprintf(stderr, "%s: cannot start the engine\n", path);
            return 1;
        }
        render->set_scene_path(path);
        ok = render->parse();
        if (ok) tvk_scene_emit(render->scene(), &counter);
        std::string error_text = render->scene_error_text() ? render->scene_error_text() : "";
        tvk_exit(engine, 0);
        if (!error_text.empty()) tvk_error_set(error_text.c_str());
    }
    const char* error = tvk_error_get();
    if (!ok || error) {
        std::fprintf(stderr, "%s: %s (%s)\n", path, error ? error : "cannot read",
                     ok ? "parse errors, code 10" : "parse failed, code 9");
        return 1;
    }
    std::printf("%s: %d cameras, %d groups, %d objects, %d instances, %lld triangles, %lld vertices, "
                "%zu materials, %d lights, %d animations, %d shaders\n",
                path, counter.cameras, counter.groups, counter.objects, counter.instances, counter.triangles,
                counter.vertices, counter.materials.size(), counter.lights, counter.animations, counter.shaders);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tvkcheck FILE...\n");
        return 2;
    }
    int result = 0;
    for (int i = 1; i < argc; ++i)
        if (check(argv[i]) != 0) result = 1;
    return result;
}
