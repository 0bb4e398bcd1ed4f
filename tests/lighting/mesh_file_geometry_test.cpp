// A scene whose geometry names a "tvkT" mesh file renders that mesh, through the reader the
// program registers with the engine: the same hits as the mesh written inline, smooth normals
// from the file's own normal indices, and a clear refusal for a file that cannot be read.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "lighting/tvkTrimesh.h"
#include "lighting/tvkTrimesh_mesh_loader.h"
#include "mesh_fixtures.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_render_state.h"
#include "runtime/tvk_files.h"
#include "api/tvk_engine.h"
#include "scene/tvk_mesh_loader.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"

namespace
{

const char* kQuadVertices = "-1 0 -1  -1 0 1  1 0 1  1 0 -1";

std::string scene_text(const std::string& geometry)
{
    return "//---tarvik:tsk:7---\n// Vistrel Scene File - Vistrel [64 bit] v5.0.80\n"
           "camera \"active\" {\n  \"position\" vector 0 4 0\n  \"direction\" vector 0 -1 0\n"
           "  \"up\" vector 0 0 1\n  \"fov\" float 90\n}\n"
           "group \"Scene\" {\n  object \"Quad\" {\n    geometry \"triangles\" {\n" +
           geometry +
           "    }\n    #define material \"Matte\" {\n      shader \"tvk_diffuse\" { \"diffuse\" color 0.5 "
           "0.5 0.5 }\n"
           "      id 1\n    }\n  }\n}\n";
}

// Normals of the hits straight down at x (z = 0.3), or none when a ray misses.
std::vector<tvkVector> normals_at(const Scratch_dir& dir, const std::string& geometry,
                                  const std::vector<double>& xs)
{
    const std::string path = dir.file("scene.bip");
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(scene_text(geometry).c_str(), f);
    std::fclose(f);
    tvkEngine* engine = tvk_init(0);
    tvkRender* render = tvk_get_render(engine);
    render->set_scene_path(path.c_str());
    std::vector<tvkVector> normals;
    if (render->parse()) {
        tvkScene* scene = render->scene();
        if (tvk_render_prepare(scene, 16, 16)) {
            tvkRay* ray = tvk_get_primary_ray(scene, 1, tvkRAY_CAMERA);
            for (double x : xs) {
                ray->origin = tvkVector(x, 1.0, 0.3);
                ray->direction = tvkVector(0, -1, 0);
                ray->max_length = 1e20;
                if (ray->intersect())
                    normals.push_back(ray->N.normalized());
            }
        }
        tvk_render_state_release(scene);
    }
    tvk_exit(engine, 0);
    return normals;
}

TEST(MeshFileGeometry, NamedTvkTMeshRendersLikeTheSameMeshInline)
{
    Scratch_dir dir;
    tvkTrimesh mesh;
    fill_mesh(mesh, {-1, 0, -1, -1, 0, 1, 1, 0, 1, 1, 0, -1}, {0, 1, 2, 0, 2, 3});
    mesh.normals = heap_floats({-0.5f, 1, 0, 0.5f, 1, 0});
    mesh.normal_count = 2;
    mesh.normal_triangles = heap_ints({0, 0, 1, 0, 1, 1});
    const std::string file = dir.file("quad.tvk");
    ASSERT_TRUE(mesh.save_tvk(file.c_str()));

    const std::vector<double> xs = {-0.75, 0.0, 0.5};
    const std::string inline_geometry = std::string("      \"vertices\" point[] { ") + kQuadVertices +
                                        " }\n      \"triangles\" int[] { 0 1 2  0 2 3 }\n"
                                        "      \"normals\" vector[] { -0.5 1 0  0.5 1 0 }\n"
                                        "      \"normal_triangles\" int[] { 0 0 1  0 1 1 }\n";
    const std::string file_geometry = "      \"file\" string \"" + file + "\"\n";

    tvk_register_mesh_loader(nullptr);
    EXPECT_TRUE(normals_at(dir, file_geometry, xs).empty()) << "no reader: the geometry is left out";

    tvkTrimesh_register_mesh_loader();
    const std::vector<tvkVector> from_inline = normals_at(dir, inline_geometry, xs);
    const std::vector<tvkVector> from_file = normals_at(dir, file_geometry, xs);
    ASSERT_EQ(from_inline.size(), xs.size());
    ASSERT_EQ(from_file.size(), xs.size());
    for (size_t i = 0; i < xs.size(); ++i) {
        const tvkVector expected = tvkVector(0.5 * xs[i], 1.0, 0.0).normalized();
        EXPECT_NEAR(from_file[i].x, expected.x, 1e-4) << xs[i];
        EXPECT_NEAR(from_file[i].x, from_inline[i].x, 1e-6);
        EXPECT_NEAR(from_file[i].y, from_inline[i].y, 1e-6);
    }

    // A bare file name is found through the engine's search path, like the scene's images.
    tvk_add_path(dir.file(".").c_str());
    const std::vector<tvkVector> by_name = normals_at(dir, "      \"file\" string \"quad.tvk\"\n", xs);
    ASSERT_EQ(by_name.size(), xs.size());
    EXPECT_NEAR(by_name[2].x, from_inline[2].x, 1e-6);

    // A file that is not a mesh: the object is left out, nothing crashes.
    write_bytes(dir.file("broken.tvk"), {'t', 'v', 'k', 'T', 1, 2, 3});
    EXPECT_TRUE(normals_at(dir, "      \"file\" string \"" + dir.file("broken.tvk") + "\"\n", xs).empty());
    tvk_register_mesh_loader(nullptr);
}

} // namespace
