// A rectangle added to a render mesh for the tests: two triangles from corner p with edges e1
// and e2; its front side is e1 x e2.
#pragma once
#include <cstdint>

#include "render/tvk_render_scene.h"

inline void add_quad(tvkRender_mesh& mesh, const tvkVector& p, const tvkVector& e1, const tvkVector& e2,
                     uint16_t slot = 0)
{
    const uint32_t base = uint32_t(mesh.vertices.size() / 3);
    for (const tvkVector& v : {p, p + e1, p + e1 + e2, p + e2})
        mesh.vertices.insert(mesh.vertices.end(), {float(v.x), float(v.y), float(v.z)});
    mesh.triangles.insert(mesh.triangles.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    mesh.triangle_slots.insert(mesh.triangle_slots.end(), {slot, slot});
}
