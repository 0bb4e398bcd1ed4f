/*
 * Builds a binary STL in memory, then saves it in one go. One factor, worked out from the scene's
 * metres per unit and the export settings, is applied to each corner after its mesh's matrix.
 * Triangles are appended as 50-byte records behind an 84-byte head, whose count is filled in last
 * because skipped triangles are left out of it. Meshes and matrices are paired by index, and a
 * surplus on either side is ignored.
 */
#include "gap_seal_extern.h"

#include "tvkRT_api.h"
#include "tvkRT_settings.h"

#include <QDebug>
#include <QSaveFile>

#include <array>
#include <cmath>
#include <cstring>

namespace
{

constexpr int kHeaderBytes = 80;
constexpr int kFacetBytes = 50;

// Row-vector product with the translation in row 3. The factor multiplies the translation as well,
// so positions are converted along with sizes.
std::array<double, 3> transformed(const tvkMatrix& m, const float* p, double factor)
{
    std::array<double, 3> q{};
    for (int j = 0; j < 3; ++j)
        q[size_t(j)] = (p[0] * m.m[0][j] + p[1] * m.m[1][j] + p[2] * m.m[2][j] + m.m[3][j]) * factor;
    return q;
}

void putFloat(char*& out, double value)
{
    const float f = float(value);
    std::memcpy(out, &f, 4); // STL is little-endian, as is every platform we build for
    out += 4;
}

// One facet: the unit normal from the corner order, then the three corners and a zero word.
void putFacet(char* out, const std::array<double, 3>& a, const std::array<double, 3>& b,
              const std::array<double, 3>& c)
{
    // The corners are already transformed, so the normal needs no matrix of its own. Corners
    // (0,0,0), (2,0,0) and (0,3,0) give the cross product (0,0,6) and, divided by its length 6,
    // the normal (0,0,1). A triangle without area gets a zero normal instead of a division by
    // zero.
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& x : n)
        x = length > 0 ? x / length : 0.0;
    for (double x : n)
        putFloat(out, x);
    for (const auto* corner : {&a, &b, &c})
        for (double x : *corner)
            putFloat(out, x);
    std::memset(out, 0, 2);
}

double metresPerSceneUnit(tvkRT_api* api)
{
    tvkRT_settings settings{};
    if (api && api->get_settings(&settings, RTSET_EXTRA, RTX_SCENE_UNITS) && settings.extra.f > 0)
        return settings.extra.f;
    return 1.0;
}

} // namespace

double gap_seal_extern::unitFactor(double metresPerSceneUnit, int units, float scale)
{
    static constexpr double kMetresPerUnit[4] = {0.0254, 0.001, 0.01, 1.0};
    // A unit index outside 0 to 3 counts as inches. A scene in centimetres exported to millimetres
    // at scale 1 gives 0.01 / 0.001 = 10.
    const double exportUnit = kMetresPerUnit[units >= 0 && units < 4 ? units : 0];
    return metresPerSceneUnit / exportUnit * double(scale);
}

bool gap_seal_extern::checkIfClosed(std::vector<tvkMesh_request> meshes, std::vector<tvkMatrix> matrices,
                                    QString path, tvkRT_api* api, VExport_parm parm)
{
    if (!path.endsWith(QLatin1String(".stl"), Qt::CaseInsensitive)) {
        qCritical().noquote() << "Only STL files can be written:" << path;
        return false;
    }
    const double factor = unitFactor(metresPerSceneUnit(api), parm.units, parm.scale);
    QByteArray data(kHeaderBytes + 4, '\0');
    std::memcpy(data.data(), "Vistrel binary STL", 18);
    uint32_t facets = 0;
    for (size_t i = 0; i < meshes.size() && i < matrices.size(); ++i) {
        const tvkMesh_request& mesh = meshes[i];
        const std::vector<uint32_t>& t = mesh.triangles;
        const uint32_t vertexCount = uint32_t(mesh.vertices.size() / 3);
        for (size_t k = 0; k + 2 < t.size(); k += 3) {
            if (t[k] >= vertexCount || t[k + 1] >= vertexCount || t[k + 2] >= vertexCount)
                continue; // a broken index never reads past the vertices
            const auto a = transformed(matrices[i], &mesh.vertices[size_t(3) * t[k]], factor);
            const auto b = transformed(matrices[i], &mesh.vertices[size_t(3) * t[k + 1]], factor);
            const auto c = transformed(matrices[i], &mesh.vertices[size_t(3) * t[k + 2]], factor);
            // An offset is kept rather than a pointer because resize may move the buffer.
            const qsizetype at = data.size();
            data.resize(at + kFacetBytes);
            putFacet(data.data() + at, a, b, c);
            ++facets;
        }
    }
    std::memcpy(data.data() + kHeaderBytes, &facets, 4);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed or
    // short write leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        qCritical().noquote() << "Could not write" << path;
        return false;
    }
    return true;
}
