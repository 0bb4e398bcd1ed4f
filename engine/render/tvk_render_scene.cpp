/*
 * Keeps a scene as meshes, placed instances, materials and lights, and answers the ray, texture
 * and light queries of a tracer. Geometry goes to the accelerator in add_mesh, while add_instance
 * only records; build() then places the new instances, commits, lists the emitting triangles and
 * derives the light and photon tables from that list, so light queries rely on a finished build.
 * surface_hit turns an accelerator hit into a tvkSurface_hit, whose instance and primitive lead
 * the later queries back to mesh, material and emitter. Plain indices link these tables, so their
 * order has to stay in step.
 */
#include "render/tvk_render_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "math/tvk_colour.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define TVK_HIT_POINT_SIMD 1
#endif

namespace
{

constexpr double kPi = 3.14159265358979323846;

// Normals go through the inverse transpose so that they stay perpendicular under uneven scaling: a
// stretch of (2, 1, 1) multiplies them by (0.5, 1, 1). The result is not of unit length, so
// callers normalise after using it. A matrix that cannot be inverted gives a default-constructed
// one.
tvkMatrix normal_matrix_of(const tvkMatrix& m)
{
    tvkMatrix inverse = m;
    tvkMatrix result;
    if (!inverse.invert())
        return result;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            result.m[i][j] = inverse.m[j][i];
    // A normal has no position, so the translation row is cleared.
    result.m[3][0] = result.m[3][1] = result.m[3][2] = 0.0;
    return result;
}

// Widening the index before the multiplication keeps large meshes from wrapping at 32 bits. The
// index is not checked here.
tvkVector vertex(const tvkRender_mesh& mesh, uint32_t index)
{
    const float* p = &mesh.vertices[size_t(index) * 3];
    return {p[0], p[1], p[2]};
}

// d where it lies on the horizon's side (or on it), else its mirror image about the horizon's
// plane, d - 2 (d . n) n. Which side a uniformly drawn direction lands on is a coin toss: the
// mirror image is made either way and picked by a mask, not by a branch the processor would
// mispredict at every other draw.
tvkVector above_horizon(const tvkVector& d, const tvkVector& n)
{
    // The mirror formula needs n of unit length. With d = (0.6, -0.8, 0) and n = (0, 1, 0), c is
    // -0.8 and the mirror image is (0.6, 0.8, 0).
    const double c = dot(d, n);
    const tvkVector mirrored = d - n * (2.0 * c);
#if TVK_HIT_POINT_SIMD
    // The mask is all ones in both lanes when c is below zero and all zeros otherwise. Zero and
    // NaN therefore keep d, just as the scalar branch below does.
    const __m128d below = _mm_cmplt_pd(_mm_set1_pd(c), _mm_setzero_pd());
    auto pick = [&](double mirrored_value, double value) {
        return _mm_cvtsd_f64(_mm_or_pd(_mm_and_pd(below, _mm_set_sd(mirrored_value)),
                                       _mm_andnot_pd(below, _mm_set_sd(value))));
    };
    return {pick(mirrored.x, d.x), pick(mirrored.y, d.y), pick(mirrored.z, d.z)};
#else
    return c < 0.0 ? mirrored : d;
#endif
}

} // namespace

tvkVectorf tvkPoint_light::intensity_toward(const tvkVector& direction) const
{
    // Without a profile the light shines equally in all directions.
    if (!profile)
        return intensity;
    // direction points away from the light. The profile is laid out in the light's own frame, so
    // the world direction is turned into that frame first.
    const tvkVector local = to_light.transform_dir(direction);
    return intensity * float(profile->candela(local.x, local.y, local.z));
}

// The floor of 1e-6 keeps the offset above zero for a hit at the very origin. A magnitude of 1000
// gives about 0.00095.
double tvk_surface_offset(double magnitude)
{
    // Float coordinates carry a relative error of 2^-24; traversal, the instance transform and
    // the ray origin's own rounding add a few of those. 16 of them is a safe distance.
    // Times 2^-20 (exact: the value stays far above the smallest normal double).
    return std::max(magnitude, 1e-6) * (1.0 / 1048576.0);
}

// The largest extent of a single triangle along one axis, not that of the whole mesh: corners
// (0,0,0), (3,0,0) and (0,2,0) give 3. surface_hit uses it to bound how far a hit can lie from the
// corners without reading them. Left-over indices that make no full triangle are ignored.
double tvk_triangle_span(const std::vector<float>& vertices, const std::vector<uint32_t>& triangles)
{
    double span = 0.0;
    const size_t vertex_count = vertices.size() / 3;
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        if (triangles[i] >= vertex_count || triangles[i + 1] >= vertex_count ||
            triangles[i + 2] >= vertex_count)
            continue; // not traced
        for (int axis = 0; axis < 3; ++axis) {
            const float a = vertices[size_t(triangles[i]) * 3 + size_t(axis)],
                        b = vertices[size_t(triangles[i + 1]) * 3 + size_t(axis)],
                        c = vertices[size_t(triangles[i + 2]) * 3 + size_t(axis)];
            // The floats are widened before subtracting, so the difference itself is not rounded
            // to float.
            span = std::max(span, double(std::max({a, b, c})) - double(std::min({a, b, c})));
        }
    }
    return span;
}

// Returns the point at distance t and, through magnitude, the size to hand to tvk_surface_offset.
// With origin and point no larger than 10, reach 0, condition 1 and span 2, magnitude is 10 * 1 +
// 0.5 * 2 = 11.
tvkVector tvk_ray_point(const tvkVector& origin, const tvkVector& direction, double t, double span,
                        double& magnitude, double reach, double condition)
{
    const tvkVector p = origin + direction * t;
    const auto largest = [](const tvkVector& v) {
        return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    };
    // The offset is 16 float roundings of the magnitude: of the origin's and the point's
    // coordinates, and 8 of the corners' distance from them (within span along each axis;
    // the traversal's error measured up to about 1.3 of them). Half the span is also what
    // the corners' own coordinates give a triangle centred on the origin.
    magnitude = std::max({largest(origin), largest(p), reach}) * condition + 0.5 * span;
    return p;
}

// For a point with no hit behind it: only its own coordinates count, with no allowance for a
// triangle's span or an instance's placement.
double tvk_point_offset(const tvkVector& p)
{
    return tvk_surface_offset(std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}));
}

tvkRender_scene::tvkRender_scene(std::shared_ptr<tvkAccel_device> device) : accel_(std::move(device)) {}
tvkRender_scene::~tvkRender_scene() = default;

// Returns the index that slot lists and overlays refer to. It holds until clear_materials, after
// which numbering starts at 0 again.
int tvkRender_scene::add_material(const tvkRender_material& material)
{
    materials_.push_back(material);
    // One flag for the whole scene, set as soon as a single material can let a shadow ray pass in
    // part or in full. It is not lowered here; clear_materials resets it.
    if ((material.presence_overlay && material.overlay_count > 0) ||
        material.kind == tvkRender_material::kXray || (material.fade && material.presence < 1.f) ||
        !material.casts_shadows)
        has_presence_ = true;
    return int(materials_.size()) - 1;
}

int tvkRender_scene::add_texture(std::shared_ptr<const tvkTexture_map> texture)
{
    textures_.push_back(std::move(texture));
    return int(textures_.size()) - 1;
}

tvkTexture_point tvkRender_scene::texture_point(const tvkSurface_hit& hit, const tvkVector& ns,
                                                bool gradients, double footprint, bool curvature) const
{
    tvkTexture_point at;
    const Instance& inst = instances_[size_t(hit.instance)];
    const tvkRender_mesh& mesh = meshes_[size_t(inst.mesh)];
    const uint32_t* tri = &mesh.triangles[size_t(hit.primitive) * 3];
    // Texture coordinates of the mesh, when it has them.
    at.has_uv = mesh.uvs.size() == mesh.vertices.size() / 3 * 2 && !mesh.uvs.empty();
    if (at.has_uv) {
        // The weight w belongs to the first corner, hit.u to the second and hit.v to the third.
        // With hit.u = hit.v = 0.25 and corner values 0, 1, 0 the result is 0.25.
        const float w = 1.f - hit.u - hit.v;
        const float* uv = mesh.uvs.data();
        at.u = uv[tri[0] * 2] * w + uv[tri[1] * 2] * hit.u + uv[tri[2] * 2] * hit.v;
        at.v = uv[tri[0] * 2 + 1] * w + uv[tri[1] * 2 + 1] * hit.u + uv[tri[2] * 2 + 1] * hit.v;
    }
    // A positive footprint also needs the gradients, even when the caller did not ask for them by
    // flag.
    if (at.has_uv && (gradients || footprint > 0.0)) {
        // Gradients of u and v on the triangle's plane (object space): the dual basis of its
        // edges' texture-coordinate differences.
        const float* uv = mesh.uvs.data();
        auto corner = [&](int k) {
            const float* q = &mesh.vertices[size_t(tri[k]) * 3];
            return tvkVector(q[0], q[1], q[2]);
        };
        const tvkVector e1 = corner(1) - corner(0), e2 = corner(2) - corner(0);
        const double du1 = uv[tri[1] * 2] - uv[tri[0] * 2], dv1 = uv[tri[1] * 2 + 1] - uv[tri[0] * 2 + 1];
        const double du2 = uv[tri[2] * 2] - uv[tri[0] * 2], dv2 = uv[tri[2] * 2 + 1] - uv[tri[0] * 2 + 1];
        const double g11 = dot(e1, e1), g12 = dot(e1, e2), g22 = dot(e2, e2);
        // This equals the squared length of e1 x e2, so it is zero for a triangle without area.
        // The gradients then keep their defaults instead of being divided by zero.
        const double det = g11 * g22 - g12 * g12;
        if (det > 0.0) {
            // grad f = a e1 + b e2 with grad f . e1 = df1 and grad f . e2 = df2.
            auto gradient = [&](double df1, double df2) {
                // With e1 = (2,0,0), e2 = (0,1,0), df1 = 1 and df2 = 0, det is 4, a is 0.25 and b
                // is 0. The gradient is (0.5,0,0): the coordinate rises by 0.5 for each object
                // unit along x.
                const double a = (df1 * g22 - df2 * g12) / det, b = (df2 * g11 - df1 * g12) / det;
                return e1 * a + e2 * b;
            };
            at.grad_u = gradient(du1, du2);
            at.grad_v = gradient(dv1, dv2);
        }
    }
    if (curvature && mesh.normals.size() == mesh.vertices.size()) {
        // Mean over the triangle's edges of how the vertex normals turn along them.
        double sum = 0.0;
        int edges = 0;
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = tri[k], b = tri[(k + 1) % 3];
            const float* pa = &mesh.vertices[size_t(a) * 3];
            const float* pb = &mesh.vertices[size_t(b) * 3];
            const float* na = &mesh.normals[size_t(a) * 3];
            const float* nb = &mesh.normals[size_t(b) * 3];
            const tvkVector edge(pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]);
            const tvkVector turn =
                tvkVector(nb[0], nb[1], nb[2]).normalized() - tvkVector(na[0], na[1], na[2]).normalized();
            // An edge of no length has no direction to turn along, so it is left out of the mean
            // as well as of the sum.
            const double length2 = edge.length_squared();
            if (length2 > 0.0) {
                // On a sphere of radius 2 with outward normals the normals turn by edge / 2, so
                // each edge adds 0.5, which is 1 / radius. Hollow surfaces give negative values.
                sum += dot(turn, edge) / length2;
                ++edges;
            }
        }
        // Falls back to flat when no edge could be used or a bad normal made the sum non-finite.
        at.curvature = edges > 0 && std::isfinite(sum) ? float(sum / edges) : 0.f;
    }
    // A moving instance's object space is where the hit's time placed it.
    auto place = [&](const tvkMatrix& inverse, double scale) {
        at.p = inverse.transform_pos(hit.p);
        at.n = inverse.transform_dir(ns).normalized(); // rotations and uniform scales
        // A footprint is a length, so it is scaled into object units along with the point. Zero,
        // negative and non-finite ones leave the default in place.
        if (footprint > 0.0 && std::isfinite(footprint))
            at.footprint = footprint * scale;
    };
    if (inst.moving) {
        // The stored inverse belongs to the start of the motion, so the inverse for the hit's own
        // time is worked out here.
        tvkMatrix moved_inverse = placement_at(inst, hit.time);
        if (!moved_inverse.invert())
            moved_inverse = tvkMatrix();
        place(moved_inverse, moved_inverse.largest_scale_factor());
    } else {
        place(inst.inverse, inst.inverse_scale);
    }
    // The world-space values are kept beside the object-space ones.
    at.world_p = hit.p;
    at.world_n = ns;
    at.camera = &camera_;
    return at;
}

int tvkRender_scene::add_procedural(std::shared_ptr<const tvkProcedural_texture> procedural)
{
    procedurals_.push_back(std::move(procedural));
    return int(procedurals_.size()) - 1;
}

// The whole list goes in as one block, because a material names its overlays by first index and
// count. An empty list adds nothing and returns the index the next block will start at.
int tvkRender_scene::add_overlays(const std::vector<tvkRender_overlay>& overlays)
{
    const int first = int(overlays_.size());
    overlays_.insert(overlays_.end(), overlays.begin(), overlays.end());
    return first;
}

// The share of the surface the overlay covers at the hit. Where there is nothing to evaluate (no
// instance, no valid picture) the answer is 1, full coverage.
float tvkRender_scene::overlay_coverage(const tvkRender_overlay& overlay, const tvkSurface_hit& hit,
                                        double footprint) const
{
    if (hit.instance < 0)
        return 1.f;
    // The shading normal is used only while it lies on the geometric normal's side.
    const tvkVector ns = dot(hit.ns, hit.ng) >= 0.0 ? hit.ns : hit.ng;
    if (overlay.procedural >= 0 && overlay.procedural < int(procedurals_.size())) {
        // A pattern has no extent and no alpha: it covers everywhere, or by its colour.
        if (overlay.opacity_mode != 2 && overlay.opacity_mode != 3)
            return 1.f;
        const tvkProcedural_texture& procedural = *procedurals_[size_t(overlay.procedural)];
        const float luminance =
            std::clamp(tvk_luminance(procedural.colour(texture_point(
                           hit, ns, false, footprint, procedural.kind == tvkProcedural_texture::kCurvature))),
                       0.f, 1.f);
        // Mode 3 is the inverse of mode 2: a luminance of 0.3 covers 0.3 in mode 2 and 0.7 in mode
        // 3.
        return overlay.opacity_mode == 2 ? luminance : 1.f - luminance;
    }
    if (overlay.texture < 0 || overlay.texture >= int(textures_.size()))
        return 1.f;
    return textures_[size_t(overlay.texture)]->coverage(texture_point(hit, ns, false, footprint),
                                                        overlay.opacity_mode);
}

// How much of the surface is there, from 0 (absent) to 1 (solid). The tests run in order of rank:
// an x-ray kind wins over a fade, and a fade over a presence overlay. An unknown material counts
// as solid.
float tvkRender_scene::presence(int material, const tvkSurface_hit& hit, double footprint) const
{
    if (material < 0 || material >= int(materials_.size()))
        return 1.f;
    const tvkRender_material& m = materials_[size_t(material)];
    if (m.kind == tvkRender_material::kXray)
        return 0.f; // casts no shadow
    if (m.fade)
        return m.presence;
    if (!m.presence_overlay || m.overlay_count <= 0)
        return 1.f;
    // The presence overlay is the first of the material's block; choose_layer skips that same
    // entry.
    return overlay_coverage(overlays_[size_t(m.overlay_first)], hit, footprint);
}

// World-space distance from the hit to the nearest edge of its triangle. Without an instance it
// returns 1e30, so a test for being near an edge fails.
double tvkRender_scene::edge_distance(const tvkSurface_hit& hit) const
{
    if (hit.instance < 0)
        return 1e30;
    const Instance& inst = instances_[size_t(hit.instance)];
    const tvkRender_mesh& mesh = meshes_[size_t(inst.mesh)];
    const uint32_t* tri = &mesh.triangles[size_t(hit.primitive) * 3];
    const tvkVector a = inst.m.transform_pos(vertex(mesh, tri[0]));
    const tvkVector b = inst.m.transform_pos(vertex(mesh, tri[1]));
    const tvkVector c = inst.m.transform_pos(vertex(mesh, tri[2]));
    // Twice the area over an edge's length is the triangle's height above that edge. For legs 3
    // and 4 the value is 12; at the centroid (weights 1/3) the hypotenuse of 5 is the nearest
    // edge, at 12 / 3 / 5 = 0.8.
    const double twice_area = cross(b - a, c - a).length();
    // The height over an edge is the opposite corner's barycentric weight times its height.
    const double w[3] = {1.0 - double(hit.u) - double(hit.v), double(hit.u), double(hit.v)};
    // Entry k is the length of the edge facing corner k, in the same order as the weights. Mixing
    // the orders would pair a weight with the wrong edge.
    const double opposite[3] = {(c - b).length(), (a - c).length(), (b - a).length()};
    double nearest = 1e30;
    for (int k = 0; k < 3; ++k)
        if (opposite[k] > 0.0)
            nearest = std::min(nearest, std::max(0.0, w[k]) * twice_area / opposite[k]);
    return nearest;
}

// Curvature is one over a length, so it shrinks as the object grows: a unit sphere placed at scale
// 2 has 1 * 0.5 = 0.5 in world units.
float tvkRender_scene::curvature_at(const tvkSurface_hit& hit) const
{
    if (hit.instance < 0)
        return 0.f;
    const tvkTexture_point at = texture_point(hit, hit.ns, false, 0.0, true);
    // Object units to world units (uniform scales).
    const double scale = instances_[size_t(hit.instance)].inverse_scale;
    return float(double(at.curvature) * scale);
}

// Picks one layer at random, in proportion to coverage, instead of blending them. u must lie in
// [0, 1); it is rescaled on the way so that the caller can use it again as a fresh number.
int tvkRender_scene::choose_layer(int material, const tvkSurface_hit& hit, double footprint, float& u) const
{
    if (material < 0 || material >= int(materials_.size()))
        return material;
    const tvkRender_material& m = materials_[size_t(material)];
    // A faded material hands over to the one in the next slot, or to itself when there is none. u
    // is left untouched.
    if (m.fade) {
        const int next = next_slot_material(hit);
        return next >= 0 ? next : material;
    }
    // Overlays are tried in stored order, so an earlier one hides those after it. The presence
    // overlay, when there is one, takes no part.
    for (int i = m.presence_overlay ? 1 : 0; i < m.overlay_count; ++i) {
        const tvkRender_overlay& overlay = overlays_[size_t(m.overlay_first + i)];
        const float coverage = overlay_coverage(overlay, hit, footprint);
        // Example: u = 0.6 with coverages 0.5 and 0.4. The first is passed over and u becomes 0.1
        // / 0.5 = 0.2; that is below 0.4, so the second is chosen and u becomes 0.5. Its overall
        // chance is 0.5 * 0.4 = 0.2.
        if (u < coverage) {
            // The cap is the largest float below 1. Rounding in the division could otherwise
            // return 1 and break the range the next user of u expects.
            u = std::min(u / coverage, 0.99999994f);
            return overlay.material >= 0 && overlay.material < int(materials_.size()) ? overlay.material
                                                                                      : material;
        }
        // Here u is at least coverage and below 1, so the divisor is above zero.
        u = std::min((u - coverage) / (1.f - coverage), 0.99999994f);
    }
    return material;
}

// The share of light that gets through along a segment: 1 for a clear way, 0 for a blocked one.
// Two panes with presence 0.5 and 0.2 let 0.5 * 0.8 = 0.4 pass. tmax limits the whole way, not
// each step.
float tvkRender_scene::partial_transmittance(const tvkVector& origin, const tvkVector& direction, double tmax,
                                             double tmin, float time) const
{
    // Through every partly present surface on the way (a bounded number of them).
    float through = 1.f;
    tvkVector from = origin;
    double left = tmax;
    // After 64 crossings the way counts as blocked, which bounds the work for one shadow ray.
    for (int crossed = 0; crossed < 64; ++crossed) {
        tvkSurface_hit hit;
        // tmin applies to the first step only, since later steps start from a point already moved
        // off the surface just crossed.
        if (!intersect(from, direction, left, hit, crossed == 0 ? tmin : 0.0, time))
            return through;
        // Both normals are turned to face the incoming ray, and together, so that the shading
        // normal keeps to the geometric normal's side.
        if (dot(hit.ng, direction) > 0.0) {
            hit.ng = -hit.ng;
            hit.ns = -hit.ns;
        }
        // A surface without a material goes through presence as well, which returns 1 for it, so
        // it blocks. A material that casts no shadows is crossed without loss.
        if (hit.material < 0 || materials_[size_t(hit.material)].casts_shadows)
            through *= 1.f - presence(hit.material, hit);
        // Written as a negation so that a NaN also ends here as blocked.
        if (!(through > 0.f))
            return 0.f;
        from = tvk_leave_surface(hit, direction);
        // The next ray starts at the crossing, so the distance already covered comes off what is
        // left.
        left -= hit.t;
        if (!(left > 0.0))
            return through;
    }
    return 0.f;
}

// Returns a copy of the material's BSDF with its colour set for this hit; the material itself is
// not changed, so threads can share it. A procedural takes precedence over a picture, and without
// either the stored colour stands.
tvkBsdf tvkRender_scene::shading_bsdf(const tvkRender_material& material, const tvkSurface_hit& hit,
                                      double footprint) const
{
    tvkBsdf bsdf = material.bsdf;
    // Non-finite values become 0, infinity included, rather than being clamped to 1.
    auto unit = [](float x) { return std::isfinite(x) ? std::clamp(x, 0.f, 1.f) : 0.f; };
    if (material.colour_procedural >= 0 && material.colour_procedural < int(procedurals_.size()) &&
        hit.instance >= 0) {
        const tvkProcedural_texture& procedural = *procedurals_[size_t(material.colour_procedural)];
        const tvkVector ns = dot(hit.ns, hit.ng) >= 0.0 ? hit.ns : hit.ng;
        const tvkVectorf c = procedural.colour(
            texture_point(hit, ns, false, footprint, procedural.kind == tvkProcedural_texture::kCurvature));
        // A metal carries its colour in the specular term, other materials in the diffuse one.
        tvkVectorf& target = bsdf.metal ? bsdf.specular : bsdf.diffuse;
        target = {unit(c.x), unit(c.y), unit(c.z)};
        return bsdf;
    }
    if (material.colour_texture < 0 || material.colour_texture >= int(textures_.size()) || hit.instance < 0)
        return bsdf;
    const tvkTexture_map& texture = *textures_[size_t(material.colour_texture)];
    // A label lies over the material's own colour by its coverage; a plain picture replaces it.
    // Albedos stay within [0, 1] whatever the picture holds (HDR values, "color_scale" > 1).
    tvkVectorf& target = bsdf.metal ? bsdf.specular : bsdf.diffuse;
    const tvkVector ns = dot(hit.ns, hit.ng) >= 0.0 ? hit.ns : hit.ng;
    const tvkTexture_point at = texture_point(hit, ns, false, footprint);
    const tvkVectorf c = material.layer ? texture.colour(at) : texture.shade(target, at);
    target = {unit(c.x), unit(c.y), unit(c.z)};
    return bsdf;
}

// The normal after bump mapping, in world space. ns comes back unchanged when there is nothing to
// apply, and also when the perturbed normal is not finite, so a bad texel cannot spread NaN into
// the shading. A procedural takes precedence over a picture.
tvkVector tvkRender_scene::bumped_normal(const tvkRender_material& material, const tvkSurface_hit& hit,
                                         const tvkVector& ns, double footprint) const
{
    if (hit.instance < 0)
        return ns;
    const Instance& inst = instances_[size_t(hit.instance)];
    if (material.bump_procedural >= 0 && material.bump_procedural < int(procedurals_.size())) {
        const tvkProcedural_texture& procedural = *procedurals_[size_t(material.bump_procedural)];
        const tvkTexture_point at =
            texture_point(hit, ns, false, footprint, procedural.kind == tvkProcedural_texture::kCurvature);
        // The perturbed normal is in object space. Turning it with the instance's matrix is exact
        // for rotations and uniform scales, the same assumption texture_point makes on the way in.
        const tvkVector world =
            inst.m.transform_dir(procedural.perturb_normal(at, material.bump_scale)).normalized();
        return std::isfinite(world.x) && std::isfinite(world.y) && std::isfinite(world.z) ? world : ns;
    }
    if (material.bump_texture < 0 || material.bump_texture >= int(textures_.size()))
        return ns;
    // Gradients are asked for here, as the picture needs to know how its coordinates run across
    // the surface to tilt the normal.
    const tvkTexture_point at = texture_point(hit, ns, true, footprint);
    const tvkVector bent = textures_[size_t(material.bump_texture)]->perturb_normal(
        at, material.bump_is_normal_map, material.bump_scale);
    const tvkVector world = inst.m.transform_dir(bent).normalized();
    return std::isfinite(world.x) && std::isfinite(world.y) && std::isfinite(world.z) ? world : ns;
}

namespace
{

// Embree reads shared vertex arrays 16 bytes at a time: keep one float of room past the end.
template <typename T> void pad_for_embree(std::vector<T>& values)
{
    // Spare capacity is enough: the extra read has to fall inside the allocation, not inside the
    // vector's size.
    if (values.capacity() < values.size() + 1) {
        std::vector<T> padded;
        // Reserving first matters, as an assign that fits keeps the larger block. The later move
        // into meshes_ carries that block along, so the room is still there when Embree reads it.
        padded.reserve(values.size() + 1);
        padded.assign(values.begin(), values.end());
        values.swap(padded);
    }
}

} // namespace

// Takes over the mesh and returns its index, or -1 when the accelerator does not accept it. The
// same index serves meshes_, mesh_spans_, mesh_slots_used_, mesh_keys_ and the accelerator. Since
// the arrays are read in place, they must not be resized afterwards.
int tvkRender_scene::add_mesh(tvkRender_mesh mesh)
{
    const int vertex_count = int(mesh.vertices.size() / 3);
    const int triangle_count = int(mesh.triangles.size() / 3);
    if (!mesh.normals.empty() && mesh.normals.size() != mesh.vertices.size())
        mesh.normals.clear(); // unusable normals: shade flat instead
    // A slot list that does not match the triangle count is dropped, which puts the whole mesh in
    // slot 0.
    if (!mesh.triangle_slots.empty() && mesh.triangle_slots.size() != size_t(triangle_count))
        mesh.triangle_slots.clear();
    if (!mesh.uvs.empty() && mesh.uvs.size() != size_t(vertex_count) * 2)
        mesh.uvs.clear(); // unusable coordinates: projected textures instead
    pad_for_embree(mesh.vertices);
    pad_for_embree(mesh.triangles);
    // The mesh is kept at a stable address first: Embree reads its arrays in place.
    meshes_.push_back(std::move(mesh));
    const tvkRender_mesh& kept = meshes_.back();
    mesh_spans_.push_back(tvk_triangle_span(kept.vertices, kept.triangles));
    const int index =
        accel_.add_shared_mesh(kept.vertices.data(), vertex_count, kept.triangles.data(), triangle_count);
    // The accelerator has to give the same number as our own list. If it does not, both entries
    // made so far are taken back so that the lists stay in step.
    if (index < 0 || index != int(meshes_.size()) - 1) {
        meshes_.pop_back();
        mesh_spans_.pop_back();
        return -1;
    }
    // The distinct slots of the mesh in order, such as 0 and 2 for triangles in slots 2, 0, 2.
    // instance_emits then looks at a few slots rather than at all triangles.
    std::vector<uint16_t> used(kept.triangle_slots.begin(), kept.triangle_slots.end());
    if (used.empty())
        used.push_back(0);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    mesh_slots_used_.push_back(std::move(used));
    // An empty key holds the place until set_mesh_key fills it.
    mesh_keys_.emplace_back();
    ++counts_.meshes_added;
    return index;
}

// The map finds the candidate by geometry alone, but the full key must match too. A mesh whose
// geometry is known but whose other key fields differ is not reused.
int tvkRender_scene::find_mesh(const tvkMesh_key& key) const
{
    auto found = mesh_of_geometry_.find(key.geometry);
    if (found == mesh_of_geometry_.end() || !(mesh_keys_[size_t(found->second)] == key))
        return -1;
    return found->second;
}

// The latest mesh for a geometry wins. An earlier one keeps its place in the lists but is no
// longer found through the map.
void tvkRender_scene::set_mesh_key(int mesh, const tvkMesh_key& key)
{
    if (mesh < 0 || mesh >= int(mesh_keys_.size()))
        return;
    mesh_keys_[size_t(mesh)] = key;
    mesh_of_geometry_[key.geometry] = mesh;
}

// The one place that changes an instance's matrix, so that the values derived from it cannot fall
// out of step. Each of them feeds surface_hit or texture_point.
void tvkRender_scene::set_matrices(Instance& inst, const tvkMatrix& m)
{
    inst.m = m;
    inst.normal_matrix = normal_matrix_of(m);
    tvkMatrix inverse = m;
    // A matrix that cannot be inverted falls back to a default one, so later lookups still have
    // something to work with.
    inst.inverse = inverse.invert() ? inverse : tvkMatrix();
    inst.inverse_scale = inst.inverse.largest_scale_factor();
    static constexpr tvkMatrix kIdentity;
    inst.identity = std::memcmp(m.data(), kIdentity.data(), sizeof(double) * 16) == 0; // -0 is not 0 here
    inst.span_scale = 0.0;
    inst.reach = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        // Bounds how far a box of span 1 reaches along a world axis after the transform. A turn of
        // 45 degrees gives 0.707 + 0.707 = 1.414, and the identity gives 1. The largest of the
        // three axes counts.
        inst.span_scale = std::max(inst.span_scale, std::fabs(m.m[0][axis]) + std::fabs(m.m[1][axis]) +
                                                        std::fabs(m.m[2][axis]));
        // The largest part of the translation. An object far from the origin loses precision even
        // when the hit's own coordinates happen to be small.
        inst.reach = std::max(inst.reach, std::fabs(m.m[3][axis]));
    }
    // How much the transform can stretch an error on the way there and back. A uniform scale of 3
    // gives 3 * 1/3 = 1, while a stretch of (4, 1, 1) gives 4 * 1 = 4. It is kept from falling
    // below 1.
    inst.condition = inst.identity ? 1.0 : std::max(1.0, m.largest_scale_factor() * inst.inverse_scale);
}

// Returns the instance's index, which later serves as its accelerator index too, or -1 for an
// unknown mesh. source is the key by which an update finds the instance again; with null it cannot
// be found that way.
int tvkRender_scene::add_instance(int mesh, const tvkMatrix& m, std::vector<int> slot_materials,
                                  const void* source)
{
    // Placed in the acceleration by build(), once it is known which meshes are shared.
    if (mesh < 0 || mesh >= int(meshes_.size()))
        return -1;
    Instance inst{mesh,        &meshes_[size_t(mesh)],    m,  tvkMatrix(),
                  tvkMatrix(), std::move(slot_materials), -1, source};
    inst.span = mesh_spans_[size_t(mesh)];
    set_matrices(inst, m);
    instances_.push_back(std::move(inst));
    const int index = int(instances_.size()) - 1;
    // A second instance with the same source replaces the first one in the map.
    if (source)
        instance_of_source_[source] = index;
    return index;
}

const tvkMatrix* tvkRender_scene::instance_transform(int instance) const
{
    return instance >= 0 && instance < int(instances_.size()) ? &instances_[size_t(instance)].m : nullptr;
}

// Opens an update. Materials, textures, overlays and point lights go and have to be added again,
// while meshes and instances stay. The caller then passes the instances that remain to
// update_instance, calls hide_untouched for the rest and finishes with build().
void tvkRender_scene::begin_update()
{
    for (Instance& inst : instances_)
        inst.touched = false;
    clear_materials();
    point_lights_.clear();
}

// The four lists refer to one another by index, so they are emptied together. The texture cache is
// not touched, which spares loading the same pictures again.
void tvkRender_scene::clear_materials()
{
    materials_.clear();
    textures_.clear();
    overlays_.clear();
    procedurals_.clear();
    has_presence_ = false;
}

int tvkRender_scene::find_instance(const void* source) const
{
    auto found = instance_of_source_.find(source);
    return found == instance_of_source_.end() ? -1 : found->second;
}

// Brings an existing instance up to date and marks it as touched, so hide_untouched leaves it
// visible. The accelerator is told only about real changes.
void tvkRender_scene::update_instance(int instance, const tvkMatrix& m, std::vector<int> slot_materials)
{
    if (instance < 0 || instance >= int(instances_.size()))
        return;
    Instance& inst = instances_[size_t(instance)];
    inst.touched = true;
    inst.slot_materials = std::move(slot_materials);
    // A moving instance is reset even when its matrix is unchanged, since its closing placement
    // may no longer hold. Motion that should go on has to be set again with set_instance_motion.
    if (inst.moving || std::memcmp(inst.m.data(), m.data(), sizeof(double) * 16) != 0) {
        set_matrices(inst, m);
        inst.moving = false;
        // An instance not placed yet needs no call: place_instances will hand over its current
        // matrix and visibility.
        if (inst.placed)
            accel_.set_instance_transform(instance, m.data());
        ++counts_.instances_moved;
    }
    if (!inst.visible) {
        inst.visible = true;
        if (inst.placed)
            accel_.set_instance_visible(instance, true);
        ++counts_.instances_shown;
    }
}

int tvkRender_scene::instance_mesh(int instance) const
{
    return instance >= 0 && instance < int(instances_.size()) ? instances_[size_t(instance)].mesh : -1;
}

// Closes the instance part of an update. These instances keep their source, so a later
// update_instance can show them again.
void tvkRender_scene::hide_untouched()
{
    for (size_t i = 0; i < instances_.size(); ++i)
        if (!instances_[i].touched && instances_[i].visible)
            hide_instance(int(i), false);
}

// Hides an instance and, with for_good, also gives up its link to the source. It keeps its index
// and geometry either way, because removing it would shift the indices of those after it.
void tvkRender_scene::hide_instance(int instance, bool for_good)
{
    if (instance < 0 || instance >= int(instances_.size()))
        return;
    Instance& inst = instances_[size_t(instance)];
    if (inst.visible) {
        inst.visible = false;
        if (inst.placed)
            accel_.set_instance_visible(instance, false);
        ++counts_.instances_hidden;
    }
    if (for_good && inst.source) {
        auto found = instance_of_source_.find(inst.source);
        // The source may have passed to a newer instance, whose entry must survive.
        if (found != instance_of_source_.end() && found->second == instance)
            instance_of_source_.erase(found);
        // Clearing the source also makes a second call harmless: the triangles below are counted
        // as retired only once.
        inst.source = nullptr;
        retired_triangles_ += meshes_[size_t(inst.mesh)].triangles.size() / 3;
    }
}

// Counts instances that still have a source, hidden ones included. A mesh used by three such
// instances counts three times.
size_t tvkRender_scene::live_triangles() const
{
    size_t count = 0;
    for (const Instance& inst : instances_)
        if (inst.source)
            count += meshes_[size_t(inst.mesh)].triangles.size() / 3;
    return count;
}

// Counts the elements in use, not the spare capacity of the vectors.
tvkRender_scene::Memory tvkRender_scene::memory_use() const
{
    Memory memory;
    for (const tvkRender_mesh& mesh : meshes_)
        memory.geometry += (mesh.vertices.size() + mesh.normals.size() + mesh.uvs.size()) * sizeof(float) +
                           mesh.triangles.size() * sizeof(uint32_t) +
                           mesh.triangle_slots.size() * sizeof(uint16_t);
    memory.acceleration = accel_.memory_bytes();
    // A picture used by several materials, or kept in the cache as well, is held once.
    std::set<const tvkTexture_map*> pictures;
    for (const auto& texture : textures_)
        pictures.insert(texture.get());
    for (const auto& [key, texture] : texture_cache_)
        pictures.insert(texture.get());
    for (const tvkTexture_map* texture : pictures)
        if (texture)
            memory.pictures += texture->memory_bytes();
    if (environment_)
        memory.pictures += environment_->memory_bytes();
    memory.pictures += backplate_.size() * sizeof(float);
    return memory;
}

std::shared_ptr<const tvkTexture_map> tvkRender_scene::cached_texture(const std::string& key) const
{
    auto found = texture_cache_.find(key);
    return found == texture_cache_.end() ? nullptr : found->second;
}

void tvkRender_scene::cache_texture(const std::string& key, std::shared_ptr<const tvkTexture_map> texture)
{
    texture_cache_[key] = std::move(texture);
}

bool tvkRender_scene::place_instances()
{
    // Every mesh is instanced: its BVH is built once and moves only touch the top level.
    for (size_t i = placed_; i < instances_.size(); ++i) {
        Instance& inst = instances_[i];
        // Later calls address the accelerator by our own index, so both sides must number the
        // instances alike.
        if (accel_.add_instance(inst.mesh, inst.m.data()) != int(i))
            return false;
        inst.placed = true;
        // Motion and visibility set before placement were only recorded, so they are passed on
        // now.
        if (inst.moving)
            accel_.set_instance_motion(int(i), inst.m.data(), inst.close.data());
        if (!inst.visible)
            accel_.set_instance_visible(int(i), false);
    }
    // The next build starts here and adds only the instances that are new.
    placed_ = instances_.size();
    return true;
}

const void* tvkRender_scene::instance_source(int instance) const
{
    return instance >= 0 && instance < int(instances_.size()) ? instances_[size_t(instance)].source : nullptr;
}

void tvkRender_scene::add_point_light(const tvkPoint_light& light)
{
    point_lights_.push_back(light);
}

void tvkRender_scene::set_environment(std::shared_ptr<const tvkEnvironment_map> environment)
{
    environment_ = std::move(environment);
}

int tvkRender_scene::material_of(const Instance& inst, int primitive) const
{
    return material_of(inst, meshes_[size_t(inst.mesh)], primitive);
}

// The material index for a triangle, or -1 when its slot or the slot's entry is out of range. This
// form takes the mesh from the caller, which spares a lookup for each hit.
inline int tvkRender_scene::material_of(const Instance& inst, const tvkRender_mesh& mesh, int primitive) const
{
    const int slot = mesh.triangle_slots.empty() ? 0 : mesh.triangle_slots[size_t(primitive)];
    if (slot < 0 || slot >= int(inst.slot_materials.size()))
        return -1;
    const int material = inst.slot_materials[size_t(slot)];
    return material >= 0 && material < int(materials_.size()) ? material : -1;
}

// The material one slot after the triangle's own, which choose_layer uses behind a faded surface.
// A triangle in slot 0 looks at slot 1. The answer is -1 when there is no such slot or its entry
// is not a valid material.
int tvkRender_scene::next_slot_material(const tvkSurface_hit& hit) const
{
    if (hit.instance < 0 || hit.instance >= int(instances_.size()))
        return -1;
    const Instance& inst = instances_[size_t(hit.instance)];
    const tvkRender_mesh& mesh = meshes_[size_t(inst.mesh)];
    const int slot = mesh.triangle_slots.empty() ? 0 : mesh.triangle_slots[size_t(hit.primitive)];
    if (slot + 1 >= int(inst.slot_materials.size()))
        return -1;
    const int material = inst.slot_materials[size_t(slot) + 1];
    return material >= 0 && material < int(materials_.size()) ? material : -1;
}

// Lists the emitting triangles with their world-space corners. emitter_index_ gets a block for
// each emitting instance with one entry per triangle, either its place in emitters_ or -1. With
// emitter_offset 10, primitive 2 is looked up at entry 12.
void tvkRender_scene::collect_emitters()
{
    emitters_.clear();
    emitter_index_.clear();
    for (size_t i = 0; i < instances_.size(); ++i) {
        Instance& inst = instances_[i];
        // -1 means no block, and the light queries test for it before they index.
        inst.emitter_offset = -1;
        if (!inst.visible || !instance_emits(inst))
            continue;
        const tvkRender_mesh& mesh = meshes_[size_t(inst.mesh)];
        const int triangle_count = int(mesh.triangles.size() / 3);
        inst.emitter_offset = int(emitter_index_.size());
        for (int t = 0; t < triangle_count; ++t) {
            const int material = material_of(inst, t);
            const tvkRender_material* mat = material >= 0 ? &materials_[size_t(material)] : nullptr;
            if (!mat || tvk_luminance(mat->emission) <= 0.f) {
                // A triangle that does not emit still takes an entry. Without it the later
                // triangles of the instance would be looked up one place off.
                emitter_index_.push_back(-1);
                continue;
            }
            Emitter e;
            e.instance = int(i);
            e.primitive = t;
            e.a = inst.m.transform_pos(vertex(mesh, mesh.triangles[size_t(t) * 3]));
            e.b = inst.m.transform_pos(vertex(mesh, mesh.triangles[size_t(t) * 3 + 1]));
            e.c = inst.m.transform_pos(vertex(mesh, mesh.triangles[size_t(t) * 3 + 2]));
            e.area = 0.5 * cross(e.b - e.a, e.c - e.a).length();
            e.radiance = mat->emission;
            e.two_sided = mat->two_sided_emission;
            e.samples = std::clamp(mat->light_samples, 1, 1024);
            if (mat->emission_from_back && !e.two_sided)
                std::swap(e.b, e.c); // the winding the light samplers read the emitting side from
            // A triangle without area cannot be drawn, and its pdf would divide by zero.
            if (e.area <= 0.0) {
                emitter_index_.push_back(-1);
                continue;
            }
            emitter_index_.push_back(int(emitters_.size()));
            emitters_.push_back(e);
        }
    }
}

// Tests the slots the mesh really uses, so an emitting material in an unused slot does not make
// the instance a light.
bool tvkRender_scene::instance_emits(const Instance& inst) const
{
    for (uint16_t slot : mesh_slots_used_[size_t(inst.mesh)]) {
        if (slot >= inst.slot_materials.size())
            continue;
        const int material = inst.slot_materials[slot];
        if (material >= 0 && material < int(materials_.size()) &&
            tvk_luminance(materials_[size_t(material)].emission) > 0.f)
            return true;
    }
    return false;
}

// The order matters: the commit needs all instances placed, and the two tables at the end are made
// from the emitters collected just before. On failure it returns early and the light tables stay
// as they were.
bool tvkRender_scene::build()
{
    if (!place_instances() || !accel_.commit())
        return false;
    refresh_motion();
    collect_emitters();

    build_light_choice();
    build_photon_emitters();
    return true;
}

// Entries go in the order of emitters_, so the index that photon_emitters_ picks can be used there
// directly. The flux is pi * area * radiance, doubled for two sides: radiance 1 on an area of 2
// gives about 6.28.
void tvkRender_scene::build_photon_emitters()
{
    std::vector<tvkPhoton_emitters::Emitter> powers;
    powers.reserve(emitters_.size());
    for (const Emitter& e : emitters_) {
        const int material = material_of(instances_[size_t(e.instance)], e.primitive);
        const tvkRender_material* m = material >= 0 ? &materials_[size_t(material)] : nullptr;
        tvkPhoton_emitters::Emitter p;
        p.flux = e.radiance * float(kPi * e.area * (e.two_sided ? 2.0 : 1.0));
        p.material = m ? m->source : nullptr;
        p.shader = m ? m->shader : nullptr;
        powers.push_back(p);
    }
    photon_emitters_.build(powers);
}

// Makes one light for each emitting object, each point light and the environment. emitter_choice_
// and light_samples_ hold one entry per light in that same order, while emitter_light_ and
// emitter_share_ hold one per emitting triangle.
void tvkRender_scene::build_light_choice()
{
    std::vector<tvkLight_selector::Light> lights;
    emitter_choice_.clear();
    light_samples_.clear();
    emitter_light_.assign(emitters_.size(), -1);
    emitter_share_.assign(emitters_.size(), 0.f);
    // Emitters of one object are contiguous: one light each, its triangles chosen by power.
    for (size_t first = 0; first < emitters_.size();) {
        size_t end = first;
        tvkBox box;
        std::vector<float> powers;
        double power = 0.0;
        while (end < emitters_.size() && emitters_[end].instance == emitters_[first].instance) {
            const Emitter& e = emitters_[end];
            const double p = kPi * tvk_luminance(e.radiance) * e.area * (e.two_sided ? 2.0 : 1.0);
            powers.push_back(float(p));
            power += p;
            box.extend(e.a);
            box.extend(e.b);
            box.extend(e.c);
            ++end;
        }
        tvkLight_selector::Light light;
        light.kind = tvkLight_selector::EMITTERS;
        light.centre = box.center();
        // Half the box's diagonal, so a sphere of this radius about the centre encloses the
        // object's emitting triangles.
        light.radius = 0.5 * box.size().length();
        light.power = power;
        light.first = int(first);
        light.count = int(end - first);
        const tvkDistribution1D triangles(powers.data(), int(powers.size()));
        for (size_t i = first; i < end; ++i) {
            emitter_light_[i] = int(lights.size());
            // Dividing the density by the number of triangles turns it into a probability. Powers
            // 1 and 3 have densities 0.5 and 1.5, hence shares 0.25 and 0.75. Sampling and
            // emitter_pdf both read this value.
            emitter_share_[i] = triangles.pdf(int(i - first)) / float(triangles.count());
        }
        emitter_choice_.push_back(triangles);
        int samples = 1;
        // Triangles of one object may ask for different sample counts; the largest one holds for
        // the whole light.
        for (size_t i = first; i < end; ++i)
            samples = std::max(samples, emitters_[i].samples);
        light_samples_.push_back(samples);
        lights.push_back(light);
        first = end;
    }
    for (size_t i = 0; i < point_lights_.size(); ++i) {
        const tvkPoint_light& point = point_lights_[i];
        tvkLight_selector::Light light;
        light.kind = tvkLight_selector::POINT;
        light.centre = point.position;
        const double mean = point.profile ? point.profile->mean_candela() : 1.0;
        // The intensity integrated over the whole sphere of directions, with the profile's mean as
        // a factor when there is one.
        light.power = 4.0 * kPi * tvk_luminance(point.intensity) * mean;
        light.first = int(i);
        light.count = 1;
        // A point light has no triangles to choose from; the empty entry keeps the list in step
        // with the lights.
        emitter_choice_.emplace_back();
        light_samples_.push_back(1);
        lights.push_back(light);
    }
    environment_choice_ = -1;
    // An environment that gives no light is left out of the choice, so no samples are spent on it.
    // Rays that escape still look it up.
    if (environment_ && !environment_->empty() && environment_->average_luminance() > 0.f) {
        tvkLight_selector::Light light;
        light.kind = tvkLight_selector::ENVIRONMENT;
        light.power = double(environment_->average_luminance()) * double(environment_->brightness());
        environment_choice_ = int(lights.size());
        emitter_choice_.emplace_back();
        light_samples_.push_back(1);
        lights.push_back(light);
    }
    double min[3], max[3];
    // Used when the accelerator has no bounds to offer, as with an empty scene.
    double radius = 1.0;
    if (accel_.bounds(min, max))
        radius = 0.5 * tvkVector(max[0] - min[0], max[1] - min[1], max[2] - min[2]).length();
    selector_.build(std::move(lights), radius, environment_choice_ >= 0 ? environment_ : nullptr);
}

// Returns false and leaves box untouched when there is nothing to bound.
bool tvkRender_scene::bounds(tvkBox& box) const
{
    double min[3], max[3];
    if (!accel_.bounds(min, max))
        return false;
    box = tvkBox({min[0], min[1], min[2]}, {max[0], max[1], max[2]});
    return true;
}

// The placement at a share of the shutter time, each matrix element interpolated on its own. A
// translation from 0 to 10 stands at 2.5 for time 0.25. Times outside 0 to 1 are held at the ends.
tvkMatrix tvkRender_scene::placement_at(const Instance& inst, float time)
{
    const double s = time > 0.f ? std::min(double(time), 1.0) : 0.0; // NaN: shutter open
    tvkMatrix out;
    for (int i = 0; i < 16; ++i)
        out.data()[i] = inst.m.data()[i] + (inst.close.data()[i] - inst.m.data()[i]) * s;
    return out;
}

void tvkRender_scene::set_shutter(float open, float close)
{
    shutter_open_ = open;
    shutter_close_ = close;
    refresh_motion();
}

void tvkRender_scene::refresh_motion()
{
    // True only when the shutter stays open for some time and a visible instance moves. Showing or
    // hiding an instance does not refresh the flag; the next build() does.
    in_motion_ = shutter_close_ > shutter_open_ &&
                 std::any_of(instances_.begin(), instances_.end(),
                             [](const Instance& inst) { return inst.moving && inst.visible; });
}

// Turns a time into the 0 to 1 share that placement_at takes: with the shutter open from 2 to 4,
// time 2.5 gives 0.25. A shutter without duration and a non-finite time both give 0.
float tvkRender_scene::shutter_share(float time) const
{
    const float length = shutter_close_ - shutter_open_;
    if (!(length > 0.f) || !std::isfinite(time))
        return 0.f;
    return std::clamp((time - shutter_open_) / length, 0.f, 1.f);
}

// Gives the placement at shutter close; the instance's own matrix is the one at shutter open.
// Equal placements count as standing still. Call it after update_instance, which ends any motion
// when it resets the matrices.
void tvkRender_scene::set_instance_motion(int instance, const tvkMatrix& close)
{
    if (instance < 0 || instance >= int(instances_.size()))
        return;
    Instance& inst = instances_[size_t(instance)];
    inst.moving = !(close == inst.m);
    inst.close = close;
    if (inst.placed)
        accel_.set_instance_motion(instance, inst.m.data(), close.data());
    refresh_motion();
}

// The accelerator's hit as shading needs it. Inline: every ray that hits comes through here.
inline void tvkRender_scene::surface_hit(const tvkAccel_hit& h, const tvkVector& origin,
                                         const tvkVector& direction, float time, tvkSurface_hit& hit) const
{
    const Instance& inst = instances_[size_t(h.instance)];
    const tvkRender_mesh& mesh = *inst.mesh_data;
    // Worked out in double, as the difference of floats near 1 would lose the small weights close
    // to an edge.
    const double w = 1.0 - double(h.u) - double(h.v);
    double magnitude = 0.0;
    if (!inst.moving) {
        // Where the ray met the triangle, without reading its corners (in a large mesh two
        // cache misses, one waiting for the other); the offset covers the traversal's error.
        hit.p = tvk_ray_point(origin, direction, h.t, inst.span * inst.span_scale, magnitude, inst.reach,
                              inst.condition);
    } else {
        // A moving instance is where the ray's time puts it, as the acceleration interpolates
        // it: the point from the triangle's corners placed there lies on its plane whatever the
        // float error of the hit distance; the corners' size bounds the error of the traversal.
        const uint32_t* tri = &mesh.triangles[size_t(h.primitive) * 3];
        tvkVector a = vertex(mesh, tri[0]), b = vertex(mesh, tri[1]), c = vertex(mesh, tri[2]);
        const tvkMatrix m = placement_at(inst, time);
        a = m.transform_pos(a), b = m.transform_pos(b), c = m.transform_pos(c);
        for (const tvkVector* corner : {&a, &b, &c})
            magnitude =
                std::max({magnitude, std::fabs(corner->x), std::fabs(corner->y), std::fabs(corner->z)});
        hit.p = a * w + b * double(h.u) + c * double(h.v);
    }
    hit.t = h.t;
    // The offset travels with the hit, so whoever starts a ray from here need not know how the
    // point was found.
    hit.offset = tvk_surface_offset(magnitude);
    hit.u = h.u;
    hit.v = h.v;
    hit.instance = h.instance;
    hit.primitive = h.primitive;
    hit.material = material_of(inst, mesh, h.primitive);
    hit.moving = h.moving;
    hit.time = time;
    hit.ng = tvkVector(h.ng[0], h.ng[1], h.ng[2]).normalized();
    // Flat shading is the default; it stands when the mesh has no normals or they cancel out
    // below.
    hit.ns = hit.ng;
    if (!mesh.normals.empty()) {
        const uint32_t* tri = &mesh.triangles[size_t(h.primitive) * 3];
        auto normal = [&](uint32_t i) {
            const float* n = &mesh.normals[size_t(i) * 3];
            return tvkVector(n[0], n[1], n[2]);
        };
        tvkVector n = normal(tri[0]) * w + normal(tri[1]) * double(h.u) + normal(tri[2]) * double(h.v);
        // A moving instance needs the normal matrix for this ray's time, since the stored one is
        // for shutter open.
        n = (inst.moving ? normal_matrix_of(placement_at(inst, time)) : inst.normal_matrix).transform_dir(n);
        // Opposite vertex normals can add up to zero, which leaves no direction to use.
        if (n.normalize() > 0.0) {
            // The shading normal stays on the geometric normal's side.
            hit.ns = dot(n, hit.ng) < 0.0 ? -n : n;
        }
    }
}

// Finds the nearest hit between tmin and tmax. On a miss hit is not written. The normals are not
// turned towards the ray; callers that need that do it themselves.
bool tvkRender_scene::intersect(const tvkVector& origin, const tvkVector& direction, double tmax,
                                tvkSurface_hit& hit, double tmin, float time) const
{
    tvkAccel_hit h;
    const double o[3] = {origin.x, origin.y, origin.z}, d[3] = {direction.x, direction.y, direction.z};
    if (!accel_.intersect(o, d, tmin, tmax, h, time))
        return false;
    surface_hit(h, origin, direction, time, hit);
    return true;
}

// Traces many rays that share one time, in batches of up to 64: 150 rays go as 64, 64 and 22.
// found tells for each ray whether its entry in hits was written; the entries of rays that missed
// keep their old contents.
void tvkRender_scene::intersect_coherent(int count, const tvkVector* origins, const tvkVector* directions,
                                         float time, tvkSurface_hit* hits, bool* found) const
{
    constexpr int kChunk = 64;
    // The thread's arrays (constant-initialised, made once): each call writes the rays it
    // traces and reads only the hits found, so no call pays for setting up all of them.
    thread_local tvkAccel_ray rays[kChunk];
    thread_local tvkAccel_hit accel_hits[kChunk];
    for (int first = 0; first < count; first += kChunk) {
        const int n = std::min(kChunk, count - first);
        for (int i = 0; i < n; ++i) {
            const tvkVector &o = origins[first + i], &d = directions[first + i];
            tvkAccel_ray& ray = rays[i];
            ray.org[0] = o.x, ray.org[1] = o.y, ray.org[2] = o.z;
            ray.dir[0] = d.x, ray.dir[1] = d.y, ray.dir[2] = d.z;
            ray.tnear = 0.0;
            ray.tfar = 1e30;
            ray.time = time;
        }
        accel_.intersect_coherent(rays, n, accel_hits, found + first);
        for (int i = 0; i < n; ++i)
            if (found[first + i])
                surface_hit(accel_hits[i], origins[first + i], directions[first + i], time, hits[first + i]);
    }
}

// The density with which sample_chosen_light draws this direction, before the chance of choosing
// the environment at all, which callers multiply in. With a horizon, draws from below are folded
// up, so two directions lead to the same result and their pdfs add: 0.1 and 0.3 make 0.4.
float tvkRender_scene::environment_direction_pdf(const tvkVector& direction, const tvkVector* horizon,
                                                 tvkVectorf* radiance, bool paired) const
{
    const double c = horizon ? dot(direction, *horizon) : 1.0;
    if (c < 0.0) {
        // The direction cannot be drawn but still sees the sky, so its radiance is filled in all
        // the same.
        if (radiance)
            *radiance = environment_->lookup(direction);
        return 0.f; // folded above the horizon: never drawn
    }
    float pdf;
    if (radiance && horizon) {
        // The direction and its mirror image mapped together.
        float mirrored_pdf;
        *radiance =
            environment_->lookup(direction, pdf, direction - *horizon * (2.0 * c), mirrored_pdf, paired);
        return pdf + mirrored_pdf;
    }
    if (radiance)
        *radiance = environment_->lookup(direction, pdf, paired);
    else
        pdf = environment_->pdf(direction, paired);
    return horizon ? pdf + environment_->pdf(direction - *horizon * (2.0 * c), paired) : pdf;
}

// Draws another point from the light an earlier sample chose, for lights that want several
// samples. A delta light is refused, because a second draw would give the same result.
bool tvkRender_scene::sample_light_again(const Light_sample& first, const tvkVector& p, float u0, float u1,
                                         float u2, Light_sample& out, const tvkVector* horizon, bool paired,
                                         const tvkLight_lobe& lobe) const
{
    if (first.light < 0 || first.light >= selector_.count() || first.delta)
        return false;
    // The chance of the choice depends on the receiving point and lobe, so it is asked for again
    // rather than taken from the first sample.
    const float p_choice = selector_.probability(p, horizon, first.light, lobe);
    return p_choice > 0.f && sample_chosen_light(first.light, p_choice, p, u0, u1, u2, out, horizon, paired);
}

// How many samples the light behind this hit asks for; 1 when the hit is not on an emitter.
int tvkRender_scene::light_samples_of(const tvkSurface_hit& hit) const
{
    if (hit.instance < 0 || hit.instance >= int(instances_.size()))
        return 1;
    const Instance& inst = instances_[size_t(hit.instance)];
    if (inst.emitter_offset < 0)
        return 1;
    const int index = emitter_index_[size_t(inst.emitter_offset + hit.primitive)];
    return index < 0 ? 1 : light_samples_[size_t(emitter_light_[size_t(index)])];
}

// Finds the next light after the given index that comes from source, be it an object, a material,
// a shader or a point light. Start with -1 and pass each result back in to walk through them all;
// -1 ends the walk.
int tvkRender_scene::light_made_from(const void* source, int after) const
{
    if (!source)
        return -1;
    for (int i = after + 1; i < selector_.count(); ++i) {
        const tvkLight_selector::Light& light = selector_.light(i);
        if (light.kind == tvkLight_selector::POINT && point_lights_[size_t(light.first)].source == source)
            return i;
        if (light.kind == tvkLight_selector::EMITTERS) {
            // A group belongs to one object, so its first triangle is enough to find the instance.
            // The material compared is that of this triangle.
            const Emitter& e = emitters_[size_t(light.first)];
            const Instance& inst = instances_[size_t(e.instance)];
            const int material = material_of(inst, e.primitive);
            if (inst.source == source || (material >= 0 && (materials_[size_t(material)].shader == source ||
                                                            materials_[size_t(material)].source == source)))
                return i;
        }
    }
    return -1;
}

// The light is given, not drawn, so its choice counts with probability 1 and the pdf covers only
// the point on it. The environment is refused.
bool tvkRender_scene::sample_light_from(int light, const tvkVector& p, float u0, float u1, float u2,
                                        Light_sample& out) const
{
    if (light < 0 || light >= selector_.count() ||
        selector_.light(light).kind == tvkLight_selector::ENVIRONMENT)
        return false;
    return sample_chosen_light(light, 1.f, p, u0, u1, u2, out, nullptr);
}

// Draws a direction towards the chosen light. u0 picks the triangle of an emitter, u1 and u2 the
// point on it or the direction in the environment; a point light uses none of them. On false the
// sample carries no light and out may be partly written.
bool tvkRender_scene::sample_chosen_light(int choice, float p_choice, const tvkVector& p, float u0, float u1,
                                          float u2, Light_sample& out, const tvkVector* horizon,
                                          bool paired) const
{
    const tvkLight_selector::Light& light = selector_.light(choice);
    out.light = choice;
    out.samples = light_samples_[size_t(choice)];

    if (light.kind == tvkLight_selector::ENVIRONMENT) {
        float pdf;
        tvkEnvironment_map::Sample_point point;
        // The drawn direction is a unit vector to single-precision roundings (the map's angles
        // are float): the light term and the shadow ray take it as it comes.
        if (!environment_->sample_direction(u1, u2, out.direction, pdf, point, paired))
            return false;
        if (environment_->drawn_uniformly()) {
            // A uniform sky: a direction below the surface is mirrored above it as below, and
            // the two pdfs and the radiance are the same everywhere.
            if (horizon) {
                out.direction = above_horizon(out.direction, *horizon);
                // Folding the lower half onto the upper doubles the density there.
                pdf = 2.f * tvkEnvironment_map::kUniformPdf;
            }
            out.radiance = environment_->uniform_radiance();
            out.distance = 1e30;
            out.pdf = pdf * p_choice;
            out.delta = false;
            return out.pdf > 0.f;
        }
        // The drawn point's radiance only where the drawn direction is kept.
        bool mirror = false;
        if (horizon) {
            // A direction below the surface is wasted: take its mirror image above it. Either
            // way the pdf is that of the direction plus that of its mirror image, one of which
            // the draw already gave.
            // The mirror image of a unit vector about a unit normal is a unit vector (to a
            // few roundings of a double): the pdfs below take it as it is, as the escaping
            // bounce's pdf does (environment_direction_pdf).
            const double c = dot(out.direction, *horizon);
            const tvkVector mirrored = out.direction - *horizon * (2.0 * c);
            if (c < 0.0) {
                mirror = true;
                out.direction = mirrored;
                float mirrored_pdf;
                // pdf already holds the density of the drawn direction; this lookup adds that of
                // the mirror image, which is the direction now returned.
                out.radiance = environment_->lookup(out.direction, mirrored_pdf, paired);
                pdf += mirrored_pdf;
            } else if (c > 0.0) {
                pdf += environment_->pdf(mirrored, paired);
            } else {
                // On the horizon itself the mirror image is the same direction, so its density
                // counts twice, as it does in environment_direction_pdf.
                pdf *= 2.f;
            }
        }
        // The drawn point already names its place in the map, which saves a lookup by direction.
        // After mirroring it no longer matches the direction.
        if (!mirror)
            out.radiance = environment_->radiance_at(point);
        out.distance = 1e30;
        out.pdf = pdf * p_choice;
        out.delta = false;
        return out.pdf > 0.f;
    }
    if (light.kind == tvkLight_selector::EMITTERS) {
        float ignored;
        int triangle;
        emitter_choice_[size_t(choice)].sample(u0, ignored, triangle);
        // The clamp keeps the index inside this light's own triangles, whatever the draw returns.
        const int index = light.first + std::clamp(triangle, 0, light.count - 1);
        const Emitter& e = emitters_[size_t(index)];
        // The square root spreads the points evenly over the area instead of crowding them at
        // corner a. With u1 = 0.25 and u2 = 0.5 the weights are 0.5, 0.25 and 0.25.
        const double s = std::sqrt(double(u1));
        const double b0 = 1.0 - s, b1 = double(u2) * s;
        const tvkVector q = e.a * b0 + e.b * b1 + e.c * (1.0 - b0 - b1);
        tvkVector to = q - p;
        const double dist2 = to.length_squared();
        // The receiving point lies on the drawn point, so there is no direction between them.
        if (dist2 <= 0.0)
            return false;
        const double dist = std::sqrt(dist2);
        to /= dist;
        // The winding decides the emitting side; collect_emitters has swapped two corners where
        // the light leaves from the back.
        const tvkVector n = cross(e.b - e.a, e.c - e.a).normalized();
        const double cos_light = dot(n, -to);
        if (!e.two_sided && cos_light <= 0.0)
            return false;
        // Seen edge-on, the pdf below would divide by almost zero.
        if (std::fabs(cos_light) < 1e-8)
            return false;
        out.direction = to;
        out.distance = dist;
        out.radiance = e.radiance;
        // Turns a density over area into one over solid angle. With p_choice 0.5, share 1,
        // distance 2, a cosine of 1 and area 2 it is 0.5 * 4 / 2 = 1. emitter_pdf has to give the
        // same value for the two to be weighed against each other.
        out.pdf = float(double(p_choice) * double(emitter_share_[size_t(index)]) * dist2 /
                        (std::fabs(cos_light) * e.area));
        out.delta = false;
        return true;
    }
    const tvkPoint_light& point = point_lights_[size_t(light.first)];
    tvkVector to = point.position - p;
    const double dist2 = to.length_squared();
    if (dist2 <= 0.0)
        return false;
    const double dist = std::sqrt(dist2);
    out.direction = to / dist;
    out.distance = dist;
    // A delta light: hand back the arriving radiance already divided by the choice pdf.
    out.radiance = point.intensity_toward(-out.direction) * float(1.0 / (dist2 * double(p_choice)));
    // A bounce cannot hit a point by chance, so there is no density to compare with. Users must
    // look at delta and not divide by this pdf. An intensity of 8 at distance 2 with p_choice 0.5
    // has already become 8 / (4 * 0.5) = 4.
    out.pdf = 0.f;
    out.delta = true;
    return true;
}

// The pdf with which light sampling from this point would have drawn the emitter that a bounce has
// hit. It is 0 when the hit is not on a listed emitter. horizon and lobe must be those used for
// sampling, or the choice probability will differ.
float tvkRender_scene::emitter_pdf(const tvkVector& from, const tvkSurface_hit& hit, const tvkVector* horizon,
                                   const tvkLight_lobe& lobe) const
{
    if (hit.instance < 0 || !has_lights())
        return 0.f;
    const Instance& inst = instances_[size_t(hit.instance)];
    if (inst.emitter_offset < 0)
        return 0.f;
    const int index = emitter_index_[size_t(inst.emitter_offset + hit.primitive)];
    if (index < 0)
        return 0.f;
    const Emitter& e = emitters_[size_t(index)];
    tvkVector to = hit.p - from;
    const double dist2 = to.length_squared();
    if (dist2 <= 0.0)
        return 0.f;
    to /= std::sqrt(dist2);
    const double cos_light = std::fabs(dot(hit.ng, to));
    if (cos_light < 1e-8)
        return 0.f;
    const float p_choice = selector_.probability(from, horizon, emitter_light_[size_t(index)], lobe);
    return float(double(p_choice) * double(emitter_share_[size_t(index)]) * dist2 / (cos_light * e.area));
}

// The environment along an escaping ray, together with the pdf light sampling would have had for
// that direction. pdf stays 0 when the environment is not among the lights, while its radiance is
// still returned.
tvkVectorf tvkRender_scene::environment_radiance(const tvkVector& from, const tvkVector& direction,
                                                 const tvkVector* horizon, float& pdf, bool paired,
                                                 const tvkLight_lobe& lobe) const
{
    pdf = 0.f;
    if (!environment_)
        return {0.f, 0.f, 0.f};
    if (environment_choice_ < 0)
        return environment_->lookup(direction);
    if (environment_->drawn_uniformly()) {
        // A uniform sky: no lookups. Below the horizon nothing is drawn; above it, the
        // direction and its mirror image (environment_direction_pdf).
        const float drawn = !horizon                         ? tvkEnvironment_map::kUniformPdf
                            : dot(direction, *horizon) < 0.0 ? 0.f
                                                             : 2.f * tvkEnvironment_map::kUniformPdf;
        // The selector is asked only when the direction can be drawn at all.
        pdf = drawn > 0.f ? drawn * selector_.probability(from, horizon, environment_choice_, lobe) : 0.f;
        return environment_->uniform_radiance();
    }
    tvkVectorf radiance;
    pdf = environment_direction_pdf(direction, horizon, &radiance, paired) *
          selector_.probability(from, horizon, environment_choice_, lobe);
    return radiance;
}

// The same pdf as environment_radiance gives, for callers that do not need the radiance.
float tvkRender_scene::environment_pdf(const tvkVector& from, const tvkVector& direction,
                                       const tvkVector* horizon, bool paired, const tvkLight_lobe& lobe) const
{
    if (environment_choice_ < 0)
        return 0.f;
    return environment_direction_pdf(direction, horizon, nullptr, paired) *
           selector_.probability(from, horizon, environment_choice_, lobe);
}

namespace
{

// Heights drawn evenly give an even spread over the sphere. For u1 = 0.25, z is 0.5 and r about
// 0.866.
tvkVector uniform_sphere(float u1, float u2)
{
    const double z = 1.0 - 2.0 * double(u1);
    // Rounding can take 1 - z * z just below zero near the poles.
    const double r = std::sqrt(std::max(0.0, 1.0 - z * z));
    const double phi = 2.0 * kPi * double(u2);
    return {r * std::cos(phi), r * std::sin(phi), z};
}

// Two unit vectors that form a right-angled frame with the unit vector n. The helper axis is
// chosen so that it is never close to parallel to n, which keeps the cross product's length above
// 0.5 before normalising.
void orthonormal(const tvkVector& n, tvkVector& t1, tvkVector& t2)
{
    t1 = std::fabs(n.x) > 0.5 ? cross(n, {0, 1, 0}) : cross(n, {1, 0, 0});
    t1.normalize();
    t2 = cross(n, t1);
}

} // namespace

// Starts a photon at the first point light made from source; only u[0] and u[1] are used. The
// factor 4 pi is one over the density of an evenly drawn direction.
bool tvkRender_scene::emit_from_point_light(const void* source, const float u[4], tvkPhoton_start& out) const
{
    for (const tvkPoint_light& light : point_lights_) {
        if (light.source != source)
            continue;
        out.origin = light.position;
        out.direction = uniform_sphere(u[0], u[1]);
        out.power = light.intensity_toward(out.direction) * float(4.0 * kPi);
        return true;
    }
    return false;
}

// Starts a photon on one of the emitting triangles made from source. u[0] picks the triangle and
// then serves again for the point with u[1]; u[2] and u[3] give the direction.
bool tvkRender_scene::emit_from_surfaces(const void* source, const float u[4], tvkPhoton_start& out) const
{
    tvkPhoton_emitters::Choice choice;
    if (!photon_emitters_.pick(source, u[0], choice))
        return false;
    const Emitter* chosen = &emitters_[size_t(choice.emitter)];
    // Point on the triangle; the first number is reused after the choice.
    const double s = std::sqrt(double(choice.reuse));
    const double b0 = 1.0 - s, b1 = double(u[1]) * s;
    out.origin = chosen->a * b0 + chosen->b * b1 + chosen->c * (1.0 - b0 - b1);
    tvkVector n = cross(chosen->b - chosen->a, chosen->c - chosen->a).normalized();
    float v = u[3];
    if (chosen->two_sided) {
        // Either side, by halves of the last number.
        if (v < 0.5f) {
            // Each half is stretched back to 0 to 1 so that the number can still serve as the
            // angle: 0.3 becomes 0.6 on the back, and 0.75 becomes 0.5 on the front.
            n = -n;
            v *= 2.f;
        } else {
            v = (v - 0.5f) * 2.f;
        }
    }
    tvkVector t1, t2;
    orthonormal(n, t1, t2);
    // Directions are drawn in proportion to their cosine with the normal. That cancels the cosine
    // in the emitted light, so the power below needs no factor for the angle.
    const double r = std::sqrt(double(u[2])), phi = 2.0 * kPi * double(v);
    out.direction =
        t1 * (r * std::cos(phi)) + t2 * (r * std::sin(phi)) + n * std::sqrt(std::max(0.0, 1.0 - u[2]));
    // Off the triangle by its error bound, so the photon's first search cannot find it again.
    double magnitude = 0.0;
    for (const tvkVector& corner : {chosen->a, chosen->b, chosen->c})
        magnitude = std::max({magnitude, std::fabs(corner.x), std::fabs(corner.y), std::fabs(corner.z)});
    // n has already been flipped for the back side, so the photon is moved to the side it leaves
    // from.
    out.origin = out.origin + n * tvk_surface_offset(magnitude);
    // Flux over the probability of this triangle: the group's total flux on average.
    out.power =
        chosen->radiance * float(kPi * chosen->area * (chosen->two_sided ? 2.0 : 1.0) / choice.probability);
    const int material = material_of(instances_[size_t(chosen->instance)], chosen->primitive);
    out.caustics = material < 0 || materials_[size_t(material)].emission_visible_in_caustics;
    return true;
}

// Starts a photon from the sky: a direction is drawn from the map, then a point on a disc wide
// enough to cover the scene's bounds. Returns false without an environment or bounds, or when the
// draw has no density.
bool tvkRender_scene::emit_from_environment(const float u[4], tvkPhoton_start& out) const
{
    tvkBox box;
    if (!environment_ || environment_->empty() || !bounds(box))
        return false;
    tvkVector toward;
    tvkVectorf radiance;
    float pdf;
    if (!environment_->sample(u[0], u[1], toward, radiance, pdf) || pdf <= 0.f)
        return false;
    toward.normalize();
    const tvkVector centre = (box.min + box.max) * 0.5;
    // The lower limit keeps the disc from vanishing when the bounds are a single point.
    const double radius = std::max(1e-6, (box.max - box.min).length() * 0.5);
    // A disc facing the scene, outside it, on the side the light comes from.
    tvkVector t1, t2;
    orthonormal(toward, t1, t2);
    // The square root spreads the points evenly over the disc rather than towards its centre.
    const double r = radius * std::sqrt(double(u[2])), phi = 2.0 * kPi * double(u[3]);
    // The factor 1.01 puts the disc just outside the sphere around the bounds, so photons do not
    // start inside the scene.
    out.origin = centre + toward * (radius * 1.01) + t1 * (r * std::cos(phi)) + t2 * (r * std::sin(phi));
    out.direction = -toward;
    // One over the density of the start: the disc's area for the point, 1 / pdf for the direction.
    out.power = radiance * float(kPi * radius * radius / double(pdf));
    return true;
}

// Takes a picture of three floats per pixel, so 4 by 2 pixels need 24 values. If the sizes do not
// agree the backplate is removed, and backplate_lookup then returns false.
void tvkRender_scene::set_backplate(std::vector<float> rgb, int width, int height)
{
    if (width <= 0 || height <= 0 || rgb.size() != size_t(width) * size_t(height) * 3) {
        backplate_.clear();
        backplate_width_ = backplate_height_ = 0;
        return;
    }
    backplate_ = std::move(rgb);
    backplate_width_ = width;
    backplate_height_ = height;
}

// Where a ray coming from above meets the ground plane before reach. t is written before the last
// tests, so use it only when the result is true.
bool tvkRender_scene::ground_crossing(const tvkVector& origin, const tvkVector& direction, double reach,
                                      double& t) const
{
    // The negated comparisons turn away NaN as well as rays that are level, rising or start at or
    // below the ground.
    if (!ground_.enabled || !(direction.y < 0.0) || !(origin.y > ground_.height))
        return false;
    // From a height of 3 to a ground at 1 with direction.y = -0.5, t is -2 / -0.5 = 4.
    t = (ground_.height - origin.y) / direction.y;
    if (!(t < reach))
        return false;
    const tvkVector p = origin + direction * t;
    // A half size of zero or less means a ground without end; otherwise it is a square centred on
    // x = z = 0.
    return ground_.half_size <= 0.0 ||
           (std::fabs(p.x) <= ground_.half_size && std::fabs(p.z) <= ground_.half_size);
}

// The environment as seen from a given place: the dome may change the direction to look up
// according to origin. environment_radiance, in contrast, looks up the direction as it is.
tvkVectorf tvkRender_scene::environment_seen(const tvkVector& origin, const tvkVector& direction) const
{
    if (!environment_ || environment_->empty())
        return {0.f, 0.f, 0.f};
    return environment_->lookup(dome_.lookup_direction(origin, direction));
}

bool tvkRender_scene::backplate_lookup(const tvkVector& origin, const tvkVector& direction,
                                       tvkVectorf& out) const
{
    if (backplate_.empty())
        return false;
    double x, y;
    // The camera is given a point on the ray, one step from its origin. Directions that have no
    // place in the image get no backplate.
    if (!camera_.pixel_location(origin + direction, x, y))
        return false;
    // The camera's image size maps onto the whole picture.
    int image_width = 1, image_height = 1;
    camera_.image_size(image_width, image_height);
    // Bilinear between pixel centres, the edge pixels held beyond their centres.
    const double fx = std::clamp(x / image_width * backplate_width_ - 0.5, 0.0, double(backplate_width_ - 1));
    const double fy =
        std::clamp(y / image_height * backplate_height_ - 0.5, 0.0, double(backplate_height_ - 1));
    // Truncation works as floor here, since the clamp has ruled out negative values.
    const int x0 = int(fx), y0 = int(fy);
    // At the far edge the neighbour is the pixel itself, so nothing is read past the picture.
    const int x1 = std::min(x0 + 1, backplate_width_ - 1), y1 = std::min(y0 + 1, backplate_height_ - 1);
    const float ax = float(fx - x0), ay = float(fy - y0);
    // The picture is stored with its bottom row first, so the row counted from the top is turned
    // around.
    auto pixel = [&](int px, int row_from_top) {
        const float* p =
            &backplate_[(size_t(backplate_height_ - 1 - row_from_top) * size_t(backplate_width_) +
                         size_t(px)) *
                        3];
        return tvkVectorf(p[0], p[1], p[2]);
    };
    out = (pixel(x0, y0) * (1.f - ax) + pixel(x1, y0) * ax) * (1.f - ay) +
          (pixel(x0, y1) * (1.f - ax) + pixel(x1, y1) * ax) * ay;
    return true;
}
