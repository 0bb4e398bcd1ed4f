// Texture coordinates at a ray's hit with their derivatives, and the tangent frame textures
// bend normals in (a diagnostic pick prints them). Both read the hit object's own mesh: its
// texture coordinates interpolated over the hit triangle, in world space through the hit's
// placement.
#pragma once
#include "base/tvk_types.h"

class tvkVector;

// The hit triangle's corners: object-space positions and texture coordinates (u, v).
struct tvkUv_triangle {
    float p[3][3];
    float uv[3][2];
};

// The mesh's texture-coordinate triangle under the ray's hit (its own index list when the mesh
// has one). False without a hit mesh, texture coordinates or a valid triangle.
bool tvk_hit_uv_triangle(const tvkRay& ray, tvkUv_triangle& out);

// uv: the mesh's (u, v) at the hit; du, dv: how the hit point moves per unit of u and of v
// along the surface (dP/du, dP/dv, world space). False without a hit, texture coordinates or
// placement, or where the triangle's coordinates do not span the surface.
bool tvk_texture_and_deriv_eval(tvkRay* ray, float uv[2], tvkVector& du, tvkVector& dv);

// The bump basis at the hit: bu the unit direction in which u grows fastest, in the plane
// around the shading normal N; bv = N x bu, turned toward growing v. Normal maps and bumps
// are applied in this frame. False where tvk_texture_and_deriv_eval is.
bool tvk_texture_vectors_eval(tvkRay* ray, tvkVector& bu, tvkVector& bv);
