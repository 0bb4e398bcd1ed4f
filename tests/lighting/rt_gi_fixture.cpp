/*
 * Builds a small engine scene by hand and a render host that runs queued commands at once on the
 * calling thread. The scene constructor compiles the geometry, hands it to the engine's render
 * state together with a path tracer, and then creates the environment shader. The host owns two
 * caches, counts swaps and syncs, and passes swaps on to a tracer when one is set.
 */
#include "rt_gi_fixture.h"

#include <memory>
#include <vector>

#include "lighting/tvkRT_gi_cache.h"
#include "lighting/tvkRT_gi_tracer.h"
#include "math/tvk_matrix.h"
#include "shading/tvk_environment_map.h"
#include "render/tvk_path_tracer.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_render_state.h"
#include "api/tvk_engine.h"
#include "api/tvk_render.h"
#include "scene/tvk_shader.h"
#include "shading/tvk_info_shader.h"

Rt_gi_scene::Rt_gi_scene(bool ceiling)
{
    engine = tvk_init(0);
    scene = tvk_get_render(engine)->scene();
    auto compiled = std::make_unique<tvkRender_scene>();
    tvkRender_material grey;
    grey.bsdf.diffuse = {0.5f, 0.5f, 0.5f};
    const int material = compiled->add_material(grey);
    tvkRender_mesh floor;
    floor.vertices = {-5, 0, 5, 5, 0, 5, 5, 0, -5, -5, 0, -5};
    floor.triangles = {0, 1, 2, 0, 2, 3};
    compiled->add_instance(compiled->add_mesh(floor), tvkMatrix(), {material});
    tvkRender_mesh wall;
    wall.vertices = {0, 0, -5, 0, 3, -5, 0, 3, 5, 0, 0, 5};
    wall.triangles = {0, 1, 2, 0, 2, 3};
    compiled->add_instance(compiled->add_mesh(wall), tvkMatrix(), {material});
    if (ceiling) {
        tvkRender_mesh top;
        top.vertices = {-50, 1, -50, 50, 1, -50, 50, 1, 50, -50, 1, 50};
        top.triangles = {0, 1, 2, 0, 2, 3};
        // Shows radiance 1 to every ray that meets it (a flat colour, no light source: an
        // ambient ray leaves out what its first hit emits, never what it shows).
        tvkRender_material glow;
        glow.kind = tvkRender_material::kConstant;
        glow.flat_colour = {1.f, 1.f, 1.f};
        compiled->add_instance(compiled->add_mesh(top), tvkMatrix(), {compiled->add_material(glow)});
    }
    std::vector<float> white(16 * 8 * 3, 1.f);
    compiled->set_environment(std::make_shared<tvkEnvironment_map>(white.data(), 16, 8));
    compiled->build();
    tvkRender_state& state = tvk_render_state(scene);
    // The state takes ownership before the tracer is made, because the moved-from local pointer is
    // null from here on.
    state.compiled = std::move(compiled);
    state.tracer = std::make_unique<tvkPath_tracer>(*state.compiled, state.settings);

    environment = tvk_shader_create(scene, "rtrt_environment");
    // rt_illum_test.cpp expects these three values as kEnv, so both must change together.
    const float background[3] = {0.25f, 0.35f, 0.45f};
    tvk_call_info_shader(nullptr, environment, 711, const_cast<float*>(background));
}

Rt_gi_scene::~Rt_gi_scene()
{
    tvk_exit(engine, 0);
}

Fake_gi_host::Fake_gi_host(uint32_t cache_size)
{
    set_front(new tvkRT_gi_cache(cache_size));
    set_back(new tvkRT_gi_cache(cache_size));
}

Fake_gi_host::~Fake_gi_host()
{
    // Frees whichever caches are installed now; a null slot is fine, because deleting null does
    // nothing.
    delete front();
    delete back();
}

void Fake_gi_host::queue_swap_caches()
{
    ++swaps;
    if (tracer)
        tracer->swap_caches();
}

void Fake_gi_host::queue_sync(std::atomic<int32_t>* flag)
{
    ++syncs;
    // The hook runs before the flag is set, so a stop it requests is already in place when the
    // waiting thread goes on.
    if (auto* hook = on_sync.load())
        hook(*this);
    flag->store(1);
}
