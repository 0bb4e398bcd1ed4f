/*
 * Finds the mesh triangle under a ray's hit and solves its world-space edges against its
 * texture-coordinate steps. Both evaluators take the same path: tvk_hit_uv_triangle copies the
 * corners, world_triangle turns them into edges and coordinate differences, and each evaluator
 * then solves a 2x2 system of its own. They write their outputs only after the last test has
 * passed, so a false return leaves the caller's values as they were.
 */
#include "shading/tvk_texture_deriv.h"

#include <cmath>

#include "base/tvk_ray.h"
#include "math/tvk_matrix.h"
#include "math/tvk_vector.h"
#include "scene/tvk_object.h"

namespace
{

tvkVector corner(const tvkUv_triangle& t, int k)
{
    return tvkVector(t.p[k][0], t.p[k][1], t.p[k][2]);
}

// The hit triangle's world edges and their texture-coordinate steps.
struct World_triangle {
    tvkVector e1, e2;
    double du1, dv1, du2, dv2;
};

bool world_triangle(const tvkRay& ray, const tvkUv_triangle& t, World_triangle& out)
{
    if (!ray.hit_instance_transform)
        return false;
    const tvkMatrix& m = *ray.hit_instance_transform;
    // An edge is a difference of two positions, so it goes through the placement as a direction.
    out.e1 = m.transform_dir(corner(t, 1) - corner(t, 0));
    out.e2 = m.transform_dir(corner(t, 2) - corner(t, 0));
    out.du1 = double(t.uv[1][0]) - t.uv[0][0];
    out.dv1 = double(t.uv[1][1]) - t.uv[0][1];
    out.du2 = double(t.uv[2][0]) - t.uv[0][0];
    out.dv2 = double(t.uv[2][1]) - t.uv[0][1];
    return true;
}

bool finite(const tvkVector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

bool tvk_hit_uv_triangle(const tvkRay& ray, tvkUv_triangle& out)
{
    const tvkObject* geometry = ray.hit_object ? ray.hit_object->geometry() : nullptr;
    if (!geometry || !geometry->mesh || ray.hit_triangle < 0)
        return false;
    const tvkMesh& mesh = *geometry->mesh;
    const size_t first = size_t(ray.hit_triangle) * 3;
    // The stride test also keeps the division below from dividing by zero.
    if (first + 2 >= mesh.triangles.size() || mesh.uv_stride < 2)
        return false;
    const size_t stride = size_t(mesh.uv_stride), records = mesh.uv.size() / stride;
    const size_t points = mesh.vertices.size() / 3;
    // A separate index list counts only when it matches the triangle list entry for entry.
    // Otherwise the vertex index picks the record, which needs exactly one record per vertex.
    const bool own = mesh.uv_triangles.size() == mesh.triangles.size();
    if (!own && records != points)
        return false;
    for (size_t k = 0; k < 3; ++k) {
        const size_t point = mesh.triangles[first + k];
        const size_t record = own ? mesh.uv_triangles[first + k] : point;
        // A bad index at a later corner returns with the earlier corners already written, so out
        // is usable only after true.
        if (record >= records || point >= points)
            return false;
        for (size_t a = 0; a < 3; ++a)
            out.p[k][a] = mesh.vertices[point * 3 + a];
        out.uv[k][0] = mesh.uv[record * stride];
        out.uv[k][1] = mesh.uv[record * stride + 1];
    }
    return true;
}

bool tvk_texture_and_deriv_eval(tvkRay* ray, float uv[2], tvkVector& du, tvkVector& dv)
{
    tvkUv_triangle t;
    World_triangle w;
    if (!ray || !uv || !tvk_hit_uv_triangle(*ray, t) || !world_triangle(*ray, t, w))
        return false;
    // e1 = dP/du du1 + dP/dv dv1 and e2 = dP/du du2 + dP/dv dv2, solved for dP/du and dP/dv.
    const double det = w.du1 * w.dv2 - w.du2 * w.dv1;
    // Written as a negated comparison so that a NaN determinant is refused along with zero.
    if (!(std::fabs(det) > 0.0))
        return false;
    // With du1 = 2, dv1 = 0, du2 = 0 and dv2 = 1, det is 2, dpdu is e1 / 2 and dpdv is e2.
    const tvkVector dpdu = (w.e1 * w.dv2 - w.e2 * w.dv1) / det;
    const tvkVector dpdv = (w.e2 * w.du1 - w.e1 * w.du2) / det;
    if (!finite(dpdu) || !finite(dpdv))
        return false;
    // hit_u weights corner 1, hit_v corner 2, and corner 0 takes the rest: 0.25 and 0.5 leave it
    // 0.25.
    const float b[3] = {1.f - ray->hit_u - ray->hit_v, ray->hit_u, ray->hit_v};
    uv[0] = b[0] * t.uv[0][0] + b[1] * t.uv[1][0] + b[2] * t.uv[2][0];
    uv[1] = b[0] * t.uv[0][1] + b[1] * t.uv[1][1] + b[2] * t.uv[2][1];
    du = dpdu;
    dv = dpdv;
    return true;
}

bool tvk_texture_vectors_eval(tvkRay* ray, tvkVector& bu, tvkVector& bv)
{
    tvkUv_triangle t;
    World_triangle w;
    if (!ray || !tvk_hit_uv_triangle(*ray, t) || !world_triangle(*ray, t, w))
        return false;
    // Gradients of u and v in the triangle's plane: grad f . e1 = df1 and grad f . e2 = df2.
    const double g11 = dot(w.e1, w.e1), g12 = dot(w.e1, w.e2), g22 = dot(w.e2, w.e2);
    const double det = g11 * g22 - g12 * g12;
    if (!(det > 0.0) || !(std::fabs(w.du1 * w.dv2 - w.du2 * w.dv1) > 0.0))
        return false;
    // For perpendicular edges of lengths 2 and 1, g11 = 4, g22 = 1 and det = 4; df1 = 1 with df2 =
    // 0 gives e1 / 4, a slope of 0.5.
    auto gradient = [&](double df1, double df2) {
        return w.e1 * ((df1 * g22 - df2 * g12) / det) + w.e2 * ((df2 * g11 - df1 * g12) / det);
    };
    const tvkVector grad_u = gradient(w.du1, w.du2), grad_v = gradient(w.dv1, w.dv2);
    const tvkVector n = ray->N.normalized();
    tvkVector tangent = grad_u - n * dot(n, grad_u);
    const double length = tangent.length();
    if (!(length > 0.0) || !std::isfinite(length))
        return false;
    tangent = tangent / length;
    tvkVector bitangent = cross(n, tangent);
    // Mirrored texture coordinates make the cross product point against growing v.
    if (dot(bitangent, grad_v) < 0.0)
        bitangent = -bitangent;
    bu = tangent;
    bv = bitangent;
    return true;
}
