// Updating an earlier import in place from a new read: parts paired by kind, name and order,
// new geometry and source placement on the kept items, parts the read lacks kept, new parts
// moved over, replaced geometry freed; and the render object's update read that uses it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "scene_test_engine.h"
#include "scene/tvk_builder_flags.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_group_update.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_builder.h"

namespace
{

struct Part {
    const char* name;
    float size; // a right triangle with legs of this length
};

void add_triangle(tvkScene_api& b, const Part& part)
{
    float vertices[9] = {0, 0, 0, part.size, 0, 0, 0, part.size, 0};
    int32_t triangles[3] = {0, 1, 2};
    tvkArray v{vertices, 3}, t{triangles, 3};
    b.begin_object(part.name, true);
    b.begin_geometry("triangles");
    b.set_parameter("vertices", tvkARRAY | tvkCOLOR, &v);
    b.set_parameter("triangles", tvkARRAY | tvkINT, &t);
    b.end_geometry();
    b.end_object();
}

// A model: group "Sub", moved along x by shift, holding the parts.
void add_model(tvkScene_api& b, const std::vector<Part>& parts, double shift)
{
    const double move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, shift, 0, 0, 1};
    b.begin_group("Sub", true);
    b.transform(move);
    for (const Part& part : parts)
        add_triangle(b, part);
    b.end_group();
}

tvkGroup* read_model(Scene_test_engine& e, const std::vector<Part>& parts, double shift)
{
    tvkGroup* group = tvk_group_add(e.scene()->root(), "model");
    tvkScene_builder& b = e.builder();
    b.begin_read(group);
    add_model(b, parts, shift);
    b.close();
    return group;
}

// The parts below the model's "Sub" group in chain order, each with the size its geometry shows.
std::vector<std::pair<std::string, float>> parts_of(const tvkGroup* model)
{
    std::vector<std::pair<std::string, float>> parts;
    const tvkGroup_item* sub = model->find_child(tvkITEM_GROUP, "Sub");
    for (const tvkGroup_item* it = sub ? sub->group->first : nullptr; it; it = it->next) {
        const tvkObject* g = it->object ? it->object->geometry() : nullptr;
        parts.emplace_back(it->name, g && g->mesh ? g->mesh->vertices[3] : -1.0f);
    }
    return parts;
}

int root_groups(tvkScene* scene)
{
    int n = 0;
    for (const tvkGroup_item* it = scene->root()->first; it; it = it->next)
        n += it->group != nullptr;
    return n;
}

} // namespace

TEST(GroupUpdate, PartsArePairedByNameInOrderKeptWhenMissingAndAddedWhenNew)
{
    Scene_test_engine e;
    const size_t geometry = e.scene()->geometry.size();
    tvkGroup* kept = read_model(e, {{"Bolt", 1}, {"Bolt", 2}, {"Plate", 3}}, 0.0);
    const tvkGroup* sub = kept->find_child(tvkITEM_GROUP, "Sub")->group;
    const int32_t firstBolt = sub->first->id, secondBolt = sub->first->next->id;
    tvkGroup* fresh = read_model(e, {{"Bolt", 4}, {"Bolt", 5}, {"Nut", 6}}, 10.0);
    ASSERT_EQ(e.scene()->geometry.size(), geometry + 6);

    tvk_group_update_in_place(e.scene(), kept, fresh);
    e.scene()->destroy(fresh->holding_item);

    const std::vector<std::pair<std::string, float>> expected = {
        {"Bolt", 4.0f}, {"Bolt", 5.0f}, {"Plate", 3.0f}, {"Nut", 6.0f}};
    EXPECT_EQ(parts_of(kept), expected);
    EXPECT_EQ(sub->first->id, firstBolt);
    EXPECT_EQ(sub->first->next->id, secondBolt);
    // The source's placement of the group is the new one: its world matrix moves x by 10.
    EXPECT_DOUBLE_EQ(sub->reference[12], 10.0);
    EXPECT_DOUBLE_EQ(sub->full[12], 10.0);
    // Both old bolt meshes went; the plate's and the three new ones stay.
    EXPECT_EQ(e.scene()->geometry.size(), geometry + 4);
    EXPECT_EQ(root_groups(e.scene()), 1);
}

TEST(GroupUpdate, TheUserMaterialsOfAPartStayAndNewSlotsAreAdded)
{
    Scene_test_engine e;
    tvkGroup* kept = read_model(e, {{"Bolt", 1}}, 0.0);
    tvkObject* bolt = kept->find_child(tvkITEM_GROUP, "Sub")->group->first->object;
    bolt->materials = {{7, tvkSLOT_VISIBLE}};
    tvkGroup* fresh = read_model(e, {{"Bolt", 2}}, 0.0);
    fresh->find_child(tvkITEM_GROUP, "Sub")->group->first->object->materials = {{1, tvkSLOT_VISIBLE},
                                                                                {2, tvkSLOT_VISIBLE}};
    tvk_group_update_in_place(e.scene(), kept, fresh);
    ASSERT_EQ(bolt->materials.size(), 2u);
    EXPECT_EQ(bolt->materials[0].material_id, 7);
    EXPECT_EQ(bolt->materials[1].material_id, 2);
}

TEST(GroupUpdate, AnUpdateReadMergesIntoTheLastImportAndAFirstOneImports)
{
    Scene_test_engine e;
    tvkRender* render = tvk_get_render(e.engine);
    render->set_flags(tvkBUILD_UPDATE_GEOMETRY, -1);
    tvkGroup* first = nullptr;
    for (const float size : {1.0f, 2.0f, 3.0f}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(render->read_from("link.bip", [&](tvkScene_api* b) {
            add_model(*b, {{"Box", size}}, 0.0);
            return true;
        }));
        tvkGroup* last = tvk_scene_hierarchy_last_import(e.scene());
        ASSERT_NE(last, nullptr);
        if (!first)
            first = last;
        EXPECT_EQ(last, first);
        EXPECT_EQ(root_groups(e.scene()), 1);
        const std::vector<std::pair<std::string, float>> expected = {{"Box", size}};
        EXPECT_EQ(parts_of(last), expected);
    }
    // A failed update read leaves the last import as it was.
    EXPECT_FALSE(render->read_from("link.bip", [](tvkScene_api* b) {
        add_model(*b, {{"Box", 9.0f}}, 0.0);
        return false;
    }));
    EXPECT_EQ(tvk_scene_hierarchy_last_import(e.scene()), first);
    EXPECT_EQ(root_groups(e.scene()), 1);
    const std::vector<std::pair<std::string, float>> expected = {{"Box", 3.0f}};
    EXPECT_EQ(parts_of(first), expected);
}
