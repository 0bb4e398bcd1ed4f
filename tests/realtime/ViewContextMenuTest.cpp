// The view's context menu: which entries a click offers (background, part, selection,
// submenus, paused, locked camera, after a copy), and what the entries do: show only as one
// undo step, the model box the camera entries frame, pastes on units, and Move Part.
#include "SceneModelTestSupport.h"
#include "VCameraContext.h"
#include "VContextServices.h"
#include "VMoveTool.h"
#include "VRealtimeContext.h"
#include "VRealtimeContextMenu.h"
#include "VRealtimeImage.h"
#include "VScriptedPromptService.h"

#include "base/tvk_ray.h"
#include "tvkRT_settings.h"

#include <QAction>
#include <QMenu>

#include <cmath>
#include <memory>
#include <numbers>

namespace
{

// Hands out a copy of a field the test can write, so a test changes the configuration by assigning
// to `config`. The submenu test relies on this: it flips a setting between two builds of the same
// menu.
class MenuServices : public VContextServices
{
  public:
    VCoreConfiguration configuration() const override { return config; }
    VCoreConfiguration config;
};

// The entries of a menu in order, separators left out; a submenu's entries follow its title
// as "Title/Entry".
QStringList entries(const QMenu* menu, const QString& prefix = {})
{
    QStringList out;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        if (action->menu()) {
            // The submenu's title is listed with a trailing slash before its entries, so a "Move"
            // submenu holding "Move Part" gives "Move/" and then "Move/Move Part". The prefix
            // grows with each level, which keeps nested entries distinct.
            out << prefix + action->text() + "/";
            out << entries(action->menu(), prefix + action->text() + "/");
        } else {
            out << prefix + action->text();
        }
    }
    return out;
}

// The main window's import, as far as the menu reaches it: by name.
class LiveLinkWindow : public QObject
{
    Q_OBJECT

  public slots:
    // Has to stay a slot under this name, since the call finds it through the meta-object. The
    // class is declared in a .cpp, which is why the file includes its own .moc at the end.
    void liveLinkImport() { ++imports; }

  public:
    int imports = 0;
};

// Searches depth first and returns the first match: the entries inside a submenu come before the
// submenu's own title, and the result is null when no text matches. The text has to match exactly,
// without the "Title/" prefix that entries() adds.
QAction* entry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->menu())
            if (QAction* inner = entry(action->menu(), text))
                return inner;
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The scene behind these tests is ModelA holding Unit (Knob and Knob2, both Chrome) and Body
// (Paint), then ModelB holding Door (Paint). Body lies in a model but in no unit, while Knob lies
// in both; the framing, pasting and moving tests depend on that difference.
class ViewContextMenuTest : public SceneModelTest
{
  protected:
    void SetUp() override
    {
        VContextServices::install(&services);
        VPromptService::install(&prompts);
        modelA = fixture.group("ModelA", tvkGROUP_MODEL);
        unit = fixture.group("Unit", tvkGROUP_ONE_UNIT);
        knob = fixture.instance("Knob", "Chrome");
        fixture.instance("Knob2", "Chrome");
        // Closes Unit, so that Body becomes its sibling in ModelA and not a third part of the
        // unit.
        fixture.end();
        body = fixture.instance("Body", "Paint");
        fixture.end();
        fixture.group("ModelB", tvkGROUP_MODEL);
        fixture.instance("Door", "Paint");
        fixture.end();
        rebuild();
        context->setRealtime(&realtime);
        context->setCamera(&camera);
        context->setCopiedMaterialId(-1);
        menu = std::make_unique<VRealtimeContextMenu>(context);
    }
    void TearDown() override
    {
        // The menu goes first, while the context still has the camera and the realtime context it
        // was made with. The pointers are cleared after that because the objects behind them are
        // members of this fixture and are destroyed before the base class is.
        menu.reset();
        api.paused = false;
        context->setSceneSelectionShown(false);
        context->setCopiedMaterialId(-1);
        context->setCamera(nullptr);
        context->setRealtime(nullptr);
        VPromptService::install(nullptr);
        VContextServices::install(nullptr);
    }

    // Sets up the pick the fake API answers with at this pixel. The object is named twice, by
    // pointer in the ray and by id in the hit, and both have to agree. It needs at least one
    // material, as the first one becomes the hit's material. The distance of 7.5 is the value the
    // Move Part test expects back.
    void aim(int x, int y, tvkObject* object)
    {
        ray.hit_object = object;
        api.hitX = x;
        api.hitY = y;
        api.hit.ray = &ray;
        api.hit.object_id = object->id;
        api.hit.material_id = object->materials.front().material_id;
        api.hit.distance = 7.5;
    }
    // Only the coordinates change; the other hit fields keep what the last aim() wrote. No test
    // here clicks at (-1, -1), so a click finds the background.
    void aimAtNothing() { api.hitX = api.hitY = -1; }
    // Adding the node is not enough: the menu counts a selection only while the context says it is
    // shown, so both are set here.
    void select(const char* name)
    {
        selection.add(node(name), false);
        context->setSceneSelectionShown(true);
    }
    QStringList menuAt(int x, int y) { return entries(menu->build(x, y)); }

    MenuServices services;
    VScriptedPromptService prompts;
    VRealtimeContext realtime{nullptr};
    // Takes the context while the fixture is being constructed, before SetUp() runs, so the base
    // class has to provide it by then.
    VCameraContext camera{context};
    std::unique_ptr<VRealtimeContextMenu> menu;
    tvkRay ray;
    tvkGroup* modelA = nullptr;
    tvkGroup* unit = nullptr;
    tvkObject* knob = nullptr;
    tvkObject* body = nullptr;
};

// These three lists are compared in order, so moving an entry in the menu means moving it here
// too. The material entries need a hit; the paste entries, when offered, follow directly after
// them.
const QStringList kMaterialEntries = {"Edit Material", "Copy Material", "Unlink Material",
                                      "Add Material to Library", "Select Parts With Material"};
// Offered on a hit or with a shown selection. The plain background gets just the first two.
const QStringList kVisibilityTail = {"Undo Hide Part", "Show All Parts", "Show Part in Scene Tree",
                                     "Show Only"};
// Need a hit and an unlocked camera; a shown selection does not take them away.
const QStringList kCameraEntries = {"Look At", "Look at Model Center", "Center and Fit Model"};

} // namespace

TEST_F(ViewContextMenuTest, TheEntriesFollowTheHitTheSelectionAndTheViewsState)
{
    struct Case {
        const char* name;
        bool hit;
        bool selected;
        bool paused;
        bool locked;
        bool copied;
        QStringList expected;
    };
    const QStringList partMenu = kMaterialEntries + QStringList{"Move Part", "Move Model", "Hide Part"} +
                                 kVisibilityTail + kCameraEntries + QStringList{"Delete Part"};
    // Each row changes the state in one or two ways, so a failing row points to its condition. The
    // second row has a copied material but no hit, and expects no paste entries: pasting needs a
    // part under the click. Pausing removes the move entries but leaves hiding and deleting.
    const Case cases[] = {
        {"background", false, false, false, false, false, {"Undo Hide Part", "Show All Parts"}},
        {"background with a selection", false, true, false, false, true,
         QStringList{"Move Selection", "Hide Selection"} + kVisibilityTail + QStringList{"Delete Selection"}},
        {"part", true, false, false, false, false, partMenu},
        {"part after a copy", true, false, false, false, true,
         kMaterialEntries +
             QStringList{"Paste Linked Material", "Paste Material", "Move Part", "Move Model", "Hide Part"} +
             kVisibilityTail + kCameraEntries + QStringList{"Delete Part"}},
        {"part while paused", true, false, true, false, false,
         kMaterialEntries + QStringList{"Hide Part"} + kVisibilityTail + kCameraEntries +
             QStringList{"Delete Part"}},
        {"part with a locked camera", true, false, false, true, false,
         kMaterialEntries + QStringList{"Move Part", "Move Model", "Hide Part"} + kVisibilityTail +
             QStringList{"Delete Part"}},
        {"part with a selection", true, true, false, false, false,
         kMaterialEntries + QStringList{"Move Part", "Move Model", "Move Selection", "Hide Selection"} +
             kVisibilityTail + kCameraEntries + QStringList{"Delete Selection"}},
        {"paused with a selection", false, true, true, false, false,
         QStringList{"Hide Selection"} + kVisibilityTail + QStringList{"Delete Selection"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture, so each of the five conditions is set again on every round
        // and nothing carries over from the row before.
        selection.clear(false);
        context->setSceneSelectionShown(false);
        // Door is not the part that gets clicked, which is Body. With both present, "Hide
        // Selection" and "Delete Selection" replace the part's entries, whereas "Move Part" stays
        // beside "Move Selection".
        if (c.selected)
            select("Door");
        api.paused = c.paused;
        camera.setLocked(c.locked);
        context->setCopiedMaterialId(c.copied ? fixture.materialId("Paint") : -1);
        if (c.hit)
            aim(4, 5, body);
        else
            aimAtNothing();
        EXPECT_EQ(menuAt(4, 5), c.expected);
    }
    // A selection the scene page does not show counts as none.
    selection.clear(false);
    selection.add(node("Door"), false);
    context->setSceneSelectionShown(false);
    api.paused = false;
    camera.setLocked(false);
    aimAtNothing();
    EXPECT_EQ(menuAt(4, 5), (QStringList{"Undo Hide Part", "Show All Parts"}));
}

TEST_F(ViewContextMenuTest, WithSubmenusTheGroupsMoveIntoMaterialMoveAndVisibility)
{
    services.config.enableRealtimeSubmenus = true;
    aim(4, 5, body);
    QStringList expected{"Material/"};
    for (const QString& text : kMaterialEntries)
        expected << "Material/" + text;
    expected << "Move/"
             << "Move/Move Part"
             << "Move/Move Model"
             << "Visibility/"
             << "Visibility/Hide Part";
    for (const QString& text : kVisibilityTail)
        expected << "Visibility/" + text;
    // The camera entries and the delete entry belong to no submenu and stay at the top level.
    expected << kCameraEntries << "Delete Part";
    EXPECT_EQ(menuAt(4, 5), expected);

    // Without submenus the groups are separated in one menu.
    services.config.enableRealtimeSubmenus = false;
    QMenu* flat = menu->build(4, 5);
    int separators = 0;
    for (QAction* action : flat->actions())
        separators += action->isSeparator() ? 1 : 0;
    EXPECT_EQ(separators, 5); // before move, before and after visibility, after the camera, the last
}

TEST_F(ViewContextMenuTest, ARightClickRunsTheMenuThroughThePromptService)
{
    VRealtimeImage image(context, nullptr);
    aimAtNothing();
    // The scripted prompt answers the menu with the entry at index 0, so no menu has to be shown
    // and clicked.
    prompts.menuChoices = {0}; // "Undo Hide Part"
    node("Body")->hide(false, true);
    ASSERT_EQ(node("Body")->hidden, 1);
    // Press and release are at the same pixel, so this is a click and not a drag.
    image.mousePress(9, 9, Qt::RightButton, 0);
    image.mouseRelease(9, 9, 0, 0);
    ASSERT_EQ(prompts.log.size(), 1);
    // The log also holds the items without text, which entries() leaves out; hence the empty
    // places after the two names.
    EXPECT_EQ(prompts.log.front(), "menu: Undo Hide Part | Show All Parts |  | ");
    EXPECT_EQ(node("Body")->hidden, 0);
}

TEST_F(ViewContextMenuTest, ShowOnlyKeepsTheClickedPartAndIsOneUndoStep)
{
    aim(4, 5, body);
    QMenu* built = menu->build(4, 5);
    entry(built, "Show Only")->trigger();
    EXPECT_EQ(node("Body")->hidden, 0);
    // ModelA stays visible because it contains Body. Its other child, Unit, is hidden, and so is
    // the whole of ModelB.
    EXPECT_EQ(node("ModelA")->hidden, 0);
    EXPECT_EQ(node("Unit")->hidden, 1);
    EXPECT_EQ(node("Door")->hidden, 1);
    EXPECT_EQ(node("ModelB")->hidden, 1);
    undo.undo();
    for (const char* name : {"Body", "ModelA", "Unit", "Knob", "Door", "ModelB"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(node(name)->hidden, 0);
    }
    // A single undo brought all six nodes back and left no step behind, so the hiding was recorded
    // as one step.
    EXPECT_EQ(undo.count(), 0);

    // With a shown selection the selection is kept instead.
    select("Door");
    // The click is still on Body, yet Door is what stays visible: a shown selection takes
    // precedence over the hit.
    menu->build(4, 5);
    menu->showOnly();
    EXPECT_EQ(node("Door")->hidden, 0);
    EXPECT_EQ(node("Body")->hidden, 1);
}

TEST_F(ViewContextMenuTest, CenterAndFitFramesTheUnitElseTheModelBox)
{
    // The boxes the engine keeps: the unit a 2 x 2 x 2 cube around (5, 0, 0), the model a
    // 4 x 4 x 4 cube around the origin.
    const double unitLow[3] = {4, -1, -1}, unitHigh[3] = {6, 1, 1};
    const double modelLow[3] = {-2, -2, -2}, modelHigh[3] = {2, 2, 2};
    std::copy(unitLow, unitLow + 3, unit->box_min);
    std::copy(unitHigh, unitHigh + 3, unit->box_max);
    std::copy(modelLow, modelLow + 3, modelA->box_min);
    std::copy(modelHigh, modelHigh + 3, modelA->box_max);
    camera.setFieldOfView(45.0f);
    const double tanHalf = std::tan(22.5 * std::numbers::pi / 180.0);
    struct Case {
        tvkObject* part;
        double centreX;
        double diagonal;
    };
    // The expected distance is the box's full diagonal divided by the tangent of half the field of
    // view, about 0.4142. The unit's edge of 2 gives sqrt(4 + 4 + 4) = 3.464 and a distance of
    // about 8.36; the model's edge of 4 gives 6.928 and about 16.73. Knob uses the unit's box
    // although it also lies in ModelA.
    const Case cases[] = {{knob, 5.0, std::sqrt(12.0)}, {body, 0.0, std::sqrt(48.0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part->name);
        aim(4, 5, c.part);
        menu->build(4, 5);
        menu->object_center_and_fit();
        EXPECT_NEAR(camera.distance(), c.diagonal / tanHalf, 1e-4);
        EXPECT_NEAR(camera.lookAt()[0], c.centreX, 1e-5);
        EXPECT_NEAR(camera.lookAt()[1], 0.0, 1e-5);
        EXPECT_NEAR(camera.lookAt()[2], 0.0, 1e-5);
    }
    // Look at Model Center moves the look-at point only.
    aim(4, 5, knob);
    // The last case left the look-at point at x = 0, so reaching 5 below proves a move, while the
    // distance has to stay what that case set.
    const float distance = camera.distance();
    menu->build(4, 5);
    menu->pick_pivot_object_center();
    EXPECT_NEAR(camera.lookAt()[0], 5.0, 1e-5);
    EXPECT_FLOAT_EQ(camera.distance(), distance);
}

TEST_F(ViewContextMenuTest, PastingOnAUnitCopiesOnceAndAFailedCopyChangesNothing)
{
    const int paint = fixture.materialId("Paint");
    const int chrome = fixture.materialId("Chrome");
    context->setCopiedMaterialId(paint);
    aim(4, 5, knob);
    menu->build(4, 5);
    menu->pasteMaterial();
    // The pasted material has a new id, neither the copied one nor the old one. Knob2 gets the
    // same id, so the unit shares one copy. The node and the engine's object have to change
    // together, and undo has to restore both.
    const int copy = node("Knob")->materialId;
    EXPECT_NE(copy, paint);
    EXPECT_NE(copy, chrome);
    EXPECT_EQ(node("Knob2")->materialId, copy);
    EXPECT_EQ(knob->materials.front().material_id, copy);
    undo.undo();
    EXPECT_EQ(node("Knob")->materialId, chrome);
    EXPECT_EQ(knob->materials.front().material_id, chrome);

    // Linking on a unit gives it the material itself.
    menu->linkMaterial();
    EXPECT_EQ(node("Knob2")->materialId, paint);
    // Puts Chrome back, so that the failed paste below is measured against a known material.
    undo.undo();

    // A copied id the engine no longer knows: no copy, nothing changes.
    context->setCopiedMaterialId(4242);
    // Comparing the count makes sure the failed paste leaves no empty undo step.
    const int steps = undo.count();
    menu->pasteMaterial();
    EXPECT_EQ(node("Knob")->materialId, chrome);
    EXPECT_EQ(knob->materials.front().material_id, chrome);
    EXPECT_EQ(undo.count(), steps);
}

TEST_F(ViewContextMenuTest, CopyMaterialTakesTheHitsMaterialAndTheBackgroundClearsIt)
{
    aim(4, 5, body);
    menu->build(4, 5);
    menu->copyMaterial();
    EXPECT_EQ(context->copiedMaterialId(), fixture.materialId("Paint"));
    aimAtNothing();
    // There is no new build before this call, so the slot has to look at the hit when it runs and
    // not reuse the one from the build.
    menu->copyMaterial();
    EXPECT_EQ(context->copiedMaterialId(), -1);
}

TEST_F(ViewContextMenuTest, ANewSceneForgetsTheCopiedMaterial)
{
    aim(4, 5, body);
    menu->build(4, 5);
    menu->copyMaterial();
    ASSERT_EQ(context->copiedMaterialId(), fixture.materialId("Paint"));
    context->emitNewScene();
    EXPECT_EQ(context->copiedMaterialId(), -1);
    EXPECT_FALSE(menuAt(4, 5).contains("Paste Material"));
}

TEST_F(ViewContextMenuTest, MovePartStartsOnTheSelectableNodeAndKeepsTheHitDistance)
{
    VMoveTool tool(context);
    aim(4, 5, knob);
    tool.movePartAt(4, 5);
    EXPECT_EQ(tool.mode(), VMoveTool::Moving);
    ASSERT_EQ(tool.movedNodes().size(), 1u);
    EXPECT_EQ(tool.movedNodes().front(), node("Unit")); // a part of a unit moves the unit
    EXPECT_TRUE(tool.keepsDistance());
    EXPECT_DOUBLE_EQ(tool.dragDistance(), 7.5);
    EXPECT_EQ(tool.pressX(), 4);
    EXPECT_EQ(tool.pressY(), 5);

    aimAtNothing();
    // A miss also ends the move that is under way: the tool was moving Unit and is idle
    // afterwards.
    tool.movePartAt(40, 50);
    EXPECT_EQ(tool.mode(), VMoveTool::Idle);
    // A selection move keeps no distance.
    select("Door");
    tool.moveSelection();
    EXPECT_FALSE(tool.keepsDistance());
}

TEST_F(ViewContextMenuTest, TheSlotsWithoutAnEntryAreReachedByName)
{
    aim(4, 5, body);
    menu->build(4, 5);
    // No main window, or one without the import: nothing happens.
    QObject plain;
    // invokeMethod returns true when the slot was found and called, so this checks that the menu's
    // slot runs through without a usable window, not that an import took place.
    for (QObject* window : {static_cast<QObject*>(nullptr), &plain}) {
        context->setMainWindow(window);
        EXPECT_TRUE(QMetaObject::invokeMethod(menu.get(), "import_linked"));
    }
    LiveLinkWindow window;
    context->setMainWindow(&window);
    EXPECT_TRUE(QMetaObject::invokeMethod(menu.get(), "import_linked"));
    // The window is a local object, so the context must let go of it before the test ends.
    context->setMainWindow(nullptr);
    EXPECT_EQ(window.imports, 1);

    // Drops earlier writes, because the comparison below is with the complete list.
    api.extraWrites.clear();
    EXPECT_TRUE(QMetaObject::invokeMethod(menu.get(), "add_object_to_render_layer"));
    EXPECT_EQ(api.extraWrites, (std::vector<std::pair<int, int>>{{RTX_CODE_13, 1}}));

    MessageLog log;
    EXPECT_TRUE(QMetaObject::invokeMethod(menu.get(), "part_info"));
    // The names may be spread over several messages, so these are joined before the search. The
    // dump has to cover the whole scene, not just the clicked Body.
    std::string dumped;
    for (const std::string& text : log.infos)
        dumped += text;
    for (const char* name : {"ModelA", "Unit", "Knob", "Body", "ModelB", "Door"})
        EXPECT_NE(dumped.find(name), std::string::npos) << name;
    // For these slots the test checks only that they can be called by name, not what they do.
    for (const char* name : {"refresh_render", "dummy", "showSelectionInSceneTree"})
        EXPECT_TRUE(QMetaObject::invokeMethod(menu.get(), name)) << name;
}

#include "ViewContextMenuTest.moc"
