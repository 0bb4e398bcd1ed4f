// The memory a render reports is what it holds: mesh arrays to the byte, pictures to the byte
// or within their sampling tables, trees within a factor of what Embree itself allocates, and
// the frame of the image being rendered.
#include <gtest/gtest.h>

#include <embree3/rtcore.h>

#include <atomic>
#include <memory>
#include <vector>

#include "api/tvk_engine.h"
#include "api/tvk_render.h"
#include "defs/tvk_options.h"
#include "math/tvk_matrix.h"
#include "render/tvk_accel.h"
#include "render/tvk_image_sampler.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_render_state.h"
#include "render/tvk_texture_map.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_status.h"
#include "shading/tvk_environment_map.h"

namespace
{

// A k x k grid of quads in the xz plane: (k + 1)^2 vertices, 2 k^2 triangles, with normals,
// texture coordinates and a material slot per triangle.
tvkRender_mesh grid(int k)
{
    tvkRender_mesh mesh;
    for (int z = 0; z <= k; ++z)
        for (int x = 0; x <= k; ++x) {
            mesh.vertices.insert(mesh.vertices.end(), {float(x), 0.f, float(z)});
            mesh.normals.insert(mesh.normals.end(), {0.f, 1.f, 0.f});
            mesh.uvs.insert(mesh.uvs.end(), {float(x) / float(k), float(z) / float(k)});
        }
    for (int z = 0; z < k; ++z)
        for (int x = 0; x < k; ++x) {
            const uint32_t a = uint32_t(z * (k + 1) + x), b = a + 1, c = a + uint32_t(k + 1), d = c + 1;
            mesh.triangles.insert(mesh.triangles.end(), {a, c, d, a, d, b});
            mesh.triangle_slots.insert(mesh.triangle_slots.end(), {0, 0});
        }
    return mesh;
}

// Bytes Embree's device allocates from now on (its own memory report).
std::atomic<int64_t> g_embree_bytes{0};
bool count_embree(void*, ssize_t bytes, bool)
{
    g_embree_bytes += int64_t(bytes);
    return true;
}

std::vector<float> grey(int width, int height)
{
    return std::vector<float>(size_t(width) * size_t(height) * 3, 0.5f);
}

} // namespace

TEST(RenderMemory, EachKindMatchesItsHandCountedSize)
{
    auto device = tvkAccel_device::create();
    ASSERT_NE(device->handle(), nullptr);
    auto* embree = static_cast<RTCDevice>(device->handle());

    struct Case {
        int k; // grid size
    };
    for (const Case c : {Case{20}, Case{80}, Case{300}}) {
        SCOPED_TRACE(c.k);
        const size_t vertices = size_t(c.k + 1) * size_t(c.k + 1);
        const size_t triangles = 2 * size_t(c.k) * size_t(c.k);

        tvkRender_scene scene(device);
        tvkRender_material material;
        scene.add_material(material);
        const int mesh = scene.add_mesh(grid(c.k));
        ASSERT_EQ(mesh, 0);
        scene.add_instance(mesh, tvkMatrix(), {0});

        constexpr int kTexW = 64, kTexH = 32, kEnvW = 128, kEnvH = 64, kPlateW = 40, kPlateH = 30;
        scene.add_texture(std::make_shared<tvkTexture_map>(grey(kTexW, kTexH), kTexW, kTexH));
        const std::vector<float> sky = grey(kEnvW, kEnvH);
        scene.set_environment(std::make_shared<tvkEnvironment_map>(sky.data(), kEnvW, kEnvH));
        scene.set_backplate(grey(kPlateW, kPlateH), kPlateW, kPlateH);

        g_embree_bytes = 0;
        rtcSetDeviceMemoryMonitorFunction(embree, count_embree, nullptr);
        ASSERT_TRUE(scene.build());
        rtcSetDeviceMemoryMonitorFunction(embree, nullptr, nullptr);
        const int64_t embree_bytes = g_embree_bytes.load();

        const tvkRender_scene::Memory held = scene.memory_use();
        // Positions, normals (12 bytes a vertex each), coordinates (8), indices (12 a
        // triangle) and slots (2).
        EXPECT_EQ(held.geometry, vertices * (12 + 12 + 8) + triangles * (12 + 2));

        // The texture: float RGB levels halved down to 1 x 1.
        size_t texture = 0;
        for (int w = kTexW, h = kTexH;; w = std::max(1, w / 2), h = std::max(1, h / 2)) {
            texture += size_t(w) * size_t(h) * 12;
            if (w == 1 && h == 1)
                break;
        }
        const size_t plate = size_t(kPlateW) * kPlateH * 12;
        const size_t texels = size_t(kEnvW) * kEnvH;
        ASSERT_GE(held.pictures, texture + plate);
        const size_t environment = held.pictures - texture - plate;
        // RGB and a pdf per texel (16 + 4 bytes), then its two sampling tables: 8 bytes a cell
        // and their search guides, at most 40 bytes a texel together.
        EXPECT_GE(environment, texels * 20);
        EXPECT_LE(environment, texels * 60);

        // The tree: the estimate came within 15% of Embree's own figure for these grids; the
        // bound leaves room for its allocator, whose blocks vary with the number of threads.
        EXPECT_GE(double(held.acceleration), 0.7 * double(embree_bytes)) << embree_bytes;
        EXPECT_LE(double(held.acceleration), 1.4 * double(embree_bytes)) << embree_bytes;
    }
}

TEST(RenderMemory, StatusReportsWhatThePreparedSceneAndItsImageHold)
{
    tvkEngine* engine = tvk_init(0);
    ASSERT_NE(engine, nullptr);
    tvkRender* render = tvk_get_render(engine);
    render->set_scene_path((std::string(VISTREL_TEST_DATA) + "/box.bip").c_str());
    ASSERT_TRUE(render->parse());
    tvkScene* scene = render->scene();
    EXPECT_EQ(tvk_get_status(scene).memory, 0u); // nothing compiled, nothing rendered

    ASSERT_TRUE(tvk_render_prepare(scene, 40, 30));
    const tvkRender_scene::Memory compiled = tvk_render_state(scene).compiled->memory_use();
    const uint64_t prepared = compiled.geometry + compiled.acceleration + compiled.pictures;
    EXPECT_GT(compiled.geometry, 0u);
    EXPECT_EQ(tvk_get_status(scene).memory, prepared);

    // A 40 x 30 render keeps its RGBA float image: 19,200 bytes more.
    scene->options()->width = 40;
    scene->options()->height = 30;
    EXPECT_EQ(tvk_get_image_sampler(scene)->render(scene), 0);
    const tvk_memory_use use = tvk_memory_used(scene);
    EXPECT_EQ(use.bytes[tvkMEMORY_FRAME_BUFFERS], 40u * 30u * 4u * 4u);
    EXPECT_EQ(tvk_get_status(scene).memory, prepared + 40u * 30u * 16u);

    // The box scene is a few hundred triangles: the figure is kilobytes, not the process's size.
    EXPECT_LT(tvk_get_status(scene).memory, 1u << 20);

    tvk_render_state_release(scene);
    EXPECT_EQ(tvk_get_status(scene).memory, 0u);
    tvk_exit(engine, 0);
}
