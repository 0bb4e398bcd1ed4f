/*
 * Reads the realtime scene through the context's render API into plain camera, mesh and light
 * structures, and supplies the matrix and clipping maths for drawing and picking with them. The
 * queries answer false, zero or an empty list when the context, API or scene is absent. camera()
 * fills the clip planes and angle that projection() reads; the product of projection() and view()
 * is what meshTouches() takes, and it multiplies in the mesh's world matrix itself. Nothing is
 * cached between calls, so each query sees the scene as it is at that moment.
 */
#include "VOverlayScene.h"

#include "VContext.h"
#include "tvkScene_manager.h"

#include "tvkRT_api.h"
#include "tvkRT_pick.h"
#include "tvkRT_settings.h"
#include "base/tvk_ray.h"
#include "base/tvk_shader_definition.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_preview.h"
#include "scene/tvk_shader.h"
#include "shading/tvk_info_shader.h"

#include <QVector4D>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace
{

tvkScene* realtimeScene(VContext* context)
{
    tvkRT_api* api = context ? context->realtimeApi() : nullptr;
    return api ? api->scene() : nullptr;
}

double distance(const double a[3], const double b[3])
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// Near and far around the scene's box, so that the whole scene lies between them.
void clipAroundScene(tvkScene* scene, VOverlayCamera& out)
{
    double box[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    // The box holds the minimum corner, then the maximum. A failed query or an inverted box is
    // replaced by a single point at the origin.
    if (!tvk_info(scene, tvkINFO_BOUNDS, box) || box[0] > box[3])
        std::fill(box, box + 6, 0.0);
    const double extent = std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
    // Two opposite corners need not include the farthest one; adding the longest side makes up for
    // that. An eye at (0, 0, 10) and a box from -1 to 1 give about 11.09 + 2 = 13.09.
    out.farPlane = std::max(distance(out.eye, box), distance(out.eye, box + 3)) + extent;
    out.nearPlane = std::max(0.1, out.farPlane * 0.001);
    // Happens when the eye sits on a box shrunk to a point: far is 0 and near 0.1, so far becomes
    // 100.
    if (out.farPlane <= out.nearPlane)
        out.farPlane = out.nearPlane * 1000.0;
}

// The material of each of the object's slots; an instance without slots of its own shows
// its geometry's.
const std::vector<tvkMaterial_slot>& slotsOf(const tvkObject* object)
{
    const tvkObject* geometry = object->geometry();
    return object->materials.empty() && geometry ? geometry->materials : object->materials;
}

tvkShader* onlyShader(tvkScene* scene, const tvkObject* object)
{
    const std::vector<tvkMaterial_slot>& slotList = slotsOf(object);
    // With several materials no single shader speaks for the object, so the caller gets null, as
    // it does for an object without any.
    if (slotList.size() != 1)
        return nullptr;
    tvkMaterial* material = tvk_material_get(scene, slotList.front().material_id);
    return material ? material->shader() : nullptr;
}

double largestScale(const double m[16])
{
    double largest = 0.0;
    // The first three columns are the images of the object's axes, so their lengths are its
    // scales. Translation, in the fourth column, is left out.
    for (int column = 0; column < 3; ++column)
        largest = std::max(largest,
                           std::sqrt(m[4 * column] * m[4 * column] + m[4 * column + 1] * m[4 * column + 1] +
                                     m[4 * column + 2] * m[4 * column + 2]));
    // A matrix that collapses everything to a point reports 1, so the result is always positive
    // for finite input.
    return largest > 0.0 ? largest : 1.0;
}

// The light's emission in 10 x 19 directions around it, asked of its shader.
std::vector<float> sampleEmission(tvkRay& ray, tvkObject* object, tvkShader* shader)
{
    // The ray may belong to the render API's pick, so the two fields changed below are put back
    // before returning.
    const tvkVector savedDirection = ray.direction;
    tvkObject* savedObject = ray.current_object;
    std::vector<float> values;
    values.reserve(VOverlayScene::kElevations * VOverlayScene::kAzimuths);
    const double degree = std::numbers::pi / 180.0;
    for (int i = 0; i < VOverlayScene::kElevations; ++i) {
        // Elevation runs from -90 to 90 degrees in steps of 20, both poles included, with y as the
        // vertical axis. Azimuth stops one step short of 360, which would repeat 0. Values are
        // stored elevation by elevation, so direction (i, j) is at i * kAzimuths + j.
        const double elevation = (i * 180.0 / 9.0 - 90.0) * degree;
        for (int j = 0; j < VOverlayScene::kAzimuths; ++j) {
            const double azimuth = j * 360.0 / 19.0 * degree;
            ray.direction = tvkVector(std::cos(azimuth) * std::cos(elevation), std::sin(elevation),
                                      std::sin(azimuth) * std::cos(elevation));
            ray.current_object = object;
            float value = 0.0f;
            // A direction the shader can't answer still gets an entry, since the position in the
            // list is what identifies the direction.
            if (!tvk_call_info_shader(&ray, shader, tvkINFO_EMISSION, &value) || !std::isfinite(value))
                value = 0.0f;
            values.push_back(value);
        }
    }
    ray.direction = savedDirection;
    ray.current_object = savedObject;
    return values;
}

// Sutherland-Hodgman against one clip plane given as a dot product with (x, y, z, w).
std::vector<QVector4D> clipAgainst(const std::vector<QVector4D>& polygon, const QVector4D& plane)
{
    std::vector<QVector4D> kept;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const QVector4D& a = polygon[i];
        const QVector4D& b = polygon[(i + 1) % polygon.size()];
        const float da = QVector4D::dotProduct(a, plane);
        const float db = QVector4D::dotProduct(b, plane);
        if (da >= 0.0f)
            kept.push_back(a);
        // An edge that crosses the plane adds its crossing point. With da = 1 and db = -3 that
        // lies 1 / 4 of the way from a to b. The signs differ here, so the divisor can't be zero.
        if ((da >= 0.0f) != (db >= 0.0f))
            kept.push_back(a + (b - a) * (da / (da - db)));
    }
    return kept;
}

} // namespace

bool VOverlayScene::camera(VContext* context, VOverlayCamera& out)
{
    tvkScene* scene = realtimeScene(context);
    tvkCamera* camera = scene ? tvk_camera_get(scene) : nullptr;
    if (!camera)
        return false;
    // The eye has to be filled in before clipAroundScene, which measures its distances from it.
    camera->get_position_direction_up(out.eye, out.direction, out.up);
    out.orthographic = camera->orthographic != 0;
    for (int i = 0; i < 4; ++i)
        out.window[i] = camera->window[i];
    out.halfAngle = (double(camera->half_angles[0]) + double(camera->half_angles[1])) / 2.0;
    clipAroundScene(scene, out);
    return true;
}

bool VOverlayScene::objectExists(VContext* context, int objectId)
{
    tvkScene* scene = realtimeScene(context);
    return scene && tvk_object_from_id(scene, objectId);
}

bool VOverlayScene::objectMesh(VContext* context, int objectId, VOverlayMesh& out, bool withArrays)
{
    tvkScene* scene = realtimeScene(context);
    tvkObject* object = scene ? tvk_object_from_id(scene, objectId) : nullptr;
    const tvkObject* geometry = object ? object->geometry() : nullptr;
    if (!geometry || !geometry->mesh || geometry->mesh->triangle_count() <= 0)
        return false;
    const std::vector<tvkMaterial_slot>& slotList = slotsOf(object);
    out.materialSlots = int(slotList.size());
    out.vertexTotal = geometry->mesh->vertex_count();
    out.triangleTotal = geometry->mesh->triangle_count();
    std::memcpy(out.world, object->full, sizeof out.world);
    // Counts, slots and the world matrix are enough for this caller, so the arrays are not
    // requested.
    if (!withArrays)
        return true;
    tvkMesh_request mesh;
    if (!object->mesh_request(nullptr, 3, &mesh))
        return false;
    out.vertices = std::move(mesh.vertices);
    out.triangles = std::move(mesh.triangles);
    // The totals now follow the arrays actually received, replacing those of the stored mesh, so
    // that they agree with what is drawn.
    out.vertexTotal = int(out.vertices.size() / 3);
    out.triangleTotal = int(out.triangles.size() / 3);
    // -1 stays for a triangle without a material entry or whose slot number lies beyond the slot
    // list.
    out.triangleMaterial.assign(size_t(out.triangleTotal), -1);
    for (size_t t = 0; t < out.triangleMaterial.size() && t < mesh.triangle_materials.size(); ++t) {
        const size_t slot = mesh.triangle_materials[t];
        if (slot < slotList.size())
            out.triangleMaterial[t] = slotList[slot].material_id;
    }
    // Vertex indices beyond the vertex list would read past it when drawn.
    const uint32_t vertexCount = uint32_t(out.vertexTotal);
    // On false the arrays are already in `out`, so the caller must check the result before using
    // them.
    return std::none_of(out.triangles.begin(), out.triangles.end(),
                        [&](uint32_t i) { return i >= vertexCount; });
}

std::vector<VOverlayLight> VOverlayScene::lights(VContext* context)
{
    std::vector<VOverlayLight> out;
    tvkRT_api* api = context ? context->realtimeApi() : nullptr;
    tvkScene* scene = api ? api->scene() : nullptr;
    tvkScene_manager* manager = context ? context->sceneManager() : nullptr;
    int count = 0;
    tvkObject** emitters = scene ? tvk_get_emissive_objects(scene, &count) : nullptr;
    if (!emitters || !manager)
        return out;
    // The loop works on its own copy of the pointers, as the pick and the shader calls run before
    // it is finished.
    const std::vector<tvkObject*> objects(emitters, emitters + count);
    tvkRT_pick pick;
    tvkRay fallback;
    // The pick is made only to obtain a ray for the info shader calls; what it hits is not used.
    // If it gives none, a default ray serves.
    tvkRay* ray = api->pick(0, 0, &pick) && pick.ray ? pick.ray : &fallback;
    for (tvkObject* object : objects) {
        // Emitters the scene manager has no node for are left out of the result.
        if (!object || !manager->node_by_object_id(object->id))
            continue;
        VOverlayLight light;
        light.objectId = object->id;
        std::memcpy(light.world, object->full, sizeof light.world);
        light.scale = largestScale(light.world);
        double min[3], max[3];
        // If the object has no bounds, the centre keeps its initial value.
        if (object->get_bounds(min, max))
            for (int i = 0; i < 3; ++i)
                light.centre[i] = (min[i] + max[i]) / 2.0;
        tvkShader* shader = onlyShader(scene, object);
        const tvkShader_definition* definition = shader ? tvk_shader_definition(shader) : nullptr;
        // The empty string stands in for a missing shader or definition, so strcmp never gets null
        // and the light keeps its default kind.
        const char* name = definition && definition->name ? definition->name : "";
        if (std::strcmp(name, "tvk_ies_light") == 0) {
            light.kind = VOverlayLight::Ies;
            light.emission = sampleEmission(*ray, object, shader);
        } else if (std::strcmp(name, "tvk_point_light") == 0) {
            light.kind = VOverlayLight::Point;
        }
        out.push_back(std::move(light));
    }
    return out;
}

double VOverlayScene::environmentSize(VContext* context)
{
    tvkRT_api* api = context ? context->realtimeApi() : nullptr;
    tvkRT_settings settings{};
    if (!api || !api->get_settings(&settings, RTSET_ENVIRONMENT_SIZE, 0))
        return 0.0;
    return settings.environment_size;
}

bool VOverlayScene::nurbsRendering(VContext* context)
{
    tvkRT_api* api = context ? context->realtimeApi() : nullptr;
    tvkRT_settings settings{};
    return api && api->get_settings(&settings, RTSET_EXTRA, RTX_NURBS) && settings.extra.i != 0;
}

QMatrix4x4 VOverlayScene::projection(const VOverlayCamera& camera, int width, int height, const QRectF* pick)
{
    // A viewport of zero size counts as one pixel, which keeps the divisions below defined.
    const float w = float(std::max(width, 1));
    const float h = float(std::max(height, 1));
    QMatrix4x4 matrix;
    if (pick) {
        // The pick window maps the rectangle onto the whole clip square.
        const float pickWidth = std::max(float(pick->width()), 1.0f);
        const float pickHeight = std::max(float(pick->height()), 1.0f);
        const QPointF centre = pick->center();
        // The rectangle's y counts up from the bottom edge. In an 800 x 600 viewport, a 10 x 10
        // rectangle centred on (600, 150) gives a shift of (-40, 30) and a scale of (80, 60): its
        // centre, at (0.5, -0.5) in clip space, lands on (0, 0). Both steps come before the
        // projection in the product, so they act on its result.
        matrix.translate((w - 2.0f * float(centre.x())) / pickWidth,
                         (h - 2.0f * float(centre.y())) / pickHeight, 0.0f);
        matrix.scale(w / pickWidth, h / pickHeight, 1.0f);
    }
    if (camera.orthographic) {
        matrix.ortho(float(camera.window[0]), float(camera.window[1]), float(camera.window[2]),
                     float(camera.window[3]), float(camera.nearPlane), float(camera.farPlane));
    } else {
        const double degree = std::numbers::pi / 180.0;
        // halfAngle is horizontal and in degrees, while perspective() wants the full vertical
        // angle. 45 degrees at 800 x 400 gives 2 * atan(0.5), about 53.13 degrees.
        const double vertical = 2.0 * std::atan(std::tan(camera.halfAngle * degree) * h / w) / degree;
        matrix.perspective(float(vertical), w / h, float(camera.nearPlane), float(camera.farPlane));
    }
    return matrix;
}

QMatrix4x4 VOverlayScene::view(const VOverlayCamera& camera)
{
    const QVector3D eye(float(camera.eye[0]), float(camera.eye[1]), float(camera.eye[2]));
    const QVector3D direction(float(camera.direction[0]), float(camera.direction[1]),
                              float(camera.direction[2]));
    QMatrix4x4 matrix;
    // lookAt takes a point to look at, so the direction is added to the eye.
    matrix.lookAt(eye, eye + direction,
                  QVector3D(float(camera.up[0]), float(camera.up[1]), float(camera.up[2])));
    return matrix;
}

QMatrix4x4 VOverlayScene::matrix(const double columnMajor[16])
{
    QMatrix4x4 out;
    // QMatrix4x4 stores its elements by column too, so they copy straight across. Writing through
    // data() also makes Qt treat the matrix as a general one instead of an identity.
    float* data = out.data();
    for (int i = 0; i < 16; ++i)
        data[i] = float(columnMajor[i]);
    return out;
}

bool VOverlayScene::triangleInside(const QVector4D& a, const QVector4D& b, const QVector4D& c)
{
    // The planes stand for -w <= x, y, z <= w. Clipping before the division by w copes with
    // vertices behind the eye, and finds a triangle that covers the whole volume with no vertex
    // inside it.
    static const QVector4D planes[6] = {{1, 0, 0, 1},  {-1, 0, 0, 1}, {0, 1, 0, 1},
                                        {0, -1, 0, 1}, {0, 0, 1, 1},  {0, 0, -1, 1}};
    std::vector<QVector4D> polygon{a, b, c};
    for (const QVector4D& plane : planes) {
        polygon = clipAgainst(polygon, plane);
        if (polygon.empty())
            return false;
    }
    return true;
}

bool VOverlayScene::meshTouches(const VOverlayMesh& mesh, const QMatrix4x4& projectionView)
{
    // Built with a pick rectangle, the projection makes this a test against that rectangle alone.
    const QMatrix4x4 full = projectionView * matrix(mesh.world);
    std::vector<QVector4D> clip(mesh.vertices.size() / 3);
    for (size_t i = 0; i < clip.size(); ++i)
        clip[i] =
            full * QVector4D(mesh.vertices[3 * i], mesh.vertices[3 * i + 1], mesh.vertices[3 * i + 2], 1.0f);
    // Indices are used unchecked, so the mesh must have passed objectMesh with its arrays. One
    // loaded without them has no triangles and touches nothing.
    for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3)
        if (triangleInside(clip[mesh.triangles[t]], clip[mesh.triangles[t + 1]], clip[mesh.triangles[t + 2]]))
            return true;
    return false;
}

double VOverlayScene::groundGridSpacing(double halfSize)
{
    // The negated comparison rejects NaN as well as zero and negatives. Infinity must go too:
    // dividing it by 10 never brings it down, and the loop below would not end.
    if (!(halfSize > 0.0) || !std::isfinite(halfSize))
        return 0.0;
    double q = halfSize / 10.0;
    int n = 0;
    if (q > 10.0) {
        while (q > 10.0) {
            q /= 10.0;
            ++n;
        }
        return 10.0 * n;
    }
    if (q < 1.0) {
        while (q < 1.0) {
            q *= 10.0;
            ++n;
        }
        return 1.0 / (10.0 * n);
    }
    // Half sizes from 10 to 100 end here, as their q lies between 1 and 10.
    return 1.0;
}
