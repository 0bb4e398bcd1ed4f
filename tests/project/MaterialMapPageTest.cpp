// The texture map page and the parameter panel over the material manager of a loaded scene
// (tests/data/mat.bip) with the real render API: the value code of every control, what each
// slot's page offers, procedural textures with their undo steps, fitting on a projection
// change, click placement, and edits that reach the engine's material.
#include "VCheckBox.h"
#include "VComboBox.h"
#include "VContext.h"
#include "VDoubleSliderEdit.h"
#include "VMaterialMapPage.h"
#include "VMaterialPropertiesWidget.h"
#include "VMoveGizmoPicker.h"
#include "VMoveTool.h"
#include "VRealtimeContext.h"
#include "VRoughnessWidget.h"
#include "VScaleWidget.h"
#include "VSelection.h"
#include "VTimelineContext.h"
#include "VUndo.h"
#include "tvkMaterial_manager.h"
#include "tvkScene_manager.h"

#include "render_api/tvkRT_drained_api.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_material.h"
#include "scene/tvk_shader.h"
#include "tvkRT_init_parm.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{

constexpr int kRedPlastic = 1; // tvk_plastic, diffuse 0.8 0.1 0.1, roughness 0.3
constexpr int kSticker = 3;    // tvk_plastic, no maps
constexpr int kPrinted = 4;    // tvk_plastic with a "texture_rgb" colour map
constexpr int kCube = 5005;    // box (0,0,0)-(1,1,1)

// Registers itself for the engine's messages while it lives and keeps the warnings as text; the
// other three levels are dropped. The destructor registers the earlier receiver again, so logs
// have to be destroyed in the reverse order of their creation.
class WarningLog : public tvkMessages
{
  public:
    WarningLog() : previous(tvk_register_messages_class(this)) {}
    ~WarningLog() override { tvk_register_messages_class(previous); }
    void info(const char*) override {}
    void warning(const char* text) override { warnings.emplace_back(text); }
    void critical(const char*) override {}
    void error(const char*) override {}
    // Declared before previous, whose initialiser does the registering. The vector therefore
    // exists by the time the first message can arrive.
    std::vector<std::string> warnings;

  private:
    tvkMessages* previous;
};

// Qt's warnings of the code under test.
std::vector<QString>* qtWarnings = nullptr;
// Qt takes a plain function as its message handler, which cannot capture a test's vector, so the
// text goes through the global pointer. With that pointer null, or for a message that is not a
// warning, nothing is kept.
void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg && qtWarnings)
        qtWarnings->push_back(text);
}

class MaterialMapPageTest : public testing::Test
{
  protected:
    // The scene is loaded and the context knows the api, the undo stack and the realtime view
    // before the material manager is created from that context. Both api calls return 0 on
    // success, and a failure here keeps the test body from running.
    void SetUp() override
    {
        tvkRT_init_parm parm;
        parm.fallback_home = ".";
        ASSERT_EQ(api.init(&parm), 0);
        ASSERT_EQ(api.load_scene(VISTREL_TEST_DATA "/mat.bip"), 0);
        context->setRealtimeApi(&api);
        context->setUndo(&undo);
        context->setRealtime(&realtime);
        materials = tvkMaterial_manager::create(context);
    }
    void TearDown() override
    {
        // The undo steps go first, while the manager and the api are still in place. The context
        // then lets go of its pointers, and the api finishes its queued commands before it exits.
        undo.clear();
        context->setMaterialManager(nullptr);
        context->setRealtime(nullptr);
        context->setRealtimeApi(nullptr);
        context->setUndo(nullptr);
        api.wait_for_commands();
        api.exit();
    }

    // Builds the page as an editor would for that slot: the last two arguments tell it whether it
    // stands for the bump or the opacity slot. An objectId of -1 means that no object is given.
    std::unique_ptr<VMaterialMapPage> page(int slot, int objectId = -1)
    {
        return std::make_unique<VMaterialMapPage>(materials->slot(slot), materials, objectId,
                                                  slot == tvkMaterial_manager::BumpSlot,
                                                  slot == tvkMaterial_manager::OpacitySlot);
    }
    // Looks the material up in the scene at each call and does not keep the shader, so a test that
    // calls it after an edit sees the shader the material has then.
    tvkShader* top(int id) { return tvk_material_get(api.scene(), id)->shader(); }
    // A null shader gives "(none)", so a missing sub-shader shows as a failed comparison and not
    // as a crash. sub() below has no such check and needs a shader that exists.
    static std::string type(const tvkShader* shader) { return shader ? shader->type_name() : "(none)"; }
    static tvkShader* sub(const tvkShader* shader, const char* name)
    {
        return shader->sub_shader(shader->parameter_index(name));
    }
    static QStringList texts(const QComboBox* box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }

    // Members are built from top to bottom and destroyed from bottom to top. The log is therefore
    // registered before the api exists and still there when the api is destroyed.
    WarningLog log;
    tvkRT_drained_api api;
    VContext* context = VContext::instance();
    VUndo undo{context};
    VRealtimeContext realtime{context};
    tvkMaterial_manager* materials = nullptr;
};

// setText alone does not emit editingFinished, so the helper sends it as if the user had left the
// field. The ASSERT ends this helper only; the calling test runs on with the failure recorded.
void typeIntoMapField(QWidget* editor, const QString& text)
{
    auto* field = editor->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setText(text);
    emit field->editingFinished();
}

// ---------------------------------------------------------------- value codes

TEST_F(MaterialMapPageTest, EveryControlWritesItsFieldAndEmitsItsValueCode)
{
    materials->edit_material(kPrinted, -1);
    // Gives all four slots a file map and a known start for the check boxes. One click then has to
    // turn flips and normal map from false to true and repeat from true to false, which is what
    // the cases below look for.
    for (int slot = 0; slot < 4; ++slot) {
        tvkMaterial_texture* map = materials->slot(slot);
        map->enabled = true;
        map->path = QStringLiteral("grid.png");
        map->flip_u = map->flip_v = map->normal_map = false;
        map->repeat = true;
    }
    // One row for a control: change works it as a user would, code is the number the page must
    // emit, and written looks at the slot's map for the new value.
    struct Case {
        const char* name;
        int slot;
        std::function<void(VMaterialMapPage&)> change;
        int code;
        std::function<bool(const tvkMaterial_texture&)> written;
    };
    // Some stored values differ from what is put in: brightness 0.001 is raised to 0.01, and index
    // 2 of the opacity modes is stored as 3. An angle of 400 is kept and not wrapped. Codes are
    // shared too: both shifts send 8, and contrast, brightness and sync all send 0. The sync row
    // checks the code alone.
    const Case cases[] = {
        {"shift x", 0, [](auto& p) { typeIntoMapField(p.shiftXEdit(), "1.5"); }, 8,
         [](auto& m) { return m.shift_u == 1.5f; }},
        {"shift y", 1, [](auto& p) { typeIntoMapField(p.shiftYEdit(), "-7"); }, 8,
         [](auto& m) { return m.shift_v == -7.0f; }},
        {"angle", 2, [](auto& p) { typeIntoMapField(p.angleEdit(), "400"); }, 12,
         [](auto& m) { return m.angle == 400.0f; }},
        {"contrast", 0, [](auto& p) { typeIntoMapField(p.contrastEdit(), "1.25"); }, 0,
         [](auto& m) { return m.contrast == 1.25f; }},
        {"brightness below its floor", 1, [](auto& p) { typeIntoMapField(p.brightnessEdit(), "0.001"); }, 0,
         [](auto& m) { return m.color_scale == 0.01f; }},
        {"bump height", 2, [](auto& p) { typeIntoMapField(p.bumpHeightEdit(), "0.5"); }, 17,
         [](auto& m) { return m.bump_scale == 0.5f; }},
        {"flip horizontal", 0, [](auto& p) { p.flipHorizontalBox()->click(); }, 13,
         [](auto& m) { return m.flip_u; }},
        {"flip vertical", 3, [](auto& p) { p.flipVerticalBox()->click(); }, 14,
         [](auto& m) { return m.flip_v; }},
        {"repeat", 1, [](auto& p) { p.repeatBox()->click(); }, 15, [](auto& m) { return !m.repeat; }},
        {"normal map", 2, [](auto& p) { p.normalMapBox()->click(); }, 16,
         [](auto& m) { return m.normal_map; }},
        {"opacity mode", 3, [](auto& p) { p.opacityModeBox()->setCurrentIndex(2); }, 11,
         [](auto& m) { return m.opacity_mode == 3; }},
        {"projection", 0, [](auto& p) { p.projectionBox()->setCurrentIndex(p.projectionBox()->findData(1)); },
         10, [](auto& m) { return m.projection == 1; }},
        {"scale", 1, [](auto& p) { typeIntoMapField(p.scale()->uniformEdit(), "2"); }, 9,
         [](auto& m) { return m.scale_u == 2.0f; }},
        {"sync", 0, [](auto& p) { p.syncBox()->click(); }, 0, [](auto&) { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a page of its own, and the spy is attached after construction, so signals
        // sent while the page fills its controls are not counted.
        auto mapPage = page(c.slot);
        QSignalSpy codes(mapPage.get(), &VMaterialMapPage::valueUpdated);
        c.change(*mapPage);
        // Exactly one signal is wanted: a control that also triggers a second one fails here. The
        // ASSERT also protects the access to codes[0] below.
        ASSERT_EQ(codes.size(), 1);
        EXPECT_EQ(codes[0][0].toInt(), c.code);
        EXPECT_TRUE(c.written(*materials->slot(c.slot)));
    }
}

// The accessors return null for a control that the page does not have, so the table can test
// presence by comparing them with null.
TEST_F(MaterialMapPageTest, EachSlotsPageOffersItsOwnControls)
{
    materials->edit_material(kPrinted, -1);
    struct Case {
        int slot;
        bool gradientAndCurvature, brightness, bumpControls, opacityMode;
    };
    const Case cases[] = {{0, true, true, false, false},
                          {1, true, true, false, false},
                          {2, false, false, true, false},
                          {3, true, false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        auto mapPage = page(c.slot);
        const QStringList items = texts(mapPage->textureTypeBox());
        EXPECT_EQ(items.contains("Color Gradient"), c.gradientAndCurvature);
        EXPECT_EQ(items.contains("Curvature"), c.gradientAndCurvature);
        // Color Gradient and Curvature are the two items that make the difference between 16 and
        // 14.
        EXPECT_EQ(items.size(), c.gradientAndCurvature ? 16 : 14);
        // The heading is an item of the box like the others. Procedural textures therefore start
        // at index 3, which the wood test relies on when it asks for an index above 2.
        EXPECT_EQ(items.at(2), QStringLiteral("--- Procedurals ---"));
        EXPECT_EQ(mapPage->brightnessEdit() != nullptr, c.brightness);
        EXPECT_EQ(mapPage->contrastEdit() != nullptr, c.brightness);
        EXPECT_EQ(mapPage->bumpHeightEdit() != nullptr, c.bumpControls);
        EXPECT_EQ(mapPage->normalMapBox() != nullptr, c.bumpControls);
        EXPECT_EQ(mapPage->opacityModeBox() != nullptr, c.opacityMode);
    }
}

// The box has seven regular projections at indices 0 to 6, and a map that is already planar adds
// an eighth at index 7. Were the item lost in a refresh, the box would show a projection the map
// does not have.
TEST_F(MaterialMapPageTest, APlanarMapKeepsPlanarAsTheEighthItemThroughARefresh)
{
    materials->edit_material(kPrinted, -1);
    materials->color_map.projection = ProjectionPlanar;
    auto mapPage = page(0);
    VComboBox* projection = mapPage->projectionBox();
    ASSERT_EQ(projection->count(), 8);
    EXPECT_EQ(projection->itemText(7), QStringLiteral("Planar"));
    EXPECT_EQ(projection->currentIndex(), 7);
    QSignalSpy codes(mapPage.get(), &VMaterialMapPage::valueUpdated);
    // The map is changed behind the page's back, so that refresh has something to load into the
    // controls. It must do so without emitting a value code, or a mere re-read would count as an
    // edit.
    materials->color_map.shift_u = 0.75f;
    mapPage->refresh();
    EXPECT_EQ(projection->currentIndex(), 7);
    EXPECT_TRUE(codes.isEmpty()) << "a refresh is no user's change";
    EXPECT_EQ(mapPage->shiftXEdit()->value(), 0.75f);

    // Another projection offers 0-6 only.
    materials->color_map.projection = ProjectionUV;
    EXPECT_EQ(page(0)->projectionBox()->count(), 7);
}

// ---------------------------------------------------------------- procedural textures

TEST_F(MaterialMapPageTest, AnUnknownProceduralKeyIsLoggedAndChangesNothing)
{
    materials->edit_material(kSticker, -1);
    auto mapPage = page(0);
    std::vector<QString> warnings;
    // The pointer and the handler are set just around the one call. Both are put back before the
    // checks, so that no later Qt message is written to this local vector.
    qtWarnings = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
    const bool applied = mapPage->setTexture(QStringLiteral("procedural:tvk_nothing"), 0, 0, true, true);
    qInstallMessageHandler(previous);
    qtWarnings = nullptr;
    EXPECT_FALSE(applied);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], QStringLiteral("Could not find procedural texture: tvk_nothing"));
    EXPECT_FALSE(materials->color_map.procedural);
    // The type box stays on its first item, so the page does not show a texture that was not
    // applied.
    EXPECT_EQ(mapPage->textureTypeBox()->currentIndex(), 0);
}

// Follows one choice through all its effects: the map record, one undo step, one value code, the
// proceduralTexture signal, the page shown and at last the engine's shader. Choosing the same item
// again, or building a second page over the same map, must add no further step.
TEST_F(MaterialMapPageTest, WoodPushesOneUndoStepReachesTheEngineAndARebuildAddsNoStep)
{
    materials->edit_material(kSticker, -1);
    auto mapPage = page(0);
    QSignalSpy codes(mapPage.get(), &VMaterialMapPage::valueUpdated);
    // Keeps the arguments of the signal, so that the pointer can be compared as well: it has to be
    // the manager's own colour map and not a copy.
    std::vector<std::pair<bool, tvkMaterial_texture*>> procedural;
    QObject::connect(mapPage.get(), &VMaterialMapPage::proceduralTexture,
                     [&](bool enable, tvkMaterial_texture* map) { procedural.emplace_back(enable, map); });
    const int before = undo.count();
    const int wood = mapPage->textureTypeBox()->findText(QStringLiteral("Wood"));
    ASSERT_GT(wood, 2);
    mapPage->textureTypeBox()->setCurrentIndex(wood);
    // Setting the index does not count as a user's choice, so the slot that handles one is called
    // directly.
    mapPage->textureTypeActivated(wood);
    EXPECT_EQ(undo.count(), before + 1);
    EXPECT_EQ(materials->color_map.path, QStringLiteral("tvk_wood"));
    EXPECT_TRUE(materials->color_map.procedural);
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes[0][0].toInt(), 0);
    ASSERT_EQ(procedural.size(), 1u);
    EXPECT_EQ(procedural[0], std::make_pair(true, &materials->color_map));
    EXPECT_EQ(mapPage->pages()->currentIndex(), int(VMaterialMapPage::PageProcedural));
    ASSERT_NE(mapPage->proceduralPanel(), nullptr);
    // Edits reach the engine as commands. Without this wait the material might be read before its
    // diffuse sub-shader has been replaced.
    api.wait_for_commands();
    EXPECT_EQ(type(sub(top(kSticker), "diffuse")), "tvk_wood");

    // Choosing it again applies nothing.
    mapPage->textureTypeActivated(wood);
    EXPECT_EQ(undo.count(), before + 1);
    EXPECT_EQ(codes.size(), 1);

    // The editor's rebuild makes a new page and shows the texture without putting it in again.
    auto rebuilt = page(0);
    // The call still returns true and builds the panel, although the texture is already in the
    // map. The last two arguments are false here, where the unknown key test passes true.
    EXPECT_TRUE(rebuilt->setTexture(QStringLiteral("procedural:tvk_wood"), 0, 0, false, false));
    EXPECT_EQ(undo.count(), before + 1) << "a rebuild adds no empty step";
    EXPECT_NE(rebuilt->proceduralPanel(), nullptr);
}

// Fitting has to be finished when the projection code goes out, since whoever listens reads the
// map at that moment. The values are therefore copied inside the signal handler and not after the
// change.
TEST_F(MaterialMapPageTest, AProjectionChangeFitsTheMapToTheObjectBeforeCode10)
{
    materials->edit_material(kSticker, kCube);
    tvkMaterial_texture& map = materials->color_map;
    map.path = QStringLiteral("grid.png");
    map.enabled = true;
    map.projection = ProjectionBox;
    // The two scales differ so that the result shows where it came from: u goes from 2.0 to the v
    // scale of 0.5, v stays 0.5, and both shifts fall from 0.3 to 0.
    map.scale_u = 2.0f;
    map.scale_v = 0.5f;
    map.shift_u = map.shift_v = 0.3f;
    auto mapPage = page(0, kCube);
    // Fitted to the object, a spherical map is centred (no shift) and takes its v scale for u.
    float scaleU = 0, scaleV = 0, shiftU = 1, shiftV = 1;
    QObject::connect(mapPage.get(), &VMaterialMapPage::valueUpdated, [&](int code) {
        // A change may send other codes as well; the copy is taken for the projection code alone.
        // If that never came, the start values of 0 for scale and 1 for shift would fail the
        // checks.
        if (code != VMaterialMapPage::CodeProjection)
            return;
        scaleU = map.scale_u, scaleV = map.scale_v, shiftU = map.shift_u, shiftV = map.shift_v;
    });
    mapPage->projectionBox()->setCurrentIndex(mapPage->projectionBox()->findData(int(ProjectionSpherical)));
    EXPECT_EQ(map.projection, int(ProjectionSpherical));
    EXPECT_NEAR(scaleU, 0.5f, 1e-5);
    EXPECT_NEAR(scaleV, 0.5f, 1e-5);
    EXPECT_FLOAT_EQ(shiftU, 0.0f);
    EXPECT_FLOAT_EQ(shiftV, 0.0f);
    EXPECT_EQ(mapPage->shiftXEdit()->findChild<QLineEdit*>()->text().toDouble(), 0.0) << "shift re-read";
}

// ---------------------------------------------------------------- placement

TEST_F(MaterialMapPageTest, AClickPlacesOnlyTheMapOfThePageWhosePositionButtonIsDown)
{
    materials->edit_material(kPrinted, 5004);
    // Both pages now stand over equal maps with the same projection, so the pressed button is what
    // tells them apart. With sync off the bump map is not tied to the others.
    materials->bump_map = materials->color_map;
    materials->bump_map.sync = false;
    materials->color_map.projection = materials->bump_map.projection = ProjectionUV;
    auto colour = page(0, 5004);
    auto bump = page(2, 5004);
    QSignalSpy colourCodes(colour.get(), &VMaterialMapPage::valueUpdated);
    QSignalSpy bumpCodes(bump.get(), &VMaterialMapPage::valueUpdated);

    // A map UV projection is not for the move tool: the button asks for a click.
    ASSERT_EQ(colour->positionToolButton()->text(), QStringLiteral("Position"));
    // click() does nothing on a disabled button, so the button is enabled first.
    colour->positionToolButton()->setEnabled(true);
    colour->positionToolButton()->click();
    EXPECT_EQ(realtime.clickMode(), ClickModeTexture);

    VRealtimeImageClickData click;
    click.position = QPoint(10, 10);
    // Both pages can hear this signal from the shared realtime context. The page whose button is
    // down answers with code 8, the same code as a typed shift.
    emit realtime.imageClicked(ClickModeTexture, click);
    ASSERT_EQ(colourCodes.size(), 1);
    EXPECT_EQ(colourCodes[0][0].toInt(), 8);
    EXPECT_TRUE(bumpCodes.isEmpty()) << "the unticked page's map stays put";

    // Other click modes are not for the pages.
    emit realtime.imageClicked(ClickModeFocus, click);
    EXPECT_EQ(colourCodes.size(), 1);

    // The done panel ends the placement.
    emit realtime.doneControlClosed();
    EXPECT_FALSE(colour->positionToolButton()->isChecked());
    // The same click as before, now with the button up, must change nothing: the count stays at 1.
    emit realtime.imageClicked(ClickModeTexture, click);
    EXPECT_EQ(colourCodes.size(), 1);
}

// The object is looked up before the mode changes, so an id the scene does not have leaves the
// tool idle. The text arrives through the fixture's WarningLog, newline included.
TEST_F(MaterialMapPageTest, MovingATextureOfAnUnknownObjectWarnsAndStaysIdle)
{
    VMoveTool move(context);
    move.moveTexture(424242, 0, true);
    EXPECT_EQ(move.mode(), int(VMoveTool::Idle));
    ASSERT_FALSE(log.warnings.empty());
    EXPECT_EQ(log.warnings.back(), "Cannot find object being moved\n");
}

// A texture move needs a selection, a timeline and a scene tree, which the fixture does not set
// up, so the test supplies its own. They are local objects, hence the restoring of the context at
// the end.
TEST_F(MaterialMapPageTest, ATextureMoveStartsOnTheObjectAndCancelPutsThePlacementBack)
{
    VSelection selection(context);
    VTimelineContext timeline(context);
    tvkScene_manager scene(context);
    VSelection* previousSelection = context->selection();
    VTimelineContext* previousTimeline = context->timeline();
    context->setSelection(&selection);
    context->setTimeline(&timeline);
    context->setSceneManager(&scene);
    // The scene manager needs the api before rebuild_tree, which makes its nodes from the loaded
    // scene. The move below has to find the cube among them.
    scene.set_render_api(&api);
    scene.rebuild_tree();

    materials->edit_material(kSticker, kCube);
    materials->color_map.path = QStringLiteral("grid.png");
    materials->color_map.enabled = true;
    materials->color_map.shift_u = 0.25f;
    materials->bump_map.shift_v = -0.5f;
    // A copy and not a reference, because the map's own matrix is changed further down.
    const tvkMatrix placed = materials->color_map.placement;
    VMoveTool move(context);
    int closed = 0;
    QObject::connect(&move, &VMoveTool::closed, [&] { ++closed; });
    // Leaving without a running move must not emit closed; otherwise the count of 1 after the
    // cancel would not hold.
    move.exitMove();
    EXPECT_EQ(closed, 0) << "no move ran";

    move.moveTexture(kCube, tvkMaterial_manager::ColorSlot, true);
    EXPECT_EQ(move.mode(), int(VMoveTool::Moving));
    EXPECT_EQ(move.textureObject(), kCube);
    EXPECT_EQ(move.textureTarget(), 0);
    EXPECT_TRUE(move.textureSync());
    ASSERT_EQ(move.movedNodes().size(), 1u);

    // What a drag would change; Cancel puts the placement and every slot's shift back.
    materials->color_map.placement.translate(1.0, 2.0, 3.0);
    materials->color_map.shift_u = 4.0f;
    materials->bump_map.shift_v = 5.0f;
    // The move was started for the colour slot, yet the bump map's shift also returns from 5.0 to
    // -0.5. The tool therefore has to remember the shifts of the other slots when it starts.
    move.cancelMove();
    EXPECT_EQ(move.mode(), int(VMoveTool::Idle));
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(materials->color_map.placement == placed);
    EXPECT_FLOAT_EQ(materials->color_map.shift_u, 0.25f);
    EXPECT_FLOAT_EQ(materials->bump_map.shift_v, -0.5f);

    scene.clear_nodes();
    context->setSceneManager(nullptr);
    context->setSelection(previousSelection);
    context->setTimeline(previousTimeline);
}

// The gizmo's answer to every pick: one handle.
class OneHandle : public VMoveGizmoPicker
{
  public:
    explicit OneHandle(int code) : code(code) {}
    // The pixel is ignored, so a press grabs the given handle wherever the gizmo is drawn.
    int pickHandle(int, int) override { return code; }
    int code;
};

// Runs a whole drag by mouse calls: press on the y ring, a quarter turn, release, and then a
// cancel that undoes the result. Since the drag adds no undo step, cancelling is the way back that
// this test checks.
TEST_F(MaterialMapPageTest, ATextureDragTurnsThePlacementInItsOwnAxesAndRecordsNoUndo)
{
    VSelection selection(context);
    VTimelineContext timeline(context);
    tvkScene_manager scene(context);
    VSelection* previousSelection = context->selection();
    VTimelineContext* previousTimeline = context->timeline();
    context->setSelection(&selection);
    context->setTimeline(&timeline);
    context->setSceneManager(&scene);
    scene.set_render_api(&api);
    scene.rebuild_tree();

    materials->edit_material(kSticker, kCube);
    materials->color_map.path = QStringLiteral("grid.png");
    materials->color_map.enabled = true;
    const tvkMatrix placed = materials->color_map.placement;
    VMoveTool move(context);
    OneHandle ring(VMoveTool::RotateY);
    move.setPicker(&ring);
    move.setViewportSize(64, 64);
    move.moveTexture(kCube, tvkMaterial_manager::ColorSlot, true);
    ASSERT_EQ(move.mode(), int(VMoveTool::Moving));
    EXPECT_TRUE(move.isTextureMove());
    // The request for global axes is ignored during a texture move, so the later check can rely on
    // a turn about the texture's own y axis.
    move.setGlobal(true);
    EXPECT_FALSE(move.isGlobal()) << "a texture moves in its own axes";

    // A quarter turn of the y ring with Shift: around the pivot's pixel when the camera sees
    // it, else by half a degree per pixel sideways.
    double px = 0.0, py = 0.0;
    const bool seen = move.pivotPixel(px, py);
    // Seen: the mouse goes from 20 pixels right of the pivot to 20 pixels below it, a quarter
    // circle. Not seen: it goes from x 10 to x 190, and 180 pixels at half a degree each again
    // make 90 degrees.
    const QPoint from = seen ? QPoint(int(px) + 20, int(py)) : QPoint(10, 10);
    const QPoint to = seen ? QPoint(int(px), int(py) + 20) : QPoint(190, 10);
    const int records = undo.count();
    ASSERT_TRUE(move.mousePress(from.x(), from.y(), Qt::LeftButton, 0));
    ASSERT_TRUE(move.mouseMove(to.x(), to.y(), Qt::LeftButton, Qt::ShiftModifier));
    // The sign depends on the side from which the ring is seen, so the size of the angle alone is
    // compared.
    EXPECT_FLOAT_EQ(std::fabs(move.dragAngles()[1]), 90.0f);
    EXPECT_TRUE(move.mouseRelease(to.x(), to.y(), Qt::LeftButton, Qt::ShiftModifier));
    EXPECT_EQ(undo.count(), records) << "texture drags record no undo";
    // The texture turns a quarter about its own y: the placement's x and z columns swap (up to
    // sign) and its y column stays.
    const tvkMatrix& turned = materials->color_map.placement;
    // A turn by 90 degrees has cosine 0 and sine 1 or -1, so column 0 takes the old column 2 and
    // the other way round. Absolute values cover both directions; column 1 is the axis and has to
    // keep its signs.
    for (int row = 0; row < 3; ++row) {
        EXPECT_NEAR(std::fabs(turned.m[row][0]), std::fabs(placed.m[row][2]), 1e-9);
        EXPECT_NEAR(std::fabs(turned.m[row][2]), std::fabs(placed.m[row][0]), 1e-9);
        EXPECT_NEAR(turned.m[row][1], placed.m[row][1], 1e-9);
    }
    EXPECT_FALSE(turned == placed);

    move.cancelMove();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(materials->color_map.placement.data()[i], placed.data()[i], 1e-9) << "element " << i;

    // ring is declared after move and is destroyed before it, so the tool must let go of the
    // picker first.
    move.setPicker(nullptr);
    scene.clear_nodes();
    context->setSceneManager(nullptr);
    context->setSelection(previousSelection);
    context->setTimeline(previousTimeline);
}

// ---------------------------------------------------------------- edits reach the engine

TEST_F(MaterialMapPageTest, RoughnessTypedInThePanelReadsBackFromTheEngineMaterial)
{
    materials->edit_material(kRedPlastic, -1);
    ASSERT_NE(materials->parameters, nullptr);
    VMaterialPropertiesWidget panel(materials, materials->parameters, false, true);
    // The panel writes the value into the parameter entry and emits a signal; this connection is
    // what passes the edit on to the engine. Without it the wait below would have nothing to wait
    // for.
    QObject::connect(&panel, &VMaterialPropertiesWidget::parameterUpdated,
                     [&] { materials->rebuild_composite(); });
    auto* roughness = panel.findChild<VRoughnessWidget*>();
    ASSERT_NE(roughness, nullptr);
    // The field shows either roughness or gloss. In gloss mode the typed 0.25 would not be the
    // value to expect in the shader.
    ASSERT_FALSE(roughness->glossMode());
    typeIntoMapField(roughness->mainEdit(), QStringLiteral("0.25"));
    api.wait_for_commands();
    const tvkShader* shader = top(kRedPlastic);
    ASSERT_EQ(type(shader), "tvk_plastic");
    // value() hands out an untyped address, so the cast has to fit the parameter's type, here a
    // float.
    const float engineValue = *static_cast<const float*>(shader->value(shader->parameter_index("roughness")));
    EXPECT_FLOAT_EQ(engineValue, 0.25f);
}

TEST_F(MaterialMapPageTest, TheColourTweakerButtonIsOnlyInAPellamyPaintMaterialPanel)
{
    materials->edit_material(kSticker, -1);
    EXPECT_EQ(VMaterialPropertiesWidget(materials, materials->parameters, false, true).tweakerButton(),
              nullptr);
    // The shader is changed before the second panel is built, because the panel takes the
    // parameters the manager has at that time.
    ASSERT_TRUE(materials->set_shader("pellamy_paint"));
    VMaterialPropertiesWidget paint(materials, materials->parameters, false, true);
    ASSERT_NE(paint.tweakerButton(), nullptr);
    EXPECT_EQ(paint.tweakerButton()->text(), QStringLiteral("Color Tweaker"));

    // A procedural map's panel never offers it, whatever the material.
    tvkMaterial_texture wood;
    wood.path = QStringLiteral("tvk_wood");
    wood.procedural = true;
    // The manager still holds the paint material here, so the missing button is due to the map
    // passed in and not to the shader.
    EXPECT_EQ(VMaterialPropertiesWidget(materials, &wood, false, false).tweakerButton(), nullptr);
}

} // namespace
