#include "render/tvk_accel.h"

#include <embree3/rtcore.h>

#include <cmath>
#include <limits>
#include <vector>

#include "runtime/tvk_messages.h"

namespace {

// Meshes above this size build with a faster, lower-quality BVH.
constexpr int kHighQualityTriangleLimit = 2'000'000;

void report_embree_error(void*, RTCError code, const char* text)
{
    tvk_error("Embree error %d: %s\n", int(code), text ? text : "");
}

bool valid_mesh(const float* vertices, int vertex_count, const uint32_t* triangles, int triangle_count)
{
    if (vertex_count < 0 || triangle_count < 0)
        return false;
    if ((vertex_count > 0 && !vertices) || (triangle_count > 0 && !triangles))
        return false;
    for (int i = 0; i < vertex_count * 3; ++i)
        if (!std::isfinite(vertices[i]))
            return false;
    for (int i = 0; i < triangle_count * 3; ++i)
        if (triangles[i] >= uint32_t(vertex_count))
            return false;
    return true;
}

void to_embree_transform(const double m[16], float out[16])
{
    // A row-vector matrix stored row by row is the column-vector matrix stored column by column.
    for (int i = 0; i < 16; ++i)
        out[i] = float(m[i]);
}

} // namespace

struct tvkAccel::Impl {
    struct Mesh {
        RTCScene scene = nullptr;
        double min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
        bool empty = true;
        std::vector<float> vertices;      // kept for world-placed copies
        std::vector<uint32_t> triangles;
    };
    struct Instance {
        int mesh = -1;
        bool world = false;               // vertices copied into world space
        RTCGeometry geometry = nullptr;
        double m[16];
        double cofactor[9]; // turns object-space normals into world space, mirror flips included
        bool visible = true;
    };

    RTCDevice device = nullptr;
    RTCScene top = nullptr;
    std::vector<Mesh> meshes;
    std::vector<Instance> instances;
    bool committed = false;

    Impl()
    {
        device = rtcNewDevice(nullptr);
        if (!device) {
            tvk_critical("Cannot create the Embree device (error %d)\n", int(rtcGetDeviceError(nullptr)));
            return;
        }
        rtcSetDeviceErrorFunction(device, report_embree_error, nullptr);
        top = rtcNewScene(device);
        // The top level also holds world-placed meshes, so it is built for tracing speed.
        rtcSetSceneBuildQuality(top, RTC_BUILD_QUALITY_MEDIUM);
    }

    ~Impl()
    {
        for (Instance& inst : instances)
            if (inst.geometry)
                rtcReleaseGeometry(inst.geometry);
        if (top)
            rtcReleaseScene(top);
        for (Mesh& mesh : meshes)
            if (mesh.scene)
                rtcReleaseScene(mesh.scene);
        if (device)
            rtcReleaseDevice(device);
    }

    void write_world_vertices(Instance& inst);

    static void compute_cofactor(Instance& inst)
    {
        const double* m = inst.m;
        auto at = [m](int r, int c) { return m[r * 4 + c]; };
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
                inst.cofactor[r * 3 + c] = at(r1, c1) * at(r2, c2) - at(r1, c2) * at(r2, c1);
            }
    }

    void apply_transform(Instance& inst)
    {
        compute_cofactor(inst);
        if (inst.world) {
            write_world_vertices(inst);
            return;
        }
        float xfm[16];
        to_embree_transform(inst.m, xfm);
        rtcSetGeometryTransform(inst.geometry, 0, RTC_FORMAT_FLOAT4X4_COLUMN_MAJOR, xfm);
        rtcCommitGeometry(inst.geometry);
        committed = false;
    }
};

void tvkAccel::Impl::write_world_vertices(Instance& inst)
{
    const Mesh& mesh = meshes[size_t(inst.mesh)];
    auto* vb = static_cast<float*>(rtcGetGeometryBufferData(inst.geometry, RTC_BUFFER_TYPE_VERTEX, 0));
    const double* m = inst.m;
    for (size_t i = 0; i + 2 < mesh.vertices.size(); i += 3) {
        const double x = mesh.vertices[i], y = mesh.vertices[i + 1], z = mesh.vertices[i + 2];
        for (int a = 0; a < 3; ++a)
            vb[i + size_t(a)] = float(x * m[0 * 4 + a] + y * m[1 * 4 + a] + z * m[2 * 4 + a] + m[3 * 4 + a]);
    }
    rtcUpdateGeometryBuffer(inst.geometry, RTC_BUFFER_TYPE_VERTEX, 0);
    rtcCommitGeometry(inst.geometry);
    committed = false;
}

tvkAccel::tvkAccel() : d(std::make_unique<Impl>()) {}
tvkAccel::~tvkAccel() = default;

int tvkAccel::add_mesh(const float* vertices, int vertex_count, const uint32_t* triangles, int triangle_count)
{
    if (!d->device || !valid_mesh(vertices, vertex_count, triangles, triangle_count))
        return -1;

    Impl::Mesh mesh;
    mesh.scene = rtcNewScene(d->device);
    rtcSetSceneBuildQuality(mesh.scene, triangle_count > kHighQualityTriangleLimit ? RTC_BUILD_QUALITY_MEDIUM
                                                                                 : RTC_BUILD_QUALITY_HIGH);
    if (triangle_count > 0) {
        RTCGeometry geometry = rtcNewGeometry(d->device, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* vb = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                               3 * sizeof(float), size_t(vertex_count)));
        auto* ib = static_cast<uint32_t*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0,
                                                                  RTC_FORMAT_UINT3, 3 * sizeof(uint32_t),
                                                                  size_t(triangle_count)));
        if (!vb || !ib) {
            rtcReleaseGeometry(geometry);
            rtcReleaseScene(mesh.scene);
            return -1;
        }
        std::copy(vertices, vertices + size_t(vertex_count) * 3, vb);
        std::copy(triangles, triangles + size_t(triangle_count) * 3, ib);
        mesh.vertices.assign(vertices, vertices + size_t(vertex_count) * 3);
        mesh.triangles.assign(triangles, triangles + size_t(triangle_count) * 3);
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(mesh.scene, geometry);
        rtcReleaseGeometry(geometry);
    }
    rtcCommitScene(mesh.scene);

    RTCBounds b;
    rtcGetSceneBounds(mesh.scene, &b);
    mesh.empty = triangle_count == 0 || b.lower_x > b.upper_x;
    if (!mesh.empty) {
        mesh.min[0] = b.lower_x; mesh.min[1] = b.lower_y; mesh.min[2] = b.lower_z;
        mesh.max[0] = b.upper_x; mesh.max[1] = b.upper_y; mesh.max[2] = b.upper_z;
    }
    d->meshes.push_back(mesh);
    return int(d->meshes.size()) - 1;
}

int tvkAccel::add_instance(int mesh, const double m[16])
{
    if (mesh < 0 || mesh >= int(d->meshes.size()))
        return -1;
    Impl::Instance inst;
    inst.mesh = mesh;
    std::copy(m, m + 16, inst.m);
    inst.geometry = rtcNewGeometry(d->device, RTC_GEOMETRY_TYPE_INSTANCE);
    rtcSetGeometryInstancedScene(inst.geometry, d->meshes[size_t(mesh)].scene);
    d->apply_transform(inst);
    d->instances.push_back(inst);
    const int index = int(d->instances.size()) - 1;
    rtcAttachGeometryByID(d->top, inst.geometry, unsigned(index));
    return index;
}

int tvkAccel::add_world_instance(int mesh, const double m[16])
{
    if (mesh < 0 || mesh >= int(d->meshes.size()))
        return -1;
    const Impl::Mesh& source = d->meshes[size_t(mesh)];
    if (source.triangles.empty())
        return add_instance(mesh, m); // nothing to copy; an empty instance keeps the index
    Impl::Instance inst;
    inst.mesh = mesh;
    inst.world = true;
    std::copy(m, m + 16, inst.m);
    inst.geometry = rtcNewGeometry(d->device, RTC_GEOMETRY_TYPE_TRIANGLE);
    rtcSetNewGeometryBuffer(inst.geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float),
                            source.vertices.size() / 3);
    auto* ib = static_cast<uint32_t*>(rtcSetNewGeometryBuffer(inst.geometry, RTC_BUFFER_TYPE_INDEX, 0,
                                                              RTC_FORMAT_UINT3, 3 * sizeof(uint32_t),
                                                              source.triangles.size() / 3));
    std::copy(source.triangles.begin(), source.triangles.end(), ib);
    d->apply_transform(inst);
    d->instances.push_back(inst);
    const int index = int(d->instances.size()) - 1;
    rtcAttachGeometryByID(d->top, inst.geometry, unsigned(index));
    return index;
}

bool tvkAccel::set_instance_transform(int instance, const double m[16])
{
    if (instance < 0 || instance >= int(d->instances.size()))
        return false;
    Impl::Instance& inst = d->instances[size_t(instance)];
    std::copy(m, m + 16, inst.m);
    d->apply_transform(inst);
    return true;
}

bool tvkAccel::set_instance_visible(int instance, bool visible)
{
    if (instance < 0 || instance >= int(d->instances.size()))
        return false;
    Impl::Instance& inst = d->instances[size_t(instance)];
    if (inst.visible != visible) {
        inst.visible = visible;
        if (visible)
            rtcEnableGeometry(inst.geometry);
        else
            rtcDisableGeometry(inst.geometry);
        d->committed = false;
    }
    return true;
}

bool tvkAccel::commit()
{
    if (!d->device)
        return false;
    if (!d->committed) {
        rtcCommitScene(d->top);
        d->committed = true;
    }
    return rtcGetDeviceError(d->device) == RTC_ERROR_NONE;
}

static void fill_ray(RTCRay& ray, const double org[3], const double dir[3], double tnear, double tfar)
{
    ray.org_x = float(org[0]);
    ray.org_y = float(org[1]);
    ray.org_z = float(org[2]);
    ray.dir_x = float(dir[0]);
    ray.dir_y = float(dir[1]);
    ray.dir_z = float(dir[2]);
    ray.tnear = float(tnear);
    ray.tfar = tfar > double(std::numeric_limits<float>::max()) ? std::numeric_limits<float>::infinity()
                                                               : float(tfar);
    ray.time = 0.f;
    ray.mask = 0xFFFFFFFFu;
    ray.id = 0;
    ray.flags = 0;
}

bool tvkAccel::intersect(const double org[3], const double dir[3], double tnear, double tfar,
                         tvkAccel_hit& hit) const
{
    if (!d->top || !d->committed)
        return false;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rh;
    fill_ray(rh.ray, org, dir, tnear, tfar);
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(d->top, &context, &rh);
    if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID)
        return false;

    hit.t = rh.ray.tfar;
    hit.u = rh.hit.u;
    hit.v = rh.hit.v;
    hit.primitive = int(rh.hit.primID);
    if (rh.hit.instID[0] == RTC_INVALID_GEOMETRY_ID) {
        // A world-placed copy: its geometry id is the instance index, its normal already world.
        hit.instance = int(rh.hit.geomID);
        hit.ng[0] = rh.hit.Ng_x;
        hit.ng[1] = rh.hit.Ng_y;
        hit.ng[2] = rh.hit.Ng_z;
        return true;
    }
    hit.instance = int(rh.hit.instID[0]);
    // Embree reports the normal in the mesh's own space.
    const double* c = d->instances[size_t(hit.instance)].cofactor;
    const double n[3] = {rh.hit.Ng_x, rh.hit.Ng_y, rh.hit.Ng_z};
    for (int j = 0; j < 3; ++j)
        hit.ng[j] = float(n[0] * c[0 * 3 + j] + n[1] * c[1 * 3 + j] + n[2] * c[2 * 3 + j]);
    return true;
}

bool tvkAccel::occluded(const double org[3], const double dir[3], double tnear, double tfar) const
{
    if (!d->top || !d->committed)
        return false;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRay ray;
    fill_ray(ray, org, dir, tnear, tfar);
    rtcOccluded1(d->top, &context, &ray);
    return ray.tfar == -std::numeric_limits<float>::infinity();
}

bool tvkAccel::bounds(double min[3], double max[3]) const
{
    bool any = false;
    for (const Impl::Instance& inst : d->instances) {
        const Impl::Mesh& mesh = d->meshes[size_t(inst.mesh)];
        if (!inst.visible || mesh.empty)
            continue;
        for (int corner = 0; corner < 8; ++corner) {
            const double p[3] = {(corner & 1) ? mesh.max[0] : mesh.min[0], (corner & 2) ? mesh.max[1] : mesh.min[1],
                                 (corner & 4) ? mesh.max[2] : mesh.min[2]};
            for (int axis = 0; axis < 3; ++axis) {
                const double w = p[0] * inst.m[0 * 4 + axis] + p[1] * inst.m[1 * 4 + axis] +
                                 p[2] * inst.m[2 * 4 + axis] + inst.m[3 * 4 + axis];
                if (!any || w < min[axis])
                    min[axis] = w;
                if (!any || w > max[axis])
                    max[axis] = w;
            }
            any = true;
        }
    }
    return any;
}

int tvkAccel::mesh_count() const { return int(d->meshes.size()); }
int tvkAccel::instance_count() const { return int(d->instances.size()); }
