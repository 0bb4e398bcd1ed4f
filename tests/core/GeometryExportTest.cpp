// The 3D-print export over a fixture scene: breadth-first collection, hidden objects and
// objects without a mesh, and the binary STL read back facet by facet.
#include "SceneModelTestSupport.h"

#include "gap_seal_extern.h"

#include "scene/tvk_object.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstring>

namespace
{

class GeometryExport : public SceneModelTest
{
  protected:
    // Model { A (12 triangles), Inner { C (2) }, B (4), Empty (no mesh) }
    void build()
    {
        fixture.group("Model", tvkGROUP_KEEP_ROW);
        fixture.instance("A", "Paint", 12);
        fixture.group("Inner", tvkGROUP_KEEP_ROW);
        fixture.instance("C", "Paint", 2);
        fixture.end();
        fixture.instance("B", "Paint", 4);
        fixture.instance("Empty", "Paint", 0);
        fixture.end();
        rebuild();
    }
    QStringList names(const std::vector<VNode*>& nodes)
    {
        QStringList list;
        for (VNode* n : nodes)
            list << QString::fromUtf8(n->name);
        return list;
    }
};

struct Stl {
    uint32_t facets = 0;
    std::vector<float> values; // 12 floats per facet: normal, then three corners
    qint64 size = 0;
};

Stl readStl(const QString& path)
{
    Stl stl;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return stl;
    const QByteArray data = file.readAll();
    stl.size = data.size();
    std::memcpy(&stl.facets, data.constData() + 80, 4);
    for (qsizetype at = 84; at + 50 <= data.size(); at += 50)
        for (int k = 0; k < 12; ++k) {
            float f;
            std::memcpy(&f, data.constData() + at + 4 * k, 4);
            stl.values.push_back(f);
        }
    return stl;
}

TEST_F(GeometryExport, CollectsBreadthFirstAndLeavesOutHiddenAndMeshlessObjects)
{
    build();
    const std::vector<VNode*> nodes = manager.export_nodes();
    EXPECT_EQ(names(nodes), (QStringList{"A", "B", "Empty", "C"}));

    std::vector<tvkMesh_request> meshes;
    std::vector<tvkMatrix> matrices;
    manager.export_meshes(nodes, meshes, matrices);
    ASSERT_EQ(meshes.size(), 3u); // "Empty" has no mesh: neither mesh nor matrix
    ASSERT_EQ(matrices.size(), 3u);
    EXPECT_EQ(meshes[0].triangles.size(), 36u);
    EXPECT_EQ(meshes[1].triangles.size(), 12u);
    EXPECT_EQ(meshes[2].triangles.size(), 6u);

    // Hidden: left out of the meshes, still in the box.
    double before[2][3], after[2][3];
    manager.export_bounds(nodes, before[0], before[1]);
    node("B")->hidden = 1;
    meshes.clear();
    matrices.clear();
    manager.export_meshes(nodes, meshes, matrices);
    EXPECT_EQ(meshes.size(), 2u);
    manager.export_bounds(nodes, after[0], after[1]);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(after[0][k], before[0][k]);
        EXPECT_EQ(after[1][k], before[1][k]);
    }
    // The strip of 12 triangles reaches x = 6 and z = 1.
    EXPECT_DOUBLE_EQ(before[1][0], 6.0);
    EXPECT_DOUBLE_EQ(before[1][2], 1.0);
}

TEST_F(GeometryExport, NoObjectsGiveAZeroBox)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.end();
    rebuild();
    double min[3] = {5, 5, 5}, max[3] = {7, 7, 7};
    manager.export_bounds(manager.export_nodes(), min, max);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(min[k], 0.0);
        EXPECT_EQ(max[k], 0.0);
    }
}

TEST_F(GeometryExport, WritesABinaryStlOfTheMovedAndScaledMeshes)
{
    build();
    std::vector<tvkMesh_request> meshes;
    std::vector<tvkMatrix> matrices;
    manager.export_meshes(manager.export_nodes(), meshes, matrices);
    ASSERT_EQ(meshes.size(), 3u);
    tvkMatrix moved;
    moved.m[3][0] = 10; // move A by 10 along x
    matrices[0] = moved;

    QTemporaryDir dir;
    const QString path = dir.filePath("out.stl");
    VExport_parm parm;
    parm.units = 1; // mm: a scene unit of 1 m is 1000 mm
    parm.scale = 2;
    ASSERT_TRUE(gap_seal_extern().checkIfClosed(meshes, matrices, path, &api, parm));
    const Stl stl = readStl(path);
    EXPECT_EQ(stl.facets, 18u);
    EXPECT_EQ(stl.size, 84 + 50 * 18);
    ASSERT_EQ(stl.values.size(), 18u * 12u);
    // The strip's first triangle is (0,0,0), (0,0,1), (1,0,0): moved, then times 2000.
    const float first[9] = {20000, 0, 0, 20000, 0, 2000, 22000, 0, 0};
    for (int k = 0; k < 9; ++k)
        EXPECT_FLOAT_EQ(stl.values[size_t(3 + k)], first[k]) << k;
    // Its unit normal: (0,0,1) x (1,0,0) = (0,1,0).
    EXPECT_FLOAT_EQ(stl.values[0], 0.0f);
    EXPECT_FLOAT_EQ(std::abs(stl.values[1]), 1.0f);
    EXPECT_FLOAT_EQ(stl.values[2], 0.0f);
}

TEST(GeometryExportWriter, UnitFactorsAndRefusedPaths)
{
    struct Case {
        int units;
        double factor;
    };
    for (const Case& c : {Case{0, 1 / 0.0254}, Case{1, 1000}, Case{2, 100}, Case{3, 1}})
        EXPECT_NEAR(gap_seal_extern::unitFactor(1.0, c.units, 1.0f), c.factor, 1e-9) << c.units;
    EXPECT_NEAR(gap_seal_extern::unitFactor(0.001, 3, 2.0f), 0.002, 1e-12);

    QTemporaryDir dir;
    const QString zpr = dir.filePath("out.zpr");
    EXPECT_FALSE(gap_seal_extern().checkIfClosed({}, {}, zpr, nullptr, VExport_parm()));
    EXPECT_FALSE(QFile::exists(zpr));
    EXPECT_FALSE(
        gap_seal_extern().checkIfClosed({}, {}, dir.filePath("missing/out.stl"), nullptr, VExport_parm()));
}

} // namespace
