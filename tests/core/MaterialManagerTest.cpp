// The material manager over a loaded scene (tests/data/mat.bip): shader-tree shapes written
// to the engine, reading them back into slots and labels, undo of material changes, the
// base-shader change, procedural maps and synchronisation, and a round trip of every slot
// for every material definition that has it.
#include "SceneModelTestSupport.h"
#include "VContext.h"
#include "VNode.h"
#include "VUndo.h"
#include "tvkMaterial_manager.h"
#include "tvkScene_manager.h"

#include "VMaterialTemplate.h"
#include "VPatternProgress.h"

#include "render_api/tvkRT_api_base.h"
#include "render_api/tvkRT_drained_api.h"
#include "base/tvk_ray.h"
#include "tvkRT_init_parm.h"
#include "tvkRT_pick.h"
#include "render_api/tvkShader_edit.h"
#include "tvkRT_settings.h"
#include "scene/tvk_animation.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"
#include "base/tvk_shader_definition.h"
#include "shading/tvk_info_shader.h"

#include <QImage>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace
{

// These ids are fixed by the scene file. MaterialNamesTest also relies on "Part 1" to "Part 4"
// wearing materials 1 to 4 in this order, so renumbering the scene breaks its look-ups as well as
// top().
constexpr int kRedPlastic = 1; // tvk_plastic, diffuse 0.8 0.1 0.1, roughness 0.3
constexpr int kLacquer = 2;    // tvk_advanced
constexpr int kSticker = 3;    // tvk_plastic, no maps
// The negative scale_u matters: it must come back from the manager as scale_u 2 with flip_u set,
// and go out again as -2.
constexpr int kPrinted = 4;    // tvk_plastic with a "texture_rgb" colour map, scale_u -2

// Each test gets a fresh engine with the scene loaded, an undo stack and a manager, all reachable
// through the shared context. The tests then compare two views of one material: the manager's
// slots, which they edit, and the shader tree in the engine, which the static helpers read by
// parameter name. Nothing set in a slot shows in the tree until rebuild_composite or a commit has
// run.
class MaterialManagerTest : public testing::Test
{
  protected:
    // The manager comes last because create() receives only the context, so the api and the undo
    // must be registered there first. A failed ASSERT here skips the test body, but TearDown still
    // runs, which is why TearDown does not touch the manager pointer.
    void SetUp() override
    {
        tvkRT_init_parm parm;
        parm.fallback_home = ".";
        ASSERT_EQ(api.init(&parm), 0);
        ASSERT_EQ(api.load_scene(sceneFile()), 0);
        context->setRealtimeApi(&api);
        context->setUndo(&undo);
        materials = tvkMaterial_manager::create(context);
    }
    // The context is a singleton that outlives the fixture, while api and undo are members. Their
    // pointers must leave the context here, or the next test would start with dangling ones. The
    // undo steps go first, while the engine is still up, and pending commands finish before
    // exit().
    void TearDown() override
    {
        undo.clear();
        context->setMaterialManager(nullptr);
        context->setRealtimeApi(nullptr);
        context->setUndo(nullptr);
        api.wait_for_commands();
        api.exit();
    }

    // Derived fixtures load another scene by overriding this. It works because the call is made
    // from SetUp; from a constructor the override would not be reached yet.
    virtual const char* sceneFile() const { return VISTREL_TEST_DATA "/mat.bip"; }

    // One undoable change of the open material: record, change, write back.
    template <typename Change> void commit(Change change)
    {
        // The group makes the whole change one step, so a single undo() takes it back. The record
        // has to be taken before the change, since it must hold the old state.
        undo.beginGroup();
        materials->push_material_undo();
        // A failed ASSERT inside the passed lambda returns from the lambda only. The write-back
        // and endGroup still follow, so the group is not left open.
        change();
        materials->rebuild_composite();
        undo.endGroup();
    }

    // Looks the root shader up again on each call. Tests must not keep an old result across a
    // commit, because the root changes with the slots: a plain base, a bump wrapper or a
    // composite. The id has to exist in the scene, as the material is not checked for null.
    tvkShader* top(int id) { return tvk_material_get(api.scene(), id)->shader(); }

    // A null shader gives "(none)", so a missing map fails a comparison with a readable message
    // and does not crash the test.
    static std::string type(const tvkShader* shader) { return shader ? shader->type_name() : "(none)"; }
    // Gives the raw storage of a parameter, or null when the shader is null or has no parameter of
    // that name. The typed readers below dereference the result at once, so they need a shader
    // that really has the parameter.
    static const void* value(const tvkShader* shader, const char* name)
    {
        const int index = shader ? shader->parameter_index(name) : -1;
        return index >= 0 ? shader->value(index) : nullptr;
    }
    // Also used for on/off switches such as "use_diffuse_map_alpha", which are compared here as
    // 32-bit integers 0 and 1.
    static int intValue(const tvkShader* shader, const char* name)
    {
        return *static_cast<const int32_t*>(value(shader, name));
    }
    static float floatValue(const tvkShader* shader, const char* name)
    {
        return *static_cast<const float*>(value(shader, name));
    }
    static std::vector<float> color(const tvkShader* shader, const char* name)
    {
        const auto* rgb = static_cast<const float*>(value(shader, name));
        return {rgb[0], rgb[1], rgb[2]};
    }
    // The parameter's storage holds a char pointer, hence the double indirection. An unset string,
    // stored as null, reads as "".
    static std::string text(const tvkShader* shader, const char* name)
    {
        const char* t = *static_cast<const char* const*>(value(shader, name));
        return t ? t : "";
    }
    // Follows the shader linked to a parameter, as a colour map hangs on "diffuse". Null means
    // that the parameter has no map. Compare shaderValue, where the shader is the parameter's own
    // value.
    static tvkShader* sub(const tvkShader* shader, const char* name)
    {
        return shader->sub_shader(shader->parameter_index(name));
    }
    // For parameters whose value is itself a shader, such as "shader" and "bumpmap" of
    // tvk_bumpmap. Using sub() for these would ask for a linked map instead.
    static tvkShader* shaderValue(const tvkShader* shader, const char* name)
    {
        return *static_cast<tvkShader* const*>(value(shader, name));
    }
    // Copies the pointers out of a composite's "shaders" array, keeping the order: overlays from
    // the top down, and the base or its bump wrapper as the last entry. The shaders still belong
    // to the engine.
    static std::vector<tvkShader*> list(const tvkShader* composite)
    {
        const auto* array = static_cast<const tvkArray*>(value(composite, "shaders"));
        const auto* data = static_cast<tvkShader* const*>(array->data);
        return std::vector<tvkShader*>(data, data + array->count);
    }
    static std::vector<std::string> types(const std::vector<tvkShader*>& shaders)
    {
        std::vector<std::string> out;
        for (const tvkShader* shader : shaders)
            out.push_back(type(shader));
        return out;
    }
    // Despite its name this fills any slot, not just a label: colour, specular, bump and opacity
    // maps use it too. Only the path and the enabled switch are set; the rest keeps the record's
    // defaults, so use_alpha stays off.
    static tvkMaterial_texture imageLabel(const char* path)
    {
        tvkMaterial_texture label;
        label.path = QString::fromUtf8(path);
        label.enabled = true;
        return label;
    }

    // Members are built in this order and destroyed in reverse. The log therefore exists before
    // the api and outlives it, and context is set before undo, whose initialiser uses it.
    MessageLog log;
    tvkRT_drained_api api;
    VContext* context = VContext::instance();
    VUndo undo{context};
    tvkMaterial_manager* materials = nullptr;
};

// ---------------------------------------------------------------- tree shapes and undo

TEST_F(MaterialManagerTest, OneLabelMakesACompositeOverTheBaseAndUndoGivesTheBaseBack)
{
    // The second argument is an object id. With -1 the material is opened without an object, which
    // is enough for everything except fitting and picking.
    materials->edit_material(kSticker, -1);
    tvkShader* base = top(kSticker);
    ASSERT_EQ(type(base), "tvk_plastic");

    commit([&] { materials->labels.push_back(imageLabel("label.png")); });
    tvkShader* composite = top(kSticker);
    ASSERT_EQ(type(composite), "tvk_composite");
    const std::vector<tvkShader*> shaders = list(composite);
    // The label becomes a tvk_advanced overlay in front of the untouched plastic, giving two
    // entries for one label.
    EXPECT_EQ(types(shaders), (std::vector<std::string>{"tvk_advanced", "tvk_plastic"}));
    EXPECT_EQ(shaders.back(), base) << "the base shader itself sits below the label";
    // This flag tells whether the first overlay was written from the opacity slot. With a label
    // only it has to stay 0.
    EXPECT_EQ(intValue(composite, "opacity_map"), 0);
    tvkShader* labelTexture = sub(shaders[0], "diffuse");
    EXPECT_EQ(type(labelTexture), "texture_rgba");
    EXPECT_EQ(text(labelTexture, "texture"), "label.png");
    EXPECT_EQ(undo.topText(), QStringLiteral("Material change"));

    // Undo has to restore both views: the tree goes back to the very same base shader pointer, and
    // the manager's label list is emptied again.
    undo.undo();
    EXPECT_EQ(top(kSticker), base);
    EXPECT_TRUE(materials->labels.empty());

    // Removing the last label by hand does the same.
    commit([&] { materials->labels.push_back(imageLabel("label.png")); });
    commit([&] { materials->labels.clear(); });
    EXPECT_EQ(top(kSticker), base);
}

// With a cutout and two labels the composite gets four entries: opacity first, the labels in list
// order, then the base. A second manager must sort them back into the same slots from the engine's
// tree alone.
TEST_F(MaterialManagerTest, OpacityAndTwoLabelsAreWrittenInOrderAndReadBackIntoTheirSlots)
{
    materials->edit_material(kSticker, -1);
    commit([&] {
        materials->opacity_map = imageLabel("cutout.png");
        materials->labels.push_back(imageLabel("first.png"));
        materials->labels.push_back(imageLabel("second.png"));
    });
    tvkShader* composite = top(kSticker);
    ASSERT_EQ(type(composite), "tvk_composite");
    const std::vector<tvkShader*> shaders = list(composite);
    ASSERT_EQ(types(shaders),
              (std::vector<std::string>{"tvk_advanced", "tvk_advanced", "tvk_advanced", "tvk_plastic"}));
    EXPECT_EQ(intValue(composite, "opacity_map"), 1);
    // The slot was filled without use_alpha, yet its overlay is written with alpha on, while the
    // labels stay at 0. That is also why the reader below reports use_alpha as true.
    EXPECT_EQ(intValue(shaders[0], "use_diffuse_map_alpha"), 1);
    EXPECT_EQ(intValue(shaders[1], "use_diffuse_map_alpha"), 0);
    const char* files[] = {"cutout.png", "first.png", "second.png"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(text(sub(shaders[i], "diffuse"), "texture"), files[i]) << i;

    // A second manager on the same api shares no slots with the first. What it shows can only have
    // been read from the engine, so it proves what was written and not what the first manager
    // remembers.
    tvkMaterial_manager reader(context, &api);
    reader.edit_material(kSticker, -1);
    EXPECT_TRUE(reader.opacity_map.enabled);
    EXPECT_TRUE(reader.opacity_map.use_alpha);
    EXPECT_EQ(reader.opacity_map.path, QStringLiteral("cutout.png"));
    ASSERT_EQ(reader.labels.size(), 2u);
    EXPECT_EQ(reader.labels[0].path, QStringLiteral("first.png"));
    EXPECT_EQ(reader.labels[1].path, QStringLiteral("second.png"));
    EXPECT_STREQ(reader.base_shader_name(), "tvk_plastic");
}

// Writing and reading differ here. The label goes out with the composite's opacity flag at 0, but
// on reading, a first overlay that uses alpha is taken as the opacity slot all the same. So one
// label is written, and the reader finds no labels and an enabled opacity map. Mode 4 goes out as
// 1 and stays 1.
TEST_F(MaterialManagerTest, AFirstLabelUsingAlphaIsTheOpacitySlotAndMode4IsWrittenAs1)
{
    materials->edit_material(kSticker, -1);
    commit([&] {
        tvkMaterial_texture label = imageLabel("alpha.png");
        label.use_alpha = true;
        label.opacity_mode = 4;
        materials->labels.push_back(label);
    });
    const std::vector<tvkShader*> shaders = list(top(kSticker));
    ASSERT_EQ(shaders.size(), 2u);
    EXPECT_EQ(intValue(shaders[0], "opacity_mode"), 1);
    EXPECT_EQ(intValue(top(kSticker), "opacity_map"), 0) << "written as a label, not as the opacity slot";

    tvkMaterial_manager reader(context, &api);
    reader.edit_material(kSticker, -1);
    EXPECT_TRUE(reader.labels.empty());
    EXPECT_TRUE(reader.opacity_map.enabled);
    EXPECT_EQ(reader.opacity_map.path, QStringLiteral("alpha.png"));
    EXPECT_EQ(reader.opacity_map.opacity_mode, 1);
}

// When push_material_undo runs, the label list is already empty. The record therefore cannot rest
// on the slots alone; the undo must still bring "label.png" back into both the tree and the list.
TEST_F(MaterialManagerTest, APushAfterRemovingALabelStillRecordsTheLabel)
{
    materials->edit_material(kSticker, -1);
    commit([&] { materials->labels.push_back(imageLabel("label.png")); });
    undo.beginGroup();
    materials->labels.clear(); // the page removes first, then records
    EXPECT_NE(materials->push_material_undo(), nullptr);
    materials->rebuild_composite();
    undo.endGroup();
    ASSERT_EQ(type(top(kSticker)), "tvk_plastic");

    undo.undo();
    ASSERT_EQ(type(top(kSticker)), "tvk_composite");
    ASSERT_EQ(materials->labels.size(), 1u);
    EXPECT_EQ(materials->labels[0].path, QStringLiteral("label.png"));
}

// With nothing open the manager answers with null or a placeholder name and records nothing.
// Blocking the undo stack puts it in the state it has during an undo, where a new record would
// corrupt the history.
TEST_F(MaterialManagerTest, NothingIsRecordedWithoutAMaterialOrWhileUndoing)
{
    EXPECT_EQ(materials->push_material_undo(), nullptr);
    EXPECT_STREQ(materials->material_name(), "no material");
    EXPECT_EQ(materials->base_shader_name(), nullptr);
    materials->edit_material(kSticker, -1);
    undo.undoStack()->setBlocked(true);
    EXPECT_EQ(materials->push_material_undo(), nullptr);
    undo.undoStack()->setBlocked(false);
    // Counted after both refused pushes, so this covers the case without a material as well as the
    // blocked one.
    EXPECT_EQ(undo.count(), 0);
    EXPECT_STREQ(materials->material_name(), "Sticker Base");
}

// ---------------------------------------------------------------- base shader

TEST_F(MaterialManagerTest, SetShaderCarriesTheColourAndRoughnessOverButNotIntoGlass)
{
    materials->edit_material(kRedPlastic, -1);
    commit([&] { ASSERT_TRUE(materials->set_shader("tvk_paint")); });
    tvkShader* paint = top(kRedPlastic);
    ASSERT_EQ(type(paint), "tvk_paint");
    // The value moves by its role and not by its name: the plastic keeps its colour in "diffuse",
    // the paint in "color".
    EXPECT_EQ(color(paint, "color"), (std::vector<float>{0.8f, 0.1f, 0.1f}));
    EXPECT_FLOAT_EQ(floatValue(paint, "roughness"), 0.3f);
    EXPECT_TRUE(paint->unknown_parameters().empty()) << "only the new type's own parameters are set";

    commit([&] { ASSERT_TRUE(materials->set_shader("tvk_glass_simple")); });
    tvkShader* glass = top(kRedPlastic);
    EXPECT_EQ(color(glass, "color"), (std::vector<float>{0.8f, 0.1f, 0.1f}));
    EXPECT_FLOAT_EQ(floatValue(glass, "roughness"), 0.0f) << "the definition's default, not 0.3";

    // Two commits were made, so two steps lead back from glass through paint to the plastic.
    undo.undo();
    undo.undo();
    EXPECT_EQ(type(top(kRedPlastic)), "tvk_plastic");
    EXPECT_STREQ(materials->base_shader_name(), "tvk_plastic");
}

// set_shader resets the bump slot only when the old base is tvk_weltform_plastic: the map is
// disabled and its path emptied, so the paint stands at the root without a wrapper. The second
// half repeats the change starting from tvk_paint, where the bump must survive.
TEST_F(MaterialManagerTest, LeavingTheWeltformPlasticDropsItsPatternBumpOnly)
{
    materials->edit_material(kSticker, -1);
    commit([&] {
        ASSERT_TRUE(materials->set_shader("tvk_weltform_plastic"));
        materials->bump_map = imageLabel("grain.zmt");
    });
    // With a bump map the root is the wrapper, and the real base hangs in its "shader" parameter.
    ASSERT_EQ(type(top(kSticker)), "tvk_bumpmap");
    commit([&] { ASSERT_TRUE(materials->set_shader("tvk_paint")); });
    EXPECT_FALSE(materials->bump_map.enabled);
    EXPECT_TRUE(materials->bump_map.path.isEmpty());
    EXPECT_EQ(type(top(kSticker)), "tvk_paint");

    // From any other shader the same bump stays.
    commit([&] { materials->bump_map = imageLabel("grain.zmt"); });
    commit([&] { ASSERT_TRUE(materials->set_shader("tvk_metal")); });
    ASSERT_EQ(type(top(kSticker)), "tvk_bumpmap");
    EXPECT_EQ(type(shaderValue(top(kSticker), "shader")), "tvk_metal");
}

// Every edit an API handed out (with the sub-edits it held then) and every edit handed back.
// Returned edits are passed on to the real API only by hand_back, so their trees can still be
// searched: an edit opened and never returned, alone or inside a returned tree, leaked; an
// edit returned twice, or returned and inside another returned tree, is freed twice.
class EditLedger : public tvkRT_api_base
{
  public:
    using tvkRT_api_base::tvkRT_api_base;
    // The manager under test has to be deleted before the ledger, since it returns its edits
    // through it. The real api in turn must outlive the ledger, because this last hand_back still
    // frees through it.
    ~EditLedger() override { hand_back(); }

    // Sub-edits that arrive with the edit are recorded right away. If the manager unlinks one
    // later, it is no longer found in the parent's tree, and without this entry its loss would go
    // unnoticed.
    tvkShader_edit* get_shader_edit(int materialId, tvkShader* shader) override
    {
        tvkShader_edit* edit = tvkRT_api_base::get_shader_edit(materialId, shader);
        collect(edit, opened);
        return edit;
    }
    // Keeps the order of the returns as well; the test of a deleted manager expects the open edit
    // at index 0 and the snapshot at index 1.
    void free_shader_edit(tvkShader_edit* edit) override { returned.push_back(edit); }

    // Opened edits that no returned tree holds.
    std::size_t leaked() const
    {
        // Gathers everything reachable from the returned trees, then counts the opened edits
        // outside that set. If A and its sub-edit B were opened and only A came back, the result
        // is 0 while B still hangs in A, and 1 once B was unlinked and not returned itself.
        std::set<const tvkShader_edit*> freed;
        for (const tvkShader_edit* edit : returned)
            collect(edit, freed);
        return std::count_if(opened.begin(), opened.end(),
                             [&](const tvkShader_edit* edit) { return !freed.count(edit); });
    }
    // Edits that more than one returned tree holds.
    std::size_t freedTwice() const
    {
        // A multiset keeps one entry per visit. If A holds B and both were returned, the walk
        // meets A once and B twice, so B is counted. The loop runs over the distinct edits, so an
        // edit met three times still adds only 1.
        std::multiset<const tvkShader_edit*> freed;
        for (const tvkShader_edit* edit : returned)
            collect(edit, freed);
        std::size_t twice = 0;
        for (const tvkShader_edit* edit : std::set<const tvkShader_edit*>(freed.begin(), freed.end()))
            twice += freed.count(edit) > 1;
        return twice;
    }
    // Does the real frees and empties both lists, so a second call, such as the one from the
    // destructor, has nothing left to do. leaked() and freedTwice() must be asked before it, as
    // they walk the trees that are freed here.
    void hand_back()
    {
        // Each edit once: a double return is reported by freedTwice, not repeated here.
        std::set<tvkShader_edit*> once(returned.begin(), returned.end());
        // The qualified call is essential: the override would only put the edit back on the list
        // and free nothing.
        for (tvkShader_edit* edit : once)
            tvkRT_api_base::free_shader_edit(edit);
        returned.clear();
        opened.clear();
    }

    // The edits stay readable until hand_back; afterwards pointers kept by a test are dangling.
    std::vector<tvkShader_edit*> returned;

  private:
    // Walks an edit with all sub-edits, both the single one and the list of each entry. The
    // container decides the meaning: a set answers whether an edit was met, a multiset how often.
    // There is no check for edits already visited, so the edits must form a tree without cycles.
    template <typename Set> static void collect(const tvkShader_edit* edit, Set& into)
    {
        if (!edit)
            return;
        into.insert(edit);
        for (const tvkShader_edit_parm& entry : edit->entries) {
            collect(entry.sub_edit, into);
            for (const tvkShader_edit* sub : entry.sub_edit_list)
                collect(sub, into);
        }
    }

    // Edits returned through the ledger are not freed before hand_back, so their addresses cannot
    // be given out again while they are listed here, and two edits cannot be mistaken for one.
    std::set<const tvkShader_edit*> opened;
};

// Without any change made, a manager holds exactly two things from the api: the open edit and a
// snapshot of it. The destructor must return both, the open edit first.
TEST_F(MaterialManagerTest, ADeletedManagerHandsTheOpenEditAndItsSnapshotBack)
{
    EditLedger ledger(&api);
    // Allocated with new so that the test decides when it dies: before the checks, and before the
    // ledger. It is given the ledger instead of the context's api, so its edits pass through the
    // ledger.
    auto* manager = new tvkMaterial_manager(context, &ledger);
    manager->edit_material(kRedPlastic, -1);
    tvkShader_edit* open = manager->material();
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(ledger.returned.empty());
    delete manager;
    ASSERT_EQ(ledger.returned.size(), 2u);
    EXPECT_EQ(ledger.returned[0], open);
    EXPECT_NE(ledger.returned[1], nullptr) << "the snapshot";
    EXPECT_NE(ledger.returned[1], open);
    EXPECT_EQ(ledger.leaked(), 0u);
}

// Every edit the manager opens goes back to the API exactly once, whatever the slots did with
// it: replaced, moved to a new base shader, unlinked, or never written.
TEST_F(MaterialManagerTest, EveryEditOpenedIsHandedBackOnce)
{
    using Steps = std::function<void(tvkMaterial_manager&)>;
    // Writes into the open edit only; the engine sees the switch at the next rebuild_composite. On
    // a base without this parameter the loop finds nothing and does nothing.
    const auto setAlpha = [](tvkMaterial_manager& m, int on) {
        for (tvkShader_edit_parm& entry : *m.parameters)
            if (std::strcmp(entry.name, "use_diffuse_map_alpha") == 0)
                std::memcpy(entry.value, &on, sizeof on);
    };
    // The steps run on the opened material and need not leave it written; releasing what is
    // unfinished is part of what is tested.
    struct Case {
        const char* name;
        int material;
        Steps steps;
    };
    // All cases share one loaded scene and record no undo, so what one case writes is the starting
    // point of the next on the same material. For example, the first case already leaves kPrinted
    // with a tvk_metal base. Keep this in mind when adding or reordering cases.
    const Case cases[] = {
        {"a colour map moved to a new base shader", kPrinted,
         [](tvkMaterial_manager& m) {
             ASSERT_TRUE(m.set_shader("tvk_metal"));
             m.rebuild_composite();
         }},
        {"a colour map switched between rgb and rgba", kLacquer,
         [&](tvkMaterial_manager& m) {
             // The image stays the same throughout, but each switch of the alpha needs a texture
             // shader of another type, so the map's edit is replaced twice before the base changes
             // under it.
             m.color_map = imageLabel("wood.png");
             m.rebuild_composite();
             setAlpha(m, 1);
             m.rebuild_composite();
             setAlpha(m, 0);
             m.rebuild_composite();
             ASSERT_TRUE(m.set_shader("tvk_emissive"));
             m.rebuild_composite();
         }},
        {"a base shader replaced twice before it was written", kPrinted,
         [](tvkMaterial_manager& m) {
             ASSERT_TRUE(m.set_shader("tvk_metal"));
             ASSERT_TRUE(m.set_shader("tvk_diffuse"));
             m.rebuild_composite();
             // This last base is never written. Its edits can only go back when the next material
             // is opened.
             ASSERT_TRUE(m.set_shader("tvk_plastic"));
         }},
        {"a procedural map replaced before it was written", kSticker,
         [](tvkMaterial_manager& m) {
             ASSERT_TRUE(m.set_procedural_texture("tvk_marble", tvkMaterial_manager::SpecularSlot));
             ASSERT_TRUE(m.set_procedural_texture("tvk_wood", tvkMaterial_manager::SpecularSlot));
             m.rebuild_composite();
             ASSERT_TRUE(m.set_procedural_texture("tvk_marble", tvkMaterial_manager::SpecularSlot));
             m.rebuild_composite();
         }},
        {"procedural maps never written", kSticker,
         [](tvkMaterial_manager& m) {
             // Three slots hold fresh edits that were never linked into a written tree, so
             // following the base's tree alone would miss them.
             ASSERT_TRUE(m.set_procedural_texture("tvk_marble", tvkMaterial_manager::ColorSlot));
             ASSERT_TRUE(m.set_procedural_texture("tvk_wood", tvkMaterial_manager::BumpSlot));
             ASSERT_TRUE(m.set_procedural_texture("tvk_wood", tvkMaterial_manager::OpacitySlot));
         }},
        {"a map unlinked while disabled, then enabled again", kPrinted,
         [](tvkMaterial_manager& m) {
             m.color_map.enabled = false;
             m.rebuild_composite();
             m.color_map.enabled = true;
             m.rebuild_composite();
             m.color_map.enabled = false;
             m.rebuild_composite();
         }},
        {"a disabled procedural map on a new base", kSticker,
         [](tvkMaterial_manager& m) {
             ASSERT_TRUE(m.set_procedural_texture("tvk_marble", tvkMaterial_manager::ColorSlot));
             m.rebuild_composite();
             m.color_map.enabled = false;
             ASSERT_TRUE(m.set_shader("tvk_metal"));
             m.rebuild_composite();
         }},
        {"bump, labels and opacity come and go", kSticker,
         [](tvkMaterial_manager& m) {
             m.bump_map = imageLabel("bumps.png");
             m.opacity_map = imageLabel("cut.png");
             m.labels = {imageLabel("a.png"), imageLabel("b.png")};
             m.rebuild_composite();
             // Turning the normal map on requires another wrapper and texture type, while in the
             // same write the opacity overlay and one label disappear. Several edits thus lose
             // their place in the tree at once.
             m.bump_map.normal_map = true;
             m.opacity_map.enabled = false;
             m.labels.pop_back();
             m.rebuild_composite();
             ASSERT_TRUE(m.set_procedural_texture("tvk_wood", tvkMaterial_manager::BumpSlot));
             m.rebuild_composite();
             ASSERT_TRUE(m.set_shader("tvk_metal"));
             m.rebuild_composite();
             m.bump_map.enabled = false;
             m.labels.clear();
             m.rebuild_composite();
         }},
        {"maps copied over procedural maps not written", kSticker,
         [](tvkMaterial_manager& m) {
             // The marble edit exists only in the slot when copy_maps_from overwrites that slot,
             // so the copy itself has to let go of it.
             ASSERT_TRUE(m.set_procedural_texture("tvk_marble", tvkMaterial_manager::ColorSlot));
             m.copy_maps_from(kPrinted, true, true);
             m.rebuild_composite();
         }},
    };
    for (const Case& c : cases) {
        // The name is added to every failure in this round, including an ASSERT that fires inside
        // the steps.
        SCOPED_TRACE(c.name);
        EditLedger ledger(&api);
        auto* manager = new tvkMaterial_manager(context, &ledger);
        manager->edit_material(c.material, -1);
        c.steps(*manager);
        // Opening another material lets go of this one; deleting the manager of that one.
        manager->edit_material(kRedPlastic, -1);
        delete manager;
        EXPECT_EQ(ledger.leaked(), 0u);
        EXPECT_EQ(ledger.freedTwice(), 0u);
        // Called here and not left to the destructor, so that the wait below also covers work
        // these frees may cause before the next case opens its material.
        ledger.hand_back();
        api.wait_for_commands();
    }
}

// The two refusals are logged differently: a call with nothing open is a critical message, an
// unknown type only a warning. The second one must also leave the current base in place.
TEST_F(MaterialManagerTest, SetShaderRefusals)
{
    EXPECT_FALSE(materials->set_shader("tvk_metal"));
    EXPECT_EQ(log.criticals.back(), "Cannot be called without being initialized!\n");
    materials->edit_material(kRedPlastic, -1);
    EXPECT_FALSE(materials->set_shader("tvk_nothing"));
    EXPECT_EQ(log.warnings.back(), "Unknown shader \"tvk_nothing\"\n");
    EXPECT_STREQ(materials->base_shader_name(), "tvk_plastic");
}

// The scene manager needs a selection and a timeline in the context. Both are locals of this test,
// so the former pointers are saved first and put back at the end, before the locals are destroyed.
TEST_F(MaterialManagerTest, NodesGiveEveryMaterialTheShaderOnceWithUndo)
{
    VSelection selection(context);
    VTimelineContext timeline(context);
    VSelection* previousSelection = context->selection();
    VTimelineContext* previousTimeline = context->timeline();
    context->setSelection(&selection);
    context->setTimeline(&timeline);
    tvkScene_manager scene(context);
    context->setSceneManager(&scene);
    scene.set_render_api(&api);
    scene.rebuild_tree();
    ASSERT_FALSE(scene.top_nodes().empty());
    VNode* root = scene.top_nodes().front();

    // The set collects the ids already handled while the call walks down the tree. kSticker is
    // worn by two instances, so without it that material would be converted and recorded twice.
    std::set<int> converted;
    undo.beginGroup();
    root->setMaterialShader("tvk_metal", converted);
    undo.endGroup();
    EXPECT_EQ(converted, (std::set<int>{kRedPlastic, kLacquer, kSticker, kPrinted}));
    for (int id : converted)
        EXPECT_EQ(type(top(id)), "tvk_metal") << id;
    const int steps = undo.count();

    // An empty set on a tree that is already all tvk_metal: no id may be added and no undo step
    // pushed, so repeating the command costs the user nothing.
    std::set<int> again;
    root->setMaterialShader("tvk_metal", again);
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(undo.count(), steps);

    // All four conversions were made inside one group, so one undo returns each material to its
    // own former type.
    undo.undo();
    EXPECT_EQ(type(top(kRedPlastic)), "tvk_plastic");
    EXPECT_EQ(type(top(kLacquer)), "tvk_advanced");
    // The selection is emptied before the nodes go, so it cannot keep pointers to them. Only then
    // does the scene manager leave the context.
    selection.clear(false);
    scene.clear_nodes();
    context->setSceneManager(nullptr);
    context->setSelection(previousSelection);
    context->setTimeline(previousTimeline);
}

// ---------------------------------------------------------------- maps

TEST_F(MaterialManagerTest, AMirroredScaleIsReadPositiveWithTheFlipAndWrittenNegative)
{
    materials->edit_material(kPrinted, -1);
    ASSERT_TRUE(materials->color_map.enabled);
    EXPECT_TRUE(materials->color_map.path.endsWith(QLatin1String("print.png")));
    EXPECT_FLOAT_EQ(materials->color_map.scale_u, 2.0f);
    EXPECT_TRUE(materials->color_map.flip_u);
    EXPECT_FLOAT_EQ(materials->color_map.shift_v, 0.25f);

    // Only shift_u is changed. The -2 expected below therefore has to be put together from scale_u
    // 2 and flip_u at write time.
    commit([&] { materials->color_map.shift_u = 0.5f; });
    tvkShader* texture = sub(top(kPrinted), "diffuse");
    EXPECT_FLOAT_EQ(floatValue(texture, "scale_u"), -2.0f);
    EXPECT_FLOAT_EQ(floatValue(texture, "shift_u"), 0.5f);
}

// The image path never changes in this test; only the type of the texture shader does. For
// tvk_advanced the switch decides, 0 giving "texture_rgb" and 1 "texture_rgba", and for other
// bases the type of the base.
TEST_F(MaterialManagerTest, UseDiffuseMapAlphaChoosesTheColourMapTextureType)
{
    materials->edit_material(kLacquer, -1);
    commit([&] { materials->color_map = imageLabel("wood.png"); });
    EXPECT_EQ(type(sub(top(kLacquer), "diffuse")), "texture_rgb");

    const auto setAlpha = [&](int on) {
        for (tvkShader_edit_parm& entry : *materials->parameters)
            if (std::strcmp(entry.name, "use_diffuse_map_alpha") == 0)
                std::memcpy(entry.value, &on, sizeof on);
    };
    commit([&] { setAlpha(1); });
    EXPECT_EQ(type(sub(top(kLacquer), "diffuse")), "texture_rgba");
    EXPECT_EQ(text(sub(top(kLacquer), "diffuse"), "texture"), "wood.png");
    commit([&] { setAlpha(0); });
    EXPECT_EQ(type(sub(top(kLacquer), "diffuse")), "texture_rgb");

    // The emissive shader has no such switch: its colour map keeps the alpha.
    commit([&] { ASSERT_TRUE(materials->set_shader("tvk_emissive")); });
    EXPECT_EQ(type(sub(top(kLacquer), "color")), "texture_rgba");
    // Any other base gets "texture_rgb".
    commit([&] { ASSERT_TRUE(materials->set_shader("tvk_metal")); });
    EXPECT_EQ(type(sub(top(kLacquer), "color")), "texture_rgb");
}

// Pointer comparisons carry this test. The wrapper must be a new shader after the switch, since
// the texture type inside it differs, while the base must stay the same object through wrapping,
// switching, labelling and unwrapping.
TEST_F(MaterialManagerTest, TheNormalMapSwitchBuildsANewWrapperAndDisablingTheBumpRemovesIt)
{
    materials->edit_material(kSticker, -1);
    tvkShader* base = top(kSticker);
    commit([&] { materials->bump_map = imageLabel("bumps.png"); });
    tvkShader* wrapper = top(kSticker);
    ASSERT_EQ(type(wrapper), "tvk_bumpmap");
    EXPECT_EQ(shaderValue(wrapper, "shader"), base);
    EXPECT_EQ(type(shaderValue(wrapper, "bumpmap")), "texture_bumpmap_normal");
    EXPECT_EQ(text(shaderValue(wrapper, "bumpmap"), "texture"), "bumps.png");

    commit([&] { materials->bump_map.normal_map = true; });
    tvkShader* normals = top(kSticker);
    ASSERT_EQ(type(normals), "tvk_bumpmap");
    EXPECT_NE(normals, wrapper);
    EXPECT_EQ(type(shaderValue(normals, "bumpmap")), "texture_normalmap_normal");
    EXPECT_EQ(shaderValue(normals, "shader"), base);

    // Under a label the wrapper is the composite's last entry.
    commit([&] { materials->labels.push_back(imageLabel("label.png")); });
    EXPECT_EQ(list(top(kSticker)).back(), normals);

    commit([&] {
        materials->bump_map.enabled = false;
        materials->labels.clear();
    });
    EXPECT_EQ(top(kSticker), base);
}

// Clearing the hint on every entry contradicts has_color, which was set when the material was
// opened. The colour map then finds no parameter to go to, a warning is logged, and the write ends
// with neither map linked.
TEST_F(MaterialManagerTest, AMissingColourParameterStopsTheSpecularMapToo)
{
    materials->edit_material(kSticker, -1);
    commit([&] {
        for (tvkShader_edit_parm& entry : *materials->parameters)
            entry.flags &= ~tvkShader_edit_parm::ColorHint; // the edit still says it has one
        materials->color_map = imageLabel("colour.png");
        materials->specular_map = imageLabel("shine.png");
    });
    EXPECT_EQ(log.warnings.back(), "Cannot assign texture (-1) to shader \"tvk_plastic\"\n");
    EXPECT_EQ(sub(top(kSticker), "diffuse"), nullptr);
    EXPECT_EQ(sub(top(kSticker), "specular"), nullptr);
}

// For a procedural map the slot's path holds the shader type and not a file, which is why the use
// count is asked with "tvk_marble" and the reader finds "tvk_wood" as path.
TEST_F(MaterialManagerTest, ProceduralMapsReplaceTheirShaderAndAreCounted)
{
    materials->edit_material(kSticker, -1);
    EXPECT_FALSE(materials->set_procedural_texture("tvk_nothing", tvkMaterial_manager::ColorSlot));
    EXPECT_EQ(log.warnings.back(), "Unknown shader \"tvk_nothing\"\n");

    commit([&] {
        ASSERT_TRUE(materials->set_procedural_texture("tvk_marble", tvkMaterial_manager::ColorSlot));
    });
    tvkShader* marble = sub(top(kSticker), "diffuse");
    EXPECT_EQ(type(marble), "tvk_marble");
    EXPECT_EQ(materials->texture_use_count(QStringLiteral("tvk_marble")), 1);

    commit(
        [&] { ASSERT_TRUE(materials->set_procedural_texture("tvk_wood", tvkMaterial_manager::ColorSlot)); });
    EXPECT_EQ(type(sub(top(kSticker), "diffuse")), "tvk_wood");
    // The replaced marble must no longer be counted: the colour slot now holds only the wood.
    EXPECT_EQ(materials->texture_use_count(QStringLiteral("tvk_marble")), 0);

    tvkMaterial_manager reader(context, &api);
    reader.edit_material(kSticker, -1);
    EXPECT_TRUE(reader.color_map.procedural);
    EXPECT_TRUE(reader.color_map.enabled);
    EXPECT_EQ(reader.color_map.path, QStringLiteral("tvk_wood"));

    // A base without a specular parameter takes no specular map.
    commit([&] { ASSERT_TRUE(materials->set_shader("tvk_diffuse")); });
    EXPECT_FALSE(materials->set_procedural_texture("tvk_wood", tvkMaterial_manager::SpecularSlot));
}

// Three enabled maps are set up: marble on colour, wood on specular, an image on bump. Switching
// sync off on the marble is passed on to image maps and to procedural maps of the same type, so
// the bump follows and the wood keeps its own setting.
TEST_F(MaterialManagerTest, SyncFollowsImageMapsAndProceduralMapsOfTheSameType)
{
    materials->edit_material(kSticker, -1);
    ASSERT_TRUE(materials->set_procedural_texture("tvk_marble", tvkMaterial_manager::ColorSlot));
    ASSERT_TRUE(materials->set_procedural_texture("tvk_wood", tvkMaterial_manager::SpecularSlot));
    materials->bump_map = imageLabel("bumps.png");
    materials->rebuild_composite();

    materials->set_texture_sync(&materials->color_map, false);
    EXPECT_FALSE(materials->texture_sync(&materials->color_map)) << "read from the shader's own parameter";
    EXPECT_FALSE(materials->bump_map.sync) << "image maps follow";
    EXPECT_TRUE(materials->texture_sync(&materials->specular_map)) << "another procedural type does not";
    // A null map asks for the first enabled slot. Here that is the colour map, whose sync has just
    // been switched off.
    EXPECT_FALSE(materials->texture_sync(nullptr)) << "the first enabled slot is the colour map";

    // Placement comes from the first synchronised image map.
    materials->set_texture_sync(&materials->bump_map, true);
    materials->bump_map.scale_u = 3.0f;
    materials->bump_map.angle = 45.0f;
    tvkMaterial_texture& opacity = materials->opacity_map;
    opacity = imageLabel("cut.png");
    // The opacity map starts with default placement and takes the bump's scale 3 and angle 45, the
    // bump being the synchronised image map. The marble cannot be the source, as it is procedural
    // and its sync is off.
    materials->sync_texture_placement(&opacity);
    EXPECT_FLOAT_EQ(opacity.scale_u, 3.0f);
    EXPECT_FLOAT_EQ(opacity.angle, 45.0f);
}

// One function serves two kinds of maps. Between procedural maps it copies the shader's parameters
// and needs the same type on both sides; between image maps it copies the placement and leaves the
// target's file alone.
TEST_F(MaterialManagerTest, ProceduralParametersAndImagePlacementAreCopiedBetweenMaps)
{
    materials->edit_material(kSticker, -1);
    ASSERT_TRUE(materials->set_procedural_texture("tvk_marble", tvkMaterial_manager::ColorSlot));
    ASSERT_TRUE(materials->set_procedural_texture("tvk_marble", tvkMaterial_manager::SpecularSlot));
    // The entry points into the slot's live edit, so the memcpy below changes the map directly.
    // After set_procedural_texture the slot has another edit, and such a pointer must be fetched
    // again.
    tvkShader_edit_parm* color1 = materials->color_map.edit->entry("color1");
    const float blue[3] = {0.1f, 0.2f, 0.9f};
    std::memcpy(color1->value, blue, sizeof blue);
    EXPECT_TRUE(
        tvkMaterial_manager::copy_procedural_map_parameters(&materials->color_map, &materials->specular_map));
    EXPECT_EQ(std::memcmp(materials->specular_map.edit->entry("color1")->value, blue, sizeof blue), 0);

    // Marble to wood is refused, since the parameters of two types need not correspond.
    ASSERT_TRUE(materials->set_procedural_texture("tvk_wood", tvkMaterial_manager::SpecularSlot));
    EXPECT_FALSE(
        tvkMaterial_manager::copy_procedural_map_parameters(&materials->color_map, &materials->specular_map));

    tvkMaterial_texture source = imageLabel("a.png");
    source.scale_u = 4.0f;
    source.flip_v = true;
    source.placement.m[3][0] = 7.0;
    tvkMaterial_texture target = imageLabel("b.png");
    EXPECT_TRUE(tvkMaterial_manager::copy_procedural_map_parameters(&source, &target));
    EXPECT_FLOAT_EQ(target.scale_u, 4.0f);
    EXPECT_TRUE(target.flip_v);
    EXPECT_EQ(target.placement.m[3][0], 7.0);
    EXPECT_EQ(target.path, QStringLiteral("b.png"));
}

// The copy must carry the file and the mirrored scale, -2 again, but in a shader of its own. A
// shared shader would make later edits of one material show on the other.
TEST_F(MaterialManagerTest, MapsCopiedFromAnotherMaterialGetTextureShadersOfTheirOwn)
{
    materials->edit_material(kSticker, -1);
    commit([&] { materials->copy_maps_from(kPrinted, true, false); });
    tvkShader* mine = sub(top(kSticker), "diffuse");
    tvkShader* theirs = sub(top(kPrinted), "diffuse");
    ASSERT_EQ(type(mine), "texture_rgb");
    EXPECT_NE(mine, theirs);
    EXPECT_TRUE(text(mine, "texture").find("print.png") != std::string::npos);
    EXPECT_FLOAT_EQ(floatValue(mine, "scale_u"), -2.0f);
}

// ---------------------------------------------------------------- parameters and metadata

TEST_F(MaterialManagerTest, MetadataEntriesMatchTheirWholeKey)
{
    materials->edit_material(kSticker, -1);
    struct Case {
        const char* before;
        const char* key;
        const char* value;
        const char* after;
    };
    // Entries are "key=value" joined by ";;;". An empty value removes the entry. A new value
    // removes every entry of that key and appends one at the end, so "a=1;;;b=2;;;a=3" with a set
    // to x gives "b=2;;;a=x". Keys are compared whole: "a" must not touch "ab".
    const Case cases[] = {
        {"ab=1;;;a=2", "a", "", "ab=1"},
        {"paint=red;;;finish=gloss", "paint", "", "finish=gloss"},
        {"paint=red", "paint", "", ""},
        {"ab=1", "a", "3", "ab=1;;;a=3"},
        {"", "a", "", ""},
        {"a=1;;;b=2;;;a=3", "a", "x", "b=2;;;a=x"},
    };
    // The cases put their text straight into the open edit, so each starts from a known state and
    // nothing reaches the engine before the commit at the end.
    tvkShader_edit* base = materials->material();
    for (const Case& c : cases) {
        base->attributes = c.before;
        materials->set_metadata(c.key, QString::fromUtf8(c.value));
        EXPECT_EQ(base->attributes, c.after) << c.before << " / " << c.key;
    }
    // Entries that would not read back as written are refused and change nothing.
    const Case refused[] = {
        {"a=1", "b", "x;;;c=2", "a=1"}, {"a=1", "b", "x=y", "a=1"}, {"a=1", "b", "red;", "a=1"},
        {"a=1", "b", ";red", "a=1"},    {"a=1", "b=c", "x", "a=1"}, {"a=1", "b;", "x", "a=1"},
    };
    for (const Case& c : refused) {
        base->attributes = c.before;
        EXPECT_FALSE(materials->set_metadata(c.key, QString::fromUtf8(c.value))) << c.key << " / " << c.value;
        EXPECT_EQ(base->attributes, c.after) << c.key << " / " << c.value;
    }
    base->attributes = "a=1";
    EXPECT_TRUE(materials->set_metadata("b", QStringLiteral("x;y")));
    EXPECT_EQ(materials->metadata("b"), QStringLiteral("x;y"));

    base->attributes = "ab=1;;;a=2";
    EXPECT_EQ(materials->metadata("a"), QStringLiteral("2"));
    EXPECT_EQ(materials->metadata("ab"), QStringLiteral("1"));
    // "ab" ends in b, but that is no match; a key that is not there reads as an empty string.
    EXPECT_EQ(materials->metadata("b"), QString());

    // The text travels with the shader.
    commit([&] { materials->set_metadata("finish", QStringLiteral("matte")); });
    EXPECT_STREQ(tvk_shader_attributes_get(top(kSticker)), "ab=1;;;a=2;;;finish=matte");
}

TEST_F(MaterialManagerTest, SetColorWritesTheParameterAndRemembersTheColourName)
{
    // With no material open the setter refuses with a critical message, and the list of colour
    // parameters is empty instead of an error.
    EXPECT_FALSE(materials->set_color("diffuse", 1, 0, 0, QString()));
    EXPECT_EQ(log.criticals.back(), "No material assigned!\n");
    EXPECT_TRUE(materials->color_parameters().empty());

    materials->edit_material(kSticker, -1);
    // The order is checked too, not only the members, because the names are collected as the list
    // delivers them.
    std::vector<std::string> names;
    for (const tvkShader_edit_parm* parameter : materials->color_parameters())
        names.push_back(parameter->name);
    EXPECT_EQ(names, (std::vector<std::string>{"diffuse", "specular", "diffuse_transmission",
                                               "specular_transmission"}));

    EXPECT_FALSE(materials->set_color("shade", 1, 0, 0, QString()));
    commit([&] {
        EXPECT_TRUE(materials->set_color("diffuse", 0.25f, 0.5f, 0.75f, QStringLiteral("Sky Blue")));
    });
    EXPECT_EQ(color(top(kSticker), "diffuse"), (std::vector<float>{0.25f, 0.5f, 0.75f}));
    // The colour's name is kept as metadata with the parameter's name as key, so it sits beside
    // the numbers without changing the shader's parameters.
    EXPECT_EQ(materials->metadata("diffuse"), QStringLiteral("Sky Blue"));
}

// Edits through the setters reach the engine with the commit; an entry of another type or of
// no material under edit is refused and left as it was.
TEST_F(MaterialManagerTest, ParameterSettersWriteTheirTypeOnlyAndTheCommitTakesThemToTheEngine)
{
    materials->edit_material(kRedPlastic, -1);
    tvkShader_edit_parm* diffuse = materials->material()->entry("diffuse");
    tvkShader_edit_parm* roughness = materials->material()->entry("roughness");
    ASSERT_NE(diffuse, nullptr);
    ASSERT_NE(roughness, nullptr);
    // Each setter checks the entry's type before it writes. A float written into a colour, or an
    // int into a float, would leave a value of the wrong form in the edit.
    EXPECT_FALSE(materials->set_parameter_float(diffuse, 0.5f));
    EXPECT_FALSE(materials->set_parameter_color(roughness, 1, 1, 1));
    EXPECT_FALSE(materials->set_parameter_int(roughness, 2));
    // The copy has the same name and type, but it is not one of the open edit's entries. The
    // setter must tell them apart by address, or it would write to storage outside the material.
    tvkShader_edit_parm stranger = *diffuse;
    EXPECT_FALSE(materials->set_parameter_color(&stranger, 0, 1, 0));

    EXPECT_TRUE(materials->set_parameter_color(diffuse, 0.2f, 0.4f, 0.6f));
    EXPECT_TRUE(materials->set_parameter_float(roughness, 0.75f));
    EXPECT_EQ(color(top(kRedPlastic), "diffuse"), (std::vector<float>{0.8f, 0.1f, 0.1f}))
        << "not committed yet";
    materials->commit_edit(1);
    EXPECT_EQ(color(top(kRedPlastic), "diffuse"), (std::vector<float>{0.2f, 0.4f, 0.6f}));
    EXPECT_FLOAT_EQ(floatValue(top(kRedPlastic), "roughness"), 0.75f);
}

// A run of commits from one source is one undo step; another source, or the same source on
// another material, opens a new one.
TEST_F(MaterialManagerTest, CommitsFromOneSourceAreOneStepUntilAnotherMaterialIsEdited)
{
    // The steps add up like this: three commits from source 4 give 1, one from source 5 gives 2,
    // and source 5 again, now on the sticker, gives 3. The argument of commit_edit only names the
    // source; it is not a count.
    auto steps = [&] { return undo.count(); };
    materials->edit_material(kRedPlastic, -1);
    tvkShader_edit_parm* roughness = materials->material()->entry("roughness");
    for (float value : {0.4f, 0.5f, 0.6f}) {
        materials->set_parameter_float(roughness, value);
        materials->commit_edit(4);
    }
    EXPECT_EQ(steps(), 1);
    materials->commit_edit(5);
    EXPECT_EQ(steps(), 2);

    // Read from the engine before the edit, so the expected value after undo comes from the scene
    // and is not fixed in the test.
    const float stickerRoughness = floatValue(top(kSticker), "roughness");
    materials->edit_material(kSticker, -1);
    materials->set_parameter_float(materials->material()->entry("roughness"), stickerRoughness + 0.5f);
    materials->commit_edit(5);
    EXPECT_EQ(steps(), 3) << "the same source on another material is a step of its own";

    undo.undo();
    EXPECT_FLOAT_EQ(floatValue(top(kSticker), "roughness"), stickerRoughness);
    // Two steps are left on the red plastic: the one from source 5 and the merged one from source
    // 4. After both, the roughness is the scene's 0.3, not one of the values in between.
    undo.undo();
    undo.undo();
    EXPECT_FLOAT_EQ(floatValue(top(kRedPlastic), "roughness"), 0.3f);
}

TEST_F(MaterialManagerTest, ParametersAreWrittenAsXmlByType)
{
    QString xml;
    // With no material open the writer must produce nothing at all, not even an empty element.
    QXmlStreamWriter none(&xml);
    materials->write_parameters_xml(none);
    EXPECT_TRUE(xml.isEmpty());

    materials->edit_material(kRedPlastic, -1);
    QXmlStreamWriter writer(&xml);
    materials->write_parameters_xml(writer);
    QXmlStreamReader reader(xml);
    std::map<QString, QXmlStreamAttributes> seen;
    QStringList order;
    // atEnd() is also true after a parse error. Malformed output therefore ends the loop early and
    // shows up below as missing parameters.
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            reader.name() == QLatin1String("parameter")) {
            const QString name = reader.attributes().value(QLatin1String("name")).toString();
            seen[name] = reader.attributes();
            order << name;
        }
    ASSERT_FALSE(order.isEmpty());
    EXPECT_EQ(order.first(), QStringLiteral("diffuse"));
    // A parameter that was not written gives an empty attribute set and so an empty string, which
    // fails the comparison without a crash.
    const auto attribute = [&](const char* parameter, const char* name) {
        return seen[QString::fromUtf8(parameter)].value(QLatin1String(name)).toString();
    };
    EXPECT_EQ(attribute("diffuse", "type"), QStringLiteral("tvkCOLOR"));
    // Numbers are expected in their short decimal form, "0.8", not with the extra digits of the
    // nearest float.
    EXPECT_EQ(attribute("diffuse", "red"), QStringLiteral("0.8"));
    EXPECT_EQ(attribute("diffuse", "green"), QStringLiteral("0.1"));
    EXPECT_EQ(attribute("roughness", "type"), QStringLiteral("tvkFLOAT"));
    EXPECT_EQ(attribute("roughness", "value"), QStringLiteral("0.3"));
    EXPECT_EQ(attribute("glossy_samples", "type"), QStringLiteral("tvkINT"));
    EXPECT_EQ(attribute("glossy_samples", "value"), QStringLiteral("8"));
    EXPECT_EQ(attribute("glossy", "type"), QStringLiteral("tvkBOOLEAN"));
    EXPECT_EQ(attribute("glossy", "value"), QStringLiteral("true"));
}

// remember_material is called with the material about to be opened and stores the one still open.
// Red is stored on the way to Lacquer; on the way to Sticker the memory is no longer empty, so it
// stays as it is. The restore thus skips Lacquer and returns to red, and empties the memory.
TEST_F(MaterialManagerTest, PreviousMaterialMemoryKeepsTheFirstMaterialOfADrag)
{
    materials->restore_previous_material(); // empty: nothing happens
    EXPECT_EQ(materials->material(), nullptr);
    materials->edit_material(kRedPlastic, 5001);
    materials->remember_material(kLacquer);
    materials->edit_material(kLacquer, 5002);
    materials->remember_material(kSticker);
    materials->edit_material(kSticker, 5003);
    ASSERT_EQ(materials->history.size(), 1u);
    materials->restore_previous_material();
    EXPECT_EQ(materials->material_id(), kRedPlastic);
    EXPECT_TRUE(materials->history.empty());

    materials->remember_material(kRedPlastic); // the same material: nothing to remember
    EXPECT_TRUE(materials->history.empty());
    materials->remember_material(kLacquer);
    materials->clear_material_history();
    EXPECT_TRUE(materials->history.empty());
}

// The scene manager's material look-ups over the node tree of mat.bip.
class MaterialNamesTest : public MaterialManagerTest
{
  protected:
    // The base SetUp must run first: it loads the scene into the api that the scene manager is
    // given here. Only then can rebuild_tree make nodes.
    void SetUp() override
    {
        MaterialManagerTest::SetUp();
        previousSelection = context->selection();
        previousTimeline = context->timeline();
        context->setSelection(&selection);
        context->setTimeline(&timeline);
        context->setSceneManager(&scene);
        scene.set_render_api(&api);
        scene.rebuild_tree();
    }
    // Undoes SetUp from the end. Selection and nodes go while the engine still runs, and the base
    // TearDown, which shuts it down, comes last.
    void TearDown() override
    {
        selection.clear(false);
        scene.clear_nodes();
        context->setSceneManager(nullptr);
        context->setSelection(previousSelection);
        context->setTimeline(previousTimeline);
        MaterialManagerTest::TearDown();
    }
    // Renames in the engine directly, past the manager's check for names in use, so tests can set
    // up any state they want.
    void rename(int id, const char* name)
    {
        tvk_material_rename(api.scene(), tvk_material_get(api.scene(), id), name);
    }
    // Finds the node by name on each call, so a test gets the current node even after an undo or
    // an assignment.
    VNode* part(int id)
    {
        const QByteArray name = "Part " + QByteArray::number(id);
        return scene.top_nodes().front()->findByName(name);
    }

    // These are members so that they live through the whole test; the context only holds pointers
    // to them between SetUp and TearDown.
    VSelection selection{context};
    VTimelineContext timeline{context};
    tvkScene_manager scene{context};
    VSelection* previousSelection = nullptr;
    VTimelineContext* previousTimeline = nullptr;
};

// A material may keep its own name without being forced, although that name is in use by itself.
// Forcing really creates a duplicate, so the last check goes by id, not by name.
TEST_F(MaterialNamesTest, RenamingRefusesANameInUseUnlessForced)
{
    EXPECT_FALSE(materials->rename_material("Anything", false)) << "nothing is open";
    materials->edit_material(kSticker, -1);
    EXPECT_TRUE(materials->rename_material("Sticker Base", false));
    EXPECT_FALSE(materials->rename_material("Lacquer", false));
    EXPECT_STREQ(materials->material_name(), "Sticker Base");
    EXPECT_TRUE(materials->rename_material("Decal", false));
    EXPECT_STREQ(materials->material_name(), "Decal");
    EXPECT_TRUE(materials->rename_material("Lacquer", true));
    EXPECT_STREQ(tvk_material_get(api.scene(), kSticker)->name.c_str(), "Lacquer");
}

// Counting starts at 1 and takes the first free number. "Paint #" with 1 and 3 is taken, so both
// "Paint #3" and "Paint #" lead to "Paint #2": the text up to the hash is kept and the old number
// dropped. The result is 0 if the name was free, otherwise the number used.
TEST_F(MaterialNamesTest, UniqueNamesNumberTheNameOrItsTextAfterTheHash)
{
    rename(kRedPlastic, "Paint #");
    rename(kLacquer, "Paint #3");
    rename(kSticker, "Paint #1");
    struct Case {
        const char* name;
        const char* expected;
        int number;
    };
    const Case cases[] = {
        {"Fresh", "Fresh", 0},
        {"Printed", "Printed #1", 1},
        {"Paint #3", "Paint #2", 2},
        {"Paint #", "Paint #2", 2},
    };
    for (const Case& c : cases) {
        QByteArray out;
        EXPECT_EQ(scene.unique_material_name(c.name, out), c.number) << c.name;
        EXPECT_EQ(out, QByteArray(c.expected)) << c.name;
    }
}

// The plain name and the numbers 1 to 4095 are all taken, so the search must give up with -1 and a
// warning. The output then still holds the last name tried and must not be used.
TEST_F(MaterialNamesTest, WhenEveryNumberIsTakenNoNameIsFound)
{
    tvk_material_add(api.scene(), tvk_material_create("Crowd"), "Crowd");
    for (int i = 1; i <= 4095; ++i) {
        const QByteArray name = "Crowd #" + QByteArray::number(i);
        tvk_material_add(api.scene(), tvk_material_create(name.constData()), name.constData());
    }
    QByteArray out;
    EXPECT_EQ(scene.unique_material_name("Crowd", out), -1);
    EXPECT_EQ(out, QByteArray("Crowd #4095"));
    EXPECT_EQ(log.warnings.back(), "Cannot create unique material for \"Crowd\"\n");
}

// The result is the index of the first rule that fits, or -1. Letter case is ignored. A material
// rule also accepts a trailing number, so "Red Paint #2" fits "Red Paint", while "Red Paint #2b"
// does not, as "2b" is no number.
TEST_F(MaterialNamesTest, TemplateRulesMatchMaterialNamesWithTheirNumberAndNodeNamesExactly)
{
    rename(kRedPlastic, "red paint");
    rename(kLacquer, "Red Paint #2");
    rename(kSticker, "Red Paint #2b");
    const std::vector<VMaterialTemplateMapping> byMaterial = {
        {QStringLiteral("Red Paint"), QStringLiteral("Gloss"), VMaterialTemplateMapping::MaterialName}};
    const std::map<std::string, std::string> none;
    EXPECT_EQ(tvkScene_manager::match_template_rule(part(1), none, byMaterial), 0);
    EXPECT_EQ(tvkScene_manager::match_template_rule(part(2), none, byMaterial), 0);
    EXPECT_EQ(tvkScene_manager::match_template_rule(part(3), none, byMaterial), -1);
    EXPECT_EQ(tvkScene_manager::match_template_rule(part(4), none, byMaterial), -1);
    EXPECT_EQ(tvkScene_manager::match_template_rule(part(4), {{"Red Paint", "Printed"}}, byMaterial), 0)
        << "through the material mapping: Printed was imported as Red Paint";

    // "Part 4" fits the first two rules and must get index 0, since the earlier rule wins. "Part
    // 1" fits only the wildcard rule, index 1.
    const std::vector<VMaterialTemplateMapping> byNode = {
        {QStringLiteral("part 4"), QStringLiteral("A"), VMaterialTemplateMapping::PartName},
        {QStringLiteral("P?rt*"), QStringLiteral("B"), VMaterialTemplateMapping::PartName},
        {QStringLiteral("Part"), QStringLiteral("C"), VMaterialTemplateMapping::PartName}};
    EXPECT_EQ(tvkScene_manager::match_template_rule(part(4), none, byNode), 0);
    EXPECT_EQ(tvkScene_manager::match_template_rule(part(1), none, byNode), 1);
    const std::vector<VMaterialTemplateMapping> exact = {byNode[2]};
    EXPECT_EQ(tvkScene_manager::match_template_rule(part(1), none, exact), -1) << "no \"*\": the whole name";
}

TEST_F(MaterialNamesTest, AssigningAMaterialToAnObjectWithCopyLinkAndUndo)
{
    // Both an unknown object and an unknown material give null and must leave the scene alone.
    EXPECT_EQ(scene.assign_material(kLacquer, 9999, false, false, true, false), nullptr) << "no such object";
    EXPECT_EQ(scene.assign_material(77, 5001, false, false, true, false), nullptr) << "no such material";

    VNode* node = scene.assign_material(kLacquer, 5001, false, false, true, false);
    ASSERT_EQ(node, part(1));
    EXPECT_EQ(node->materialId, kLacquer);
    EXPECT_EQ(undo.topText(), QStringLiteral("Material assign"));
    undo.undo();
    EXPECT_EQ(part(1)->materialId, kRedPlastic);

    // Part 1 is the only user of kRedPlastic. Giving it a copy of Lacquer therefore takes one
    // material out of use and brings a new one in, and each signal must come exactly once with the
    // right id.
    std::vector<int> deleted, added;
    QObject::connect(materials, &tvkMaterial_manager::materialDeleted,
                     [&](int id) { deleted.push_back(id); });
    QObject::connect(materials, &tvkMaterial_manager::newInprojectMaterial,
                     [&](int id) { added.push_back(id); });
    node = scene.assign_material_copy(kLacquer, 5001, true, true);
    ASSERT_EQ(node, part(1));
    const int copy = node->materialId;
    EXPECT_NE(copy, kLacquer);
    tvkMaterial* material = tvk_material_get(api.scene(), copy);
    ASSERT_NE(material, nullptr);
    EXPECT_TRUE(material->flags & 0x20) << "linked";
    EXPECT_EQ(deleted, std::vector<int>{kRedPlastic});
    EXPECT_EQ(added, std::vector<int>{copy});
    undo.undo();
    EXPECT_EQ(part(1)->materialId, kRedPlastic) << "the copy's whole group is one step";
}

TEST_F(MaterialNamesTest, LookUpsOfTheMaterialsInUse)
{
    std::vector<int> ids;
    scene.used_material_ids(ids);
    // Sorted because only the contents matter here; the order in which the nodes are visited is
    // not part of the test.
    std::sort(ids.begin(), ids.end());
    // kSticker appears twice because "Part 3" and "Cube" both wear it. Callers that need distinct
    // ids have to remove duplicates themselves.
    EXPECT_EQ(ids, (std::vector<int>{kRedPlastic, kLacquer, kSticker, kSticker, kPrinted}))
        << "one per instance";
    std::vector<VNode*> nodes;
    scene.collect_nodes_with_material(nodes, kPrinted);
    EXPECT_EQ(nodes, std::vector<VNode*>{part(4)});
    std::map<QByteArray, QByteArray> names;
    scene.used_material_names(names);
    EXPECT_EQ(names[QByteArray("Lacquer")], QByteArray("Part 2"));
    EXPECT_TRUE(scene.uses_material_named("Printed"));
    // The name must match as a whole; a prefix of "Printed" is not enough.
    EXPECT_FALSE(scene.uses_material_named("Printe"));

    part(3)->hide(false, true);
    ASSERT_TRUE(part(3)->hidden);
    scene.show_all();
    EXPECT_FALSE(part(3)->hidden);
}

TEST_F(MaterialNamesTest, ATemplateMappingTwoMaterialsToOneTargetMakesOneSharedClone)
{
    VMaterialTemplate rules;
    // Two rules of different form lead to the same target, and Parts 1 and 4 must end up with one
    // common clone. Part 2 wears the target itself and stays with it. The third rule names a part
    // that does not exist, so the sticker is left alone.
    rules.mappings = {
        {QStringLiteral("Red Plastic"), QStringLiteral("Lacquer"), VMaterialTemplateMapping::MaterialName},
        {QStringLiteral("Print*"), QStringLiteral("Lacquer"), VMaterialTemplateMapping::MaterialName},
        {QStringLiteral("Nothing Here"), QStringLiteral("Sticker Base"), VMaterialTemplateMapping::PartName}};
    scene.apply_material_template(nullptr, rules, true);
    const int clone = part(1)->materialId;
    EXPECT_NE(clone, kRedPlastic);
    EXPECT_NE(clone, kLacquer);
    EXPECT_EQ(part(4)->materialId, clone);
    EXPECT_STREQ(tvk_material_get(api.scene(), clone)->name.c_str(), "Lacquer #1");
    EXPECT_EQ(part(2)->materialId, kLacquer);
    EXPECT_EQ(part(3)->materialId, kSticker);

    undo.undo();
    EXPECT_EQ(part(1)->materialId, kRedPlastic);
    EXPECT_EQ(part(4)->materialId, kPrinted);

    // A second application makes clones of its own.
    scene.apply_material_template(nullptr, rules, false);
    // The number is 2 because "Lacquer #1" still counts as taken, although the first application
    // was undone.
    EXPECT_STREQ(tvk_material_get(api.scene(), part(1)->materialId)->name.c_str(), "Lacquer #2");
}

// The group itself fits rule 0, its children only the "*" of rule 1. A rule found on a group is to
// hold for everything below it unless a child fits an earlier one, so all four parts get the clone
// of Lacquer and none the sticker.
TEST_F(MaterialNamesTest, AGroupsRuleHoldsForChildrenThatMatchOnlyTheLastRule)
{
    VNode* group = scene.top_nodes().front()->findByName("Parts");
    ASSERT_NE(group, nullptr);
    VMaterialTemplate rules;
    rules.mappings = {
        {QStringLiteral("parts"), QStringLiteral("Lacquer"), VMaterialTemplateMapping::PartName},
        {QStringLiteral("*"), QStringLiteral("Sticker Base"), VMaterialTemplateMapping::PartName}};
    scene.apply_material_template(group, rules, true);
    const int clone = part(1)->materialId;
    EXPECT_STREQ(tvk_material_get(api.scene(), clone)->name.c_str(), "Lacquer #1");
    for (int id : {2, 3, 4})
        EXPECT_EQ(part(id)->materialId, clone) << id;
}

// ---------------------------------------------------------------- placement

TEST_F(MaterialManagerTest, AnImagesSizeGivesTheScaleItsAspectOnlyWhenReset)
{
    // The images are written to a temporary folder that removes itself, so the test needs no image
    // files of its own.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString wide = folder.filePath(QStringLiteral("wide.png"));
    const QString square = folder.filePath(QStringLiteral("square.png"));
    QImage wideImage(2048, 1024, QImage::Format_RGB32);
    QImage squareImage(64, 64, QImage::Format_RGB32);
    wideImage.fill(Qt::white);
    squareImage.fill(Qt::white);
    ASSERT_TRUE(wideImage.save(wide));
    ASSERT_TRUE(squareImage.save(square));

    tvkMaterial_texture map;
    load_texture_map_image(&map, wide, context, true);
    EXPECT_EQ(map.path, wide);
    EXPECT_EQ(map.image_width, 2048);
    EXPECT_EQ(map.image_height, 1024);
    // 2048 by 1024 pixels give scale_u 1 and scale_v 1024 / 2048 = 0.5.
    EXPECT_FLOAT_EQ(map.scale_u, 1.0f);
    EXPECT_FLOAT_EQ(map.scale_v, 0.5f);

    // A value that no image here would produce. If the square image recomputed the scales without
    // being asked, this 3 and the 0.5 would both turn into 1.
    map.scale_u = 3.0f;
    load_texture_map_image(&map, square, context, false);
    EXPECT_EQ(map.image_width, 64);
    EXPECT_FLOAT_EQ(map.scale_u, 3.0f) << "a second image keeps the scales";
    EXPECT_FLOAT_EQ(map.scale_v, 0.5f);

    // An unreadable file is the exception to keeping the scales: size and scales all fall back to
    // 1 even without a reset. The path is still stored, so the slot goes on naming the missing
    // file.
    load_texture_map_image(&map, QStringLiteral("/no/such/image.png"), context, false);
    EXPECT_EQ(map.image_width, 1);
    EXPECT_EQ(map.image_height, 1);
    EXPECT_FLOAT_EQ(map.scale_u, 1.0f);
    EXPECT_FLOAT_EQ(map.scale_v, 1.0f);
    EXPECT_EQ(map.path, QStringLiteral("/no/such/image.png"));
}

TEST_F(MaterialManagerTest, FittingAMapToTheObjectByProjection)
{
    constexpr int kCube = 5005; // box (0,0,0)-(1,1,1): diagonal sqrt 3
    tvkMaterial_texture untouched = imageLabel("grid.png");
    materials->edit_material(kSticker, -1);
    materials->fit_texture_to_object(&untouched); // no object: nothing happens
    EXPECT_FLOAT_EQ(untouched.shift_u, 0.0f);

    // Now an object is given, so fitting has bounds to work with.
    materials->edit_material(kSticker, kCube);
    struct Case {
        int projection;
        float scaleU, scaleV, shiftU, shiftV;
    };
    const float pi = float(std::acos(-1.0));
    // Every case starts with scales 2 and 0.5 and shifts 0.3. The cylinder recomputes scale_v,
    // here to 2 pi, and keeps scale_u; sphere and box keep both scales. The old shift is replaced
    // in all three: by 0 for the sphere, by -0.5 for the others.
    const Case cases[] = {
        {ProjectionCylindrical, 2.0f, 2.0f * pi, -0.5f, -0.5f},
        {ProjectionSpherical, 0.5f, 0.5f, 0.0f, 0.0f},
        {ProjectionBox, 2.0f, 0.5f, -0.5f, -0.5f},
    };
    for (const Case& c : cases) {
        tvkMaterial_texture& map = materials->color_map;
        map = imageLabel("grid.png");
        map.projection = c.projection;
        map.scale_u = 2.0f;
        map.scale_v = 0.5f;
        map.shift_u = map.shift_v = 0.3f;
        // Starts switched off so that the check below shows that fitting turns it on.
        map.two_sided = false;
        materials->fit_texture_to_object(&map);
        EXPECT_NEAR(map.scale_u, c.scaleU, 1e-5) << c.projection;
        EXPECT_NEAR(map.scale_v, c.scaleV, 1e-5) << c.projection;
        EXPECT_FLOAT_EQ(map.shift_u, c.shiftU) << c.projection;
        EXPECT_FLOAT_EQ(map.shift_v, c.shiftV) << c.projection;
        EXPECT_TRUE(map.two_sided) << c.projection;
        // Fitting commits the material.
        EXPECT_NEAR(floatValue(sub(top(kSticker), "diffuse"), "scale_v"), c.scaleV, 1e-5) << c.projection;
    }
}

// ---------------------------------------------------------------- ground plane and animations

TEST_F(MaterialNamesTest, TheGroundPlaneIsASquareOfTheGroundSizeAtHeightZero)
{
    // Only the field named by the RTSET_ constant is meant to be applied; the rest of the zeroed
    // settings must not reach the engine. The wait is needed because the change goes through the
    // command queue, and add_ground_plane has to meet the new size.
    tvkRT_settings settings{};
    settings.ground_size = 0.0f;
    api.set_settings(&settings, RTSET_GROUND_SIZE, 0);
    api.wait_for_commands();
    const std::size_t before = scene.top_nodes().front()->children.size();
    scene.add_ground_plane();
    EXPECT_EQ(scene.top_nodes().front()->children.size(), before) << "size 0 adds nothing";

    settings.ground_size = 500.0f;
    api.set_settings(&settings, RTSET_GROUND_SIZE, 0);
    api.wait_for_commands();
    scene.add_ground_plane();
    VNode* group = scene.top_nodes().front()->findByName("Ground plane");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->type, NodeGroup);
    ASSERT_EQ(group->children.size(), 1u);
    VNode* plane = group->children.front();
    EXPECT_EQ(plane->name, QByteArray("Ground plane"));
    tvkObject* object = tvk_object_from_id(api.scene(), plane->objectId);
    ASSERT_NE(object, nullptr);
    double low[3], high[3];
    ASSERT_TRUE(object->get_bounds(low, high));
    // The ground size is the distance from the centre to the edge: 500 gives a square from -500 to
    // 500, so 1000 wide, flat at y = 0.
    EXPECT_EQ(std::vector<double>(low, low + 3), (std::vector<double>{-500, 0, -500}));
    EXPECT_EQ(std::vector<double>(high, high + 3), (std::vector<double>{500, 0, 500}));
    tvkMaterial* material = tvk_material_get(api.scene(), plane->materialId);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->name, "Ground Material");
    EXPECT_EQ(type(material->shader()), "tvk_ground");
}

// Keeps every call in order, so a test can check the sequence of the reports and not just the last
// one.
struct ProgressLog : VPatternProgress {
    std::vector<int> stages;
    std::vector<float> fractions;
    void setStage(int stage) override { stages.push_back(stage); }
    void setProgress(float fraction) override { fractions.push_back(fraction); }
};

// Covers the pattern tool's two halves: making linked copies, then an undo element, filled by hand
// as the tool would, that removes them and restores the source and the sizes.
TEST_F(MaterialNamesTest, PatternCopiesFollowTheSourceNewestFirstAndUndoRemovesThem)
{
    std::vector<int> ids;
    EXPECT_FALSE(scene.duplicate_node_copies(nullptr, true, 3, ids, nullptr));
    ProgressLog progress;
    ASSERT_TRUE(scene.duplicate_node_copies(part(1), true, 3, ids, &progress));
    EXPECT_EQ(progress.stages, (std::vector<int>{0, 1, 2}));
    // The progress is reported before each copy, i / 3 for copy i, so it starts at 0 and does not
    // reach 1.
    EXPECT_EQ(progress.fractions, (std::vector<float>{0.0f, 1.0f / 3.0f, 2.0f / 3.0f}));
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), 3u) << "each copy its own item id";
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0), 0);

    // The engine chain of "Parts": source, copy 3, copy 2, copy 1.
    VNode* group = scene.top_nodes().front()->findByName("Parts");
    ASSERT_NE(group, nullptr);
    const tvkGroup_item* item = part(1)->item;
    std::vector<int> following;
    // Each copy is put directly behind the source, pushing the earlier ones back. The ids come in
    // creation order, so the chain shows them reversed.
    for (item = item->next; item && following.size() < 3; item = item->next)
        following.push_back(item->id);
    EXPECT_EQ(following, (std::vector<int>{ids[2], ids[1], ids[0]}));
    std::vector<VNode*> copies;
    for (int id : ids) {
        VNode* copy = scene.find_node_by_item_id(id);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->materialId, kRedPlastic) << "linked copies share the material";
        // The list has i entries when copy i is checked, counted from 0, so the expected names run
        // from "Part 1 #1" to "Part 1 #3" in creation order.
        EXPECT_EQ(copy->name, "Part 1 #" + QByteArray::number(int(copies.size()) + 1));
        copies.push_back(copy);
    }

    // The pattern tool's undo element: the copies go, the sizes come back.
    undo.beginGroup();
    VUndo_elem* element = undo.push(UndoPattern, 0, part(1));
    // The list ends with a null pointer, which is its only mark of length. It is handed to the
    // element; the test does not free it.
    element->copies = new VNode* [4] { copies[0], copies[1], copies[2], nullptr };
    element->groundSize = 123.0f;
    element->environmentSize = 45.0f;
    // The source's transform is stored before the move below. Taken after it, the undo would
    // restore the moved position.
    ASSERT_TRUE(scene.node_transform_components(part(1), element->scale, element->rotation,
                                                element->translation, element->uniformScale));
    undo.endGroup();
    // The pattern tool moved the source.
    const double moved[3] = {element->translation[0] + 2.0, element->translation[1], element->translation[2]};
    ASSERT_TRUE(scene.set_node_transform_components(part(1), element->scale, element->rotation, moved,
                                                    element->uniformScale));
    // Expected from this one step: the copies are marked deleted, the source loses its 2 units
    // along x, and the ground size in the engine becomes 123. The copies stay allocated, so their
    // flag can still be read.
    undo.undo();
    for (VNode* copy : copies)
        EXPECT_TRUE(copy->deleted);
    EXPECT_FALSE(part(1)->deleted);
    double scale[3], rotation[3], translation[3];
    float uniform = 0.0f;
    ASSERT_TRUE(scene.node_transform_components(part(1), scale, rotation, translation, uniform));
    EXPECT_NEAR(translation[0], moved[0] - 2.0, 1e-9) << "the source is back";
    // The restored size travels through the command queue, so reading it without waiting could
    // return the old one.
    api.wait_for_commands();
    tvkRT_settings settings{};
    api.get_settings(&settings, RTSET_GROUND_SIZE, 0);
    EXPECT_FLOAT_EQ(settings.ground_size, 123.0f);
}

TEST_F(MaterialNamesTest, DuplicatesGetMaterialsOfTheirOwnUnlessLinked)
{
    scene.duplicate_nodes({part(2)}, false);
    // A duplicate is inserted right behind its source, which is how it is found here; its name is
    // the same, so a search by name could return either of them.
    const tvkGroup_item* copyItem = part(2)->item->next;
    ASSERT_NE(copyItem, nullptr);
    VNode* copy = scene.node_of_item(copyItem);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, QByteArray("Part 2"));
    EXPECT_NE(copy->materialId, kLacquer);
    EXPECT_EQ(part(2)->materialId, kLacquer);

    // A group copy: one copy of each distinct material ("Sticker Base" twice gives one).
    VNode* group = scene.top_nodes().front()->findByName("Parts");
    scene.duplicate_nodes({group}, false);
    VNode* root = scene.top_nodes().front();
    std::vector<VNode*> groups;
    for (VNode* child : root->children)
        if (child->name == QByteArray("Parts"))
            groups.push_back(child);
    // Both groups have the same name. The copy stands behind the original among the children,
    // hence index 1.
    ASSERT_EQ(groups.size(), 2u);
    VNode* copied = groups[1];
    const auto material = [&](const char* name) {
        VNode* node = copied->findByName(name);
        return node ? node->materialId : -1;
    };
    EXPECT_NE(material("Part 3"), kSticker);
    // "Part 3" and "Cube" shared one material before the copy and must share one afterwards, a new
    // one. A clone per node would break that link.
    EXPECT_EQ(material("Part 3"), material("Cube"));
    EXPECT_NE(material("Part 1"), kRedPlastic);
    EXPECT_EQ(part(1)->materialId, kRedPlastic);

    scene.duplicate_nodes({part(1)}, true);
    EXPECT_EQ(scene.node_of_item(part(1)->item->next)->materialId, kRedPlastic) << "linked";
}

class MaterialAnimationTest : public MaterialNamesTest
{
  protected:
    const char* sceneFile() const override { return VISTREL_TEST_DATA "/matanim.bip"; }
    // Reads the start colour that the chaining stored in an animation. get_installer_edit hands
    // the edit to the caller, so the values are copied out before it is deleted. An unknown
    // animation gives an empty vector, which fails the comparison.
    std::vector<float> color1(const char* animation)
    {
        VNode* node = scene.top_nodes().front()->findByName(animation);
        tvkInstaller_edit* edit = node ? api.get_installer_edit(node->item) : nullptr;
        if (!edit)
            return {};
        const auto* rgb = reinterpret_cast<const float*>(edit->entry("color1")->value);
        std::vector<float> out(rgb, rgb + 3);
        delete edit;
        return out;
    }
};

TEST_F(MaterialAnimationTest, ColourAnimationsChainByStartTimeFromTheMaterialsColour)
{
    // The start colours are results of this call: each animation on the material takes the end
    // colour of the one before it in time. Red ends at (1, 0, 0), so green has to start there, and
    // blue starts at green's (0, 1, 0).
    scene.evaluate_material_animations();
    api.wait_for_commands();
    // The first starts from the material's colour as the animations leave it at time 0.
    EXPECT_EQ(color1("To red"), color(tvk_material_get(api.scene(), 1)->shader(), "diffuse"));
    EXPECT_EQ(color1("To green"), (std::vector<float>{1, 0, 0})) << "1 s: from where red ended";
    EXPECT_EQ(color1("To blue"), (std::vector<float>{0, 1, 0})) << "2 s: from where green ended";
    EXPECT_EQ(color1("Film fade"), (std::vector<float>{0.25f, 0.25f, 0.25f}))
        << "no colour parameter: skipped";

    // The root group's chain starts with the chained animations in playing order.
    tvkGroup* root = tvk_scene_hierarchy_get(api.scene());
    std::vector<std::string> names;
    // An item carrying an animation is listed by the animation's name, another by its own, so a
    // foreign item at the front would show up in the comparison.
    for (tvkGroup_item* item = root->first; item && names.size() < 3; item = item->next)
        names.push_back(item->animation ? item->animation->name : item->name);
    EXPECT_EQ(names, (std::vector<std::string>{"To red", "To green", "To blue"}));
}

TEST_F(MaterialAnimationTest, CameraSwitchEventsAreFoundByTheirFirstCamera)
{
    const auto names = [&](const char* camera) {
        std::vector<std::string> out;
        for (const VNode* node : scene.camera_switch_events_for(camera))
            out.push_back(node->name.toStdString());
        return out;
    };
    EXPECT_EQ(names("view"), std::vector<std::string>{"Switch 1"});
    EXPECT_EQ(names("other"), std::vector<std::string>{"Switch 2"});
    EXPECT_TRUE(names("nobody").empty());
}

TEST_F(MaterialAnimationTest, TurntableAnimationsAreRemovedQuietly)
{
    VNode* object = scene.top_nodes().front()->findByName("__vro__");
    ASSERT_NE(object, nullptr);
    // Counted beforehand, since the removal must not add a step that a user could undo.
    const int steps = undo.count();
    EXPECT_TRUE(scene.remove_vr_animations());
    EXPECT_TRUE(object->deleted);
    EXPECT_EQ(undo.count(), steps) << "no undo";
}

TEST_F(MaterialAnimationTest, OnlyAnimationsGoIntoTheClipboard)
{
    EXPECT_EQ(scene.copied_animation(), nullptr);
    // Both start as true, so the check below shows that a failed call resets them and does not
    // merely leave them alone.
    bool camera = true, model = true;
    EXPECT_FALSE(scene.copied_animation_motion_flags(camera, model));
    EXPECT_FALSE(camera || model);
    VNode* root = scene.top_nodes().front();
    // "Parts" is a group, not an animation: the copy is refused, and with the clipboard still
    // empty a paste gives null.
    EXPECT_FALSE(scene.copy_animation(root->findByName("Parts")));
    EXPECT_EQ(scene.copied_animation(), nullptr);
    EXPECT_EQ(scene.paste_animation(root->findByName("Panel"), false, true), nullptr);

    ASSERT_TRUE(scene.copy_animation(root->findByName("To red")));
    ASSERT_NE(scene.copied_animation(), nullptr);
    EXPECT_EQ(scene.copied_animation()->name, QByteArray("To red"));
    EXPECT_TRUE(scene.copied_animation()->children.empty());
    EXPECT_TRUE(scene.copied_animation_motion_flags(camera, model));
    EXPECT_FALSE(scene.copy_animation(root->findByName("Parts")));
    EXPECT_EQ(scene.copied_animation()->name, QByteArray("To red")) << "a failed copy leaves the clipboard";

    VNode* panel = root->findByName("Panel");
    VNode* pasted = scene.paste_animation(panel, false, true);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->type, NodeAnimation);
    EXPECT_EQ(pasted->name, QByteArray("To red")) << "the name is kept";
    // The pasted node must have its own engine item; sharing it would tie both animations
    // together.
    EXPECT_NE(pasted->item, root->findByName("To red")->item) << "a copy of its own";
}

class MaterialPlacementTest : public MaterialNamesTest
{
  protected:
    const char* sceneFile() const override { return VISTREL_TEST_DATA "/place.bip"; }
    void SetUp() override
    {
        MaterialNamesTest::SetUp();
        ASSERT_EQ(api.setup_scene(true), 0); // picking traces the prepared scene
        scene.rebuild_tree();
    }
    // The colour map's texture coordinates at a view pixel, and the hit point.
    std::vector<float> uvAt(int px, int py, tvkVector* hit = nullptr)
    {
        // Returns an empty vector when the pixel hits nothing or the map does not answer, so
        // callers check for size 2 before they use the values. The coordinates come from the
        // colour map of material 1 as it stands in the engine, including its current shift.
        tvkRT_pick pick;
        float uv[2] = {-1, -1};
        if (!api.pick(px, py, &pick) ||
            !tvk_call_info_shader(pick.ray, sub(top(1), "diffuse"), tvkINFO_TEXTURE_UV, uv))
            return {};
        if (hit)
            *hit = pick.ray->P;
        return {uv[0], uv[1]};
    }
};

TEST_F(MaterialPlacementTest, APickedPixelBecomesTheMapsCentre)
{
    int width = 0, height = 0;
    api.get_resolution(&width, &height);
    // A pixel away from the centre in both directions, so that u and v both need a visible shift.
    const int px = width / 2 + width / 8, py = height / 2 - height / 10;
    materials->edit_material(1, 5001);
    ASSERT_TRUE(materials->color_map.enabled);
    std::vector<QString> moved;
    QObject::connect(materials, &tvkMaterial_manager::texturePositionChanged,
                     [&](tvkMaterial_texture* map) { moved.push_back(map->path); });
    tvkVector hit;
    // Must be read before placing: the placement changes the shift and with it the coordinates at
    // this pixel.
    const std::vector<float> before = uvAt(px, py, &hit);
    ASSERT_EQ(before.size(), 2u);
    ASSERT_TRUE(materials->place_texture_at_pixel(&materials->color_map, px, py));
    // The hit has to land in the middle of the map, at 0.5. A pixel with u = 0.7, for example,
    // needs a shift of 0.2.
    EXPECT_FLOAT_EQ(materials->color_map.shift_u, before[0] - 0.5f);
    EXPECT_FLOAT_EQ(materials->color_map.shift_v, before[1] - 0.5f);
    ASSERT_EQ(moved.size(), 1u);

    // A pixel off the square hits nothing.
    EXPECT_FALSE(materials->place_texture_at_pixel(&materials->color_map, 0, 0));

    // A label's planar projection goes through the hit placement and still answers false.
    materials->color_map.projection = ProjectionPlanar;
    materials->color_map.shift_u = 0.3f;
    EXPECT_FALSE(materials->place_texture_at_pixel(&materials->color_map, px, py));
    EXPECT_EQ(materials->color_map.projection, ProjectionPlanar);
    EXPECT_FLOAT_EQ(materials->color_map.shift_u, 0.0f) << "placed at the hit";
    // The planar call answers false but did place the map, so the signal came a second time. The
    // miss at pixel (0, 0) before it sent none.
    EXPECT_EQ(moved.size(), 2u);
    // The hit point goes to the placement's (0, 0.5, 0.5).
    const tvkVector at = materials->color_map.placement.transform_pos(hit);
    EXPECT_NEAR(at.x, 0.0, 1e-6);
    EXPECT_NEAR(at.y, 0.5, 1e-6);
    EXPECT_NEAR(at.z, 0.5, 1e-6);
}

TEST_F(MaterialPlacementTest, ACylindricalPickAddsItsUToTheShift)
{
    int width = 0, height = 0;
    api.get_resolution(&width, &height);
    const int px = width / 2 + width / 8, py = height / 2;
    materials->edit_material(1, 5001);
    materials->color_map.projection = ProjectionCylindrical;
    materials->color_map.shift_u = 0.2f;
    // Writes the cylinder and its shift to the engine first; uvAt would otherwise still measure
    // the old projection.
    materials->rebuild_composite();
    const std::vector<float> before = uvAt(px, py);
    ASSERT_EQ(before.size(), 2u);
    ASSERT_TRUE(materials->place_texture_at_pixel(&materials->color_map, px, py));
    // The two directions are treated differently: u is added to the shift already there, v
    // replaces it. With u = 0.6 the result is 0.6 + 0.2 - 0.5 = 0.3.
    EXPECT_FLOAT_EQ(materials->color_map.shift_u, before[0] + 0.2f - 0.5f);
    EXPECT_FLOAT_EQ(materials->color_map.shift_v, before[1] - 0.5f);
}

// ---------------------------------------------------------------- round trip of every slot

void expectSameSlot(const tvkMaterial_texture& a, const tvkMaterial_texture& b, const std::string& where)
{
    // Compares field by field so that a failure names the value that got lost, with "where" giving
    // the shader and the slot. A new field that is stored in shaders has to be added here and to
    // the unusual maps, or its loss goes unnoticed.
    EXPECT_EQ(a.path, b.path) << where;
    EXPECT_EQ(a.path2, b.path2) << where;
    // Compared byte for byte, so the matrix must survive at full double precision; the single
    // floats below are allowed the usual rounding tolerance.
    EXPECT_EQ(std::memcmp(a.placement.m, b.placement.m, sizeof a.placement.m), 0) << where;
    EXPECT_FLOAT_EQ(a.scale_u, b.scale_u) << where;
    EXPECT_FLOAT_EQ(a.scale_v, b.scale_v) << where;
    EXPECT_FLOAT_EQ(a.shift_u, b.shift_u) << where;
    EXPECT_FLOAT_EQ(a.shift_v, b.shift_v) << where;
    EXPECT_FLOAT_EQ(a.angle, b.angle) << where;
    EXPECT_FLOAT_EQ(a.contrast, b.contrast) << where;
    EXPECT_FLOAT_EQ(a.texture_depth, b.texture_depth) << where;
    EXPECT_EQ(a.repeat, b.repeat) << where;
    EXPECT_EQ(a.two_sided, b.two_sided) << where;
    EXPECT_EQ(a.flip_u, b.flip_u) << where;
    EXPECT_EQ(a.flip_v, b.flip_v) << where;
    EXPECT_EQ(a.projection, b.projection) << where;
    EXPECT_FLOAT_EQ(a.color_scale, b.color_scale) << where;
    EXPECT_FLOAT_EQ(a.bump_scale, b.bump_scale) << where;
    EXPECT_EQ(std::memcmp(a.specular, b.specular, sizeof a.specular), 0) << where;
    EXPECT_FLOAT_EQ(a.ior, b.ior) << where;
    EXPECT_EQ(a.dpi, b.dpi) << where;
    EXPECT_EQ(a.normal_map, b.normal_map) << where;
    EXPECT_EQ(a.enabled, b.enabled) << where;
    EXPECT_EQ(a.modulate, b.modulate) << where;
    EXPECT_EQ(a.opacity_mode, b.opacity_mode) << where;
    EXPECT_EQ(a.use_alpha, b.use_alpha) << where;
    EXPECT_EQ(a.sync, b.sync) << where;
    EXPECT_EQ(a.procedural, b.procedural) << where;
}

// A map whose every stored value differs from the record's defaults.
tvkMaterial_texture unusualMap(const char* path)
{
    tvkMaterial_texture map;
    map.path = QString::fromUtf8(path);
    map.path2 = QStringLiteral("second.png");
    map.enabled = true;
    map.scale_u = 2.5f;
    // Together with scale_u this must be stored as one number, -2.5, and taken apart again on
    // reading.
    map.flip_u = true;
    map.scale_v = 0.5f;
    map.shift_u = 0.125f;
    map.shift_v = -0.25f;
    map.angle = 30.0f;
    map.contrast = 1.25f;
    map.texture_depth = 0.75f;
    map.repeat = false;
    map.two_sided = false;
    map.projection = ProjectionCylindrical;
    map.color_scale = 2.0f;
    map.dpi = 300;
    map.modulate = true;
    map.sync = false;
    // Fills the matrix with 1 to 16 row by row: m[0][0] is 1, m[0][3] is 4, m[3][3] is 16. As no
    // two values are equal, a transposed or shifted matrix cannot pass.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            map.placement.m[r][c] = 1.0 + r * 4 + c;
    return map;
}

// The bump slot stores only its own parameter set.
tvkMaterial_texture unusualBump()
{
    tvkMaterial_texture bump;
    bump.path = QStringLiteral("bumps.png");
    bump.enabled = true;
    bump.normal_map = true;
    bump.scale_u = 0.25f;
    bump.scale_v = 4.0f;
    // The bump mirrors v, where the other maps mirror u, so both flips are covered.
    bump.flip_v = true;
    bump.shift_u = 0.5f;
    bump.shift_v = 0.75f;
    bump.angle = -15.0f;
    bump.repeat = false;
    bump.dpi = 72;
    bump.projection = ProjectionUV;
    bump.bump_scale = 0.3f;
    bump.sync = false;
    bump.placement.m[3][1] = 2.0;
    return bump;
}

// A label stores its texture, specular colour and refraction index; without alpha its
// overlay carries no opacity mode.
tvkMaterial_texture unusualLabel()
{
    tvkMaterial_texture label = unusualMap("label.png");
    // Replaces the cylinder set by unusualMap, as labels are tested with the planar projection.
    label.projection = ProjectionPlanar;
    label.specular[0] = 0.5f;
    label.specular[1] = 0.25f;
    label.specular[2] = 0.125f;
    label.ior = 1.8f;
    label.opacity_mode = 0;
    return label;
}

TEST_F(MaterialManagerTest, EverySlotOfEveryMaterialDefinitionReadsBackAsWritten)
{
    // Counts the shader types really tested. The check at the end keeps the test from passing with
    // an empty or nearly empty list of definitions.
    int checked = 0;
    for (int i = 0; i < tvk_shader_definition_count(); ++i) {
        const tvkShader_definition* definition = tvk_shader_definition_at(i);
        if (definition->category != tvkSHADER_MATERIAL)
            continue;
        const std::string name = definition->name;
        // Every round reopens the same material with whatever the previous one wrote, and then
        // replaces the base and all slots. The rounds are therefore independent as long as each
        // slot is assigned again.
        materials->edit_material(kSticker, -1);
        ASSERT_TRUE(materials->set_shader(name.c_str())) << name;
        // Asked after set_shader, because the answers belong to the new base. Bases without a
        // colour or specular parameter skip that slot, both here and in the comparison.
        const bool hasColor = materials->has_color;
        const bool hasSpecular = materials->has_specular;
        const tvkMaterial_texture colour = unusualMap("colour.png");
        const tvkMaterial_texture specular = unusualMap("shine.png");
        tvkMaterial_texture opacity = unusualMap("cut.png");
        // The opacity slot always reads back with alpha on, so the expected record needs it as
        // well.
        opacity.use_alpha = true;
        opacity.opacity_mode = tvkMaterial_texture::OpacityInverseColor;
        if (hasColor)
            materials->color_map = colour;
        if (hasSpecular)
            materials->specular_map = specular;
        materials->bump_map = unusualBump();
        materials->opacity_map = opacity;
        materials->labels = {unusualLabel(), unusualLabel()};
        // Gives the labels different files, so that swapping them would be noticed.
        materials->labels[1].path = QStringLiteral("label2.png");
        materials->rebuild_composite();

        tvkMaterial_manager reader(context, &api);
        reader.edit_material(kSticker, -1);
        ASSERT_STREQ(reader.base_shader_name(), name.c_str());
        if (hasColor)
            expectSameSlot(reader.color_map, colour, name + " colour");
        if (hasSpecular)
            expectSameSlot(reader.specular_map, specular, name + " specular");
        expectSameSlot(reader.bump_map, unusualBump(), name + " bump");
        expectSameSlot(reader.opacity_map, opacity, name + " opacity");
        ASSERT_EQ(reader.labels.size(), 2u) << name;
        // Compared with the manager's own list and not with unusualLabel(), because the second
        // label's path was changed after it was made.
        expectSameSlot(reader.labels[0], materials->labels[0], name + " label 1");
        expectSameSlot(reader.labels[1], materials->labels[1], name + " label 2");
        ++checked;
    }
    EXPECT_GE(checked, 20);
}

} // namespace
