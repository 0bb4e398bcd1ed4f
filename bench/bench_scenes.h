// Generated scenes the engine benchmarks share.
#pragma once
#include <cmath>
#include <cstdint>

#include "render/tvk_camera_rays.h"
#include "render/tvk_render_scene.h"

namespace bench
{

constexpr double kPi = 3.14159265358979323846;

// A closed sphere of about 2 * stacks * slices triangles resting on a large ground quad.
// (150, 250): 75 000 triangles; (1200, 1500): 3.6 million.
inline tvkRender_mesh sphere_on_ground(int stacks, int slices)
{
    tvkRender_mesh m;
    for (int i = 0; i <= stacks; ++i)
        for (int j = 0; j <= slices; ++j) {
            const double th = kPi * i / stacks, ph = 2 * kPi * j / slices;
            m.vertices.insert(m.vertices.end(),
                              {float(std::sin(th) * std::cos(ph)), float(1.0 + std::cos(th)),
                               float(std::sin(th) * std::sin(ph))});
        }
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const uint32_t a = uint32_t(i * (slices + 1) + j), b = a + 1, c = a + uint32_t(slices + 1),
                           d = c + 1;
            m.triangles.insert(m.triangles.end(), {a, b, c, b, d, c});
        }
    const uint32_t base = uint32_t(m.vertices.size() / 3);
    m.vertices.insert(m.vertices.end(), {-20, 0, 20, 20, 0, 20, 20, 0, -20, -20, 0, -20});
    m.triangles.insert(m.triangles.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    return m;
}

// Looks at the sphere from the front and above; a 4:3 view.
inline tvkCamera_rays front_camera(int width, int height)
{
    tvkCamera_rays c;
    c.set_frame({0, 1.5, 5}, {0, -0.25, -1}, {0, 1, 0});
    c.set_perspective(25.f, 25.f, 19.f, 19.f);
    c.set_image_size(width, height);
    return c;
}

} // namespace bench
