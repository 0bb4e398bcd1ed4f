// tvkcheck: loads a scene file with the header probe and the scene-language reader into
// an engine scene, then prints what the scene holds; material files are read and counted.
// Exits non-zero with the error on a bad file (statuses in usage()).
//
//   tvkcheck FILE...
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "language/tvk_material_file.h"
#include "language/tvk_scene_header.h"
#include "language/tvk_scene_reader.h"
#include "runtime/tvk_messages.h"
#include "api/tvk_engine.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene_api.h"
#include "scene/tvk_scene_emit.h"

namespace
{

// Counts what the reader builds instead of building it.
class Counting_builder : public tvkScene_api
{
  public:
    int cameras = 0, groups = 0, objects = 0, instances = 0, lights = 0, animations = 0, shaders = 0;
    long long triangles = 0, vertices = 0;
    // A set, so a material begun twice under one name counts once; a null name is kept as the
    // empty string.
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
        // A made-up handle: the running count cast to a pointer. Counting first makes the first
        // one 1, so handles are non-null and differ from shader to shader. No object lies behind
        // them, so they must never be dereferenced.
        m_last = reinterpret_cast<tvkShader*>(static_cast<uintptr_t>(shaders));
        return true;
    }
    tvkShader* last_shader() override { return m_last; }
    void set_parameter(const char* name, int type, const void* value) override
    {
        // Only array parameters set between begin_geometry and end_geometry count. The type flag
        // has to be tested before the cast below, because value points at a tvkArray only when it
        // is set.
        if (!m_in_geometry || !(type & tvkARRAY) || !value)
            return;
        const auto* array = static_cast<const tvkArray*>(value);
        // Three entries make one triangle, so an array of 12 adds 4; the vertices array adds its
        // count undivided.
        if (std::strcmp(name, "triangles") == 0)
            triangles += array->count / 3;
        if (std::strcmp(name, "vertices") == 0)
            vertices += array->count;
    }

  private:
    bool m_in_geometry = false;
    tvkShader* m_last = nullptr;
};

bool is_material_file(const char* path)
{
    // The last dot decides and case matters: "a.b.mtl" is a material file, while "a.MTL" takes the
    // scene route.
    const char* dot = std::strrchr(path, '.');
    return dot && std::strcmp(dot, ".mtl") == 0;
}

// Takes one of two routes to the same counter: a material file is read straight into it, while a
// scene is first parsed by an engine and then emitted into it. Both routes meet at the error test,
// and the totals are printed only when that passes. Returns 0 or 1, which main folds into the exit
// status.
int check(const char* path)
{
    Counting_builder counter;
    bool ok;
    if (is_material_file(path)) {
        int version = 0;
        ok = tvk_material_file_read(&counter, path, &version);
        if (ok)
            std::printf("%s: material file version %d\n", path, version);
    } else {
        int code = tvk_scene_file_probe(path, 400);
        // An import result passes the probe too and goes on to the parse; any other code ends the
        // check here, before an engine is started.
        if (code != tvkPROBE_OK && code != tvkPROBE_IMPORT) {
            std::fprintf(stderr, "%s: %s (code %d)\n", path, tvk_scene_probe_text(code), code);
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
        if (ok)
            tvk_scene_emit(render->scene(), &counter);
        // The text is copied while the engine still exists, because the pointer comes from its
        // render. It is recorded again after tvk_exit so that the test shared by both routes finds
        // it.
        std::string error_text = render->scene_error_text() ? render->scene_error_text() : "";
        tvk_exit(engine, 0);
        if (!error_text.empty())
            tvk_error_set(error_text.c_str());
    }
    const char* error = tvk_error_get();
    // Success needs both a true result and no recorded error. A reader that returns true but
    // leaves an error is reported with code 10, one that returns false with code 9.
    if (!ok || error) {
        std::fprintf(stderr, "%s: %s (%s)\n", path, error ? error : "cannot read",
                     ok ? "parse errors, code 10" : "parse failed, code 9");
        return 1;
    }
    std::printf("%s: %d cameras, %d groups, %d objects, %d instances, %lld triangles, %lld vertices, "
                "%zu materials, %d lights, %d animations, %d shaders\n",
                path, counter.cameras, counter.groups, counter.objects, counter.instances, counter.triangles,
                counter.vertices, counter.materials.size(), counter.lights, counter.animations,
                counter.shaders);
    return 0;
}

void usage(std::FILE* out)
{
    std::fprintf(out, "usage: tvkcheck FILE...\n"
                      "\n"
                      "Reads each scene file (or material file, .mtl) as the program would and prints\n"
                      "what it holds; problems are reported with the file's name.\n"
                      "\n"
                      "  -h, --help    show this text\n"
                      "\n"
                      "Exit status: 0 every file read cleanly, 1 a file could not be read or had\n"
                      "errors, 2 bad command line.\n");
}

// One file's check; nothing it meets ends the program.
int check_reported(const char* path)
{
    // The std::bad_alloc handler has to come first: it derives from std::exception, whose handler
    // would otherwise take it. Either way the file counts as failed and the caller can go on to
    // the next.
    try {
        return check(path);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: not enough memory to read it\n", path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", path, e.what());
    }
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Files are only collected here and checked after the loop, so a help request or an unknown
    // option later on the line ends the program before any file is read.
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            usage(stdout);
            return 0;
        }
        // "--" ends the options, for files whose names start with a dash.
        if (std::strcmp(argv[i], "--") == 0) {
            files.insert(files.end(), argv + i + 1, argv + argc);
            break;
        }
        // A lone "-" has no second character and is therefore taken as a file name.
        if (argv[i][0] == '-' && argv[i][1]) {
            std::fprintf(stderr, "tvkcheck: unknown option \"%s\"\n(tvkcheck --help lists the options)\n",
                         argv[i]);
            return 2;
        }
        files.push_back(argv[i]);
    }
    if (files.empty()) {
        usage(stderr);
        return 2;
    }
    int result = 0;
    // A failure does not stop the loop, and result never returns to 0: with the second of three
    // files bad, all three are reported and the status is 1.
    for (const char* file : files)
        if (check_reported(file) != 0)
            result = 1;
    return result;
}
