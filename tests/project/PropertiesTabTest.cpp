// The properties tab under the scene tree and its panels over a hand-made fixture scene: which
// tabs a selection shows, the scene panel's file renaming and units, the position panel's
// fields and undo steps, the object panel's render layers, names and rounded edges, and the
// scene-set panel's renaming and camera.
#include "SceneModelTestSupport.h"
#include "VCameraContext.h"
#include "VCameraProperties.h"
#include "VConfigurationContext.h"
#include "VDoubleSliderEdit.h"
#include "VDoubleSpinBox.h"
#include "VModelProperties.h"
#include "VObjectProperties.h"
#include "VProjectMaterialView.h"
#include "VPropertiesTab.h"
#include "VRealtimeContext.h"
#include "VScenePage.h"
#include "VSceneSetProperties.h"
#include "VSceneTreeWidget.h"
#include "VSceneTreeWidgetItem.h"
#include "VScriptedPromptService.h"
#include "VTransformationProperties.h"

#include "scene/tvk_group.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <memory>

namespace
{

// The fixture's render API, answering what the panels ask of the engine: the scene units, the
// rounded edges of objects, and object moves (kept in the objects, so their bounds follow).
class PanelApi : public SceneModelApi
{
  public:
    using SceneModelApi::SceneModelApi;

    // Both overrides below work on this value, and a test may also set it directly to act as an
    // engine whose units changed behind the panel.
    float units = 1.0f;
    struct Edges {
        int objectId;
        float radius;
        float angle;
    };
    // Each write is logged here and not copied into edges, so a later read still gives the value
    // the test planted. A test can thus tell what the panel sent from what it read.
    std::vector<Edges> edgeWrites;
    // Keyed by object id, with the radius first and the angle second. An id without an entry
    // stands for an object the engine has no rounded edges for.
    std::map<int, std::pair<float, float>> edges;

    bool get_settings(tvkRT_settings* s, tvkRT_settings_mask mask, int extra) override
    {
        // The units are answered only when the mask asks for the extra setting and that setting is
        // the scene units. The call then returns without the base class, so other bits in the same
        // mask would leave their part of s unfilled.
        if ((mask & RTSET_EXTRA) && extra == RTX_SCENE_UNITS) {
            s->extra.f = units;
            return true;
        }
        return SceneModelApi::get_settings(s, mask, extra);
    }
    bool set_settings(const tvkRT_settings* s, tvkRT_settings_mask mask, int extra) override
    {
        // Unlike the read, a write of the units is kept here and still goes on to the base class.
        if ((mask & RTSET_EXTRA) && extra == RTX_SCENE_UNITS)
            units = s->extra.f;
        return SceneModelApi::set_settings(s, mask, extra);
    }
    bool get_object_rounded_edges(int objectId, float* radius, float* angle) override
    {
        const auto found = edges.find(objectId);
        // Returning false leaves radius and angle as the caller set them, so the caller must bring
        // its own starting values.
        if (found == edges.end())
            return false;
        *radius = found->second.first;
        *angle = found->second.second;
        return true;
    }
    bool set_object_rounded_edges(int objectId, float radius, float angle) override
    {
        edgeWrites.push_back({objectId, radius, angle});
        return true;
    }
    bool set_object_transform(int objectId, const double matrix[16], const double local[16],
                              bool fast) override
    {
        // The move is written into the scene object itself because bounds are worked out from
        // there; without it, centring and snapping would measure the old place. An id that finds
        // no object skips this step and is still passed on. The local matrix is not kept here.
        if (tvkObject* object = tvk_object_from_id(fixture.scene(), objectId)) {
            object->has_transform = true;
            std::copy(matrix, matrix + 16, object->full);
        }
        return SceneModelApi::set_object_transform(objectId, matrix, local, fast);
    }
};

// Base of the panel tests. It puts PanelApi in place of the plain fixture API, gives the context a
// camera and a realtime context, and scripts the message boxes. A test adds its scene first, then
// rebuilds, then makes a page or a single panel.
class PropertiesTest : public SceneModelTest
{
  protected:
    PropertiesTest() : panelApi(fixture), camera(context), realtime(context)
    {
        // The context and the manager are each given the API. If one were left out, its calls
        // would go past PanelApi and its logs and stored values would not match what the panels
        // did.
        context->setRealtimeApi(&panelApi);
        manager.set_render_api(&panelApi);
        context->setCamera(&camera);
        context->setRealtime(&realtime);
        // Several tests rename the scene through the context, so the name found at the start is
        // kept for the destructor to put back.
        previousFileName = context->fileName();
    }
    ~PropertiesTest() override
    {
        // The page goes first. As a member it would otherwise live until after this body, when the
        // context's camera and realtime pointers are already null.
        page.reset();
        context->setFileName(previousFileName);
        // The camera and realtime contexts are members of this fixture, and a configuration is a
        // local of the test that sets it. The context drops the three pointers so that none
        // outlasts its object.
        context->setCamera(nullptr);
        context->setRealtime(nullptr);
        context->setConfiguration(nullptr);
    }

    // Two models of two and one parts, a lamp model, a scene set, two cameras.
    void buildScene()
    {
        // The number after the material is the triangle count of the part. The parts outside the
        // scene set add up to 4 + 2 + 6 = 12, and the grille below brings the total to 14.
        fixture.group("Speaker", tvkGROUP_KEEP_ROW);
        fixture.instance("Woofer", "Paint", 4);
        fixture.instance("Tweeter", "Metal", 2);
        fixture.end();
        fixture.group("Stand", tvkGROUP_KEEP_ROW);
        fixture.instance("Base", "Paint", 6);
        fixture.end();
        fixture.group("Lamp", tvkGROUP_KEEP_ROW);
        fixture.light("Bulb", "Lamp");
        fixture.end();
        // The scene set is a group with an extra flag; the last argument is the set's name, which
        // the scene-set panel shows and which here equals the group's own name.
        fixture.group("Variant", tvkGROUP_KEEP_ROW | tvkGROUP_SCENE_SET, "Variant");
        fixture.instance("Grille", "Paint", 2);
        fixture.end();
        fixture.camera("active");
        fixture.camera("Camera 1");
        fixture.camera("Camera 2");
        // The nodes and tree rows come from the fixture's content, so this follows the last
        // addition.
        rebuild();
    }
    // Needs a rebuilt scene, since the rows are made here once. A second call destroys the first
    // page, and row pointers taken from it go with it.
    VScenePage& makePage()
    {
        page = std::make_unique<VScenePage>(context);
        page->rebuildTree();
        return *page;
    }
    // Searches the whole tree for the exact text and returns the first match, or null if there is
    // none. With two rows of the same text the second cannot be reached this way.
    VSceneTreeWidgetItem* row(const char* name) const
    {
        const QList<QTreeWidgetItem*> found =
            page->tree()->findItems(QString::fromUtf8(name), Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : static_cast<VSceneTreeWidgetItem*>(found.constFirst());
    }
    // As a click does: the old selection goes without a signal of its own.
    void select(std::initializer_list<const char*> names)
    {
        {
            // The blocker's scope ends before the loop, so clearing is silent but each setSelected
            // signals. A signal for the empty selection would bring up the Scene tab in between,
            // and "another object keeps Position" could not hold. With two names the page first
            // sees one row selected, then both. Names must exist, as row() is not checked for
            // null.
            const QSignalBlocker quiet(page->tree());
            page->tree()->clearSelection();
        }
        for (const char* name : names)
            row(name)->setSelected(true);
    }
    QStringList tabTexts() const
    {
        QStringList texts;
        QTabWidget* tabs = page->properties()->tabs();
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
        return texts;
    }
    QString currentTab() const
    {
        QTabWidget* tabs = page->properties()->tabs();
        return tabs->tabText(tabs->currentIndex());
    }

    // These members stand before page and are named in the constructor's initialiser list in the
    // same order in which they are built.
    PanelApi panelApi;
    VCameraContext camera;
    VRealtimeContext realtime;
    // Also keeps the text each text prompt offered.
    struct Prompts : VScriptedPromptService {
        std::optional<QString> askText(const TextRequest& request, QWidget* parent) override
        {
            // Recorded before the scripted answer is taken, so a prompt that is asked again after
            // a refused name leaves one entry for each time it was asked.
            offered << request.initialText;
            return VScriptedPromptService::askText(request, parent);
        }
        QStringList offered;
    } prompts;
    // Holds the address of prompts, so it must be declared after it: it is then built later and
    // destroyed earlier.
    VPromptServiceGuard promptGuard{&prompts};
    // Stays null until makePage() runs. The tests of a single panel never make a page, and row(),
    // select() and the tab helpers must not be used there.
    std::unique_ptr<VScenePage> page;
    QString previousFileName;
};

tvkMatrix scaled(double x, double y, double z)
{
    tvkMatrix m;
    m.scale(x, y, z);
    return m;
}

// The offsets end up in elements 12, 13 and 14 of the sixteen values, which is where the tests
// look for x, y and z.
tvkMatrix moved(double x, double y, double z)
{
    tvkMatrix m;
    m.translate(x, y, z);
    return m;
}

} // namespace

// ---------------------------------------------------------------- the tabs

TEST_F(PropertiesTest, TheTabsFollowTheTreeSelection)
{
    buildScene();
    makePage();
    EXPECT_EQ(tabTexts(), (QStringList{"Scene", "Materials"})) << "at start";
    EXPECT_EQ(currentTab(), QStringLiteral("Scene"));

    // The steps run in order and each starts from the tab the step before left open, so moving or
    // removing one changes what the later ones test.
    struct Step {
        const char* what;
        std::function<void()> act;
        QStringList tabs; // "Materials" is always there, as the last tab
        QString current;
    };
    QTabWidget* tabs = page->properties()->tabs();
    // Position survives from Woofer to Base because both selections have that tab. After the
    // camera, which has no Position tab, the choice is forgotten and two cameras open on
    // Properties. Materials is present for each selection and so stays open when a camera is
    // picked, but a scene set and the empty selection bring their own tab to the front.
    const Step steps[] = {
        {"one object", [&] { select({"Woofer"}); }, {"Properties", "Position"}, "Properties"},
        {"the user opens Position",
         [&] { tabs->setCurrentIndex(1); },
         {"Properties", "Position"},
         "Position"},
        {"another object keeps Position", [&] { select({"Base"}); }, {"Properties", "Position"}, "Position"},
        {"one camera", [&] { select({"Camera 1"}); }, {"Camera"}, "Camera"},
        {"two cameras",
         [&] {
             select({"Camera 1", "Camera 2"});
         },
         {"Properties", "Position"},
         "Properties"},
        {"a scene set", [&] { select({"Variant"}); }, {"Scene Set"}, "Scene Set"},
        {"a group", [&] { select({"Speaker"}); }, {"Properties", "Position"}, "Properties"},
        {"the Models row", [&] { select({"Models"}); }, {"Scene"}, "Scene"},
        {"a light", [&] { select({"Bulb"}); }, {"Properties", "Position"}, "Properties"},
        {"the user opens Materials",
         [&] { tabs->setCurrentIndex(tabs->count() - 1); },
         {"Properties", "Position"},
         "Materials"},
        {"a camera keeps Materials open", [&] { select({"Camera 2"}); }, {"Camera"}, "Materials"},
        {"a scene set shows its own panel", [&] { select({"Variant"}); }, {"Scene Set"}, "Scene Set"},
        {"nothing", [&] { page->tree()->clearSelection(); }, {"Scene"}, "Scene"},
    };
    // What the dock around may ask for stays the same whichever panels show.
    const QSize hint = page->properties()->sizeHint();
    for (const Step& step : steps) {
        // The checks of the steps share the same lines, so a failure needs the step's name to be
        // told apart.
        SCOPED_TRACE(step.what);
        step.act();
        // The expected lists leave out the last tab, and it is added here: the camera step, for
        // example, expects "Camera", "Materials".
        EXPECT_EQ(tabTexts(), step.tabs + QStringList{"Materials"});
        EXPECT_EQ(currentTab(), step.current);
        EXPECT_EQ(page->properties()->sizeHint(), hint);
    }
    EXPECT_EQ(tabs->widget(tabs->count() - 1), static_cast<QWidget*>(page->properties()->materialView()))
        << "the Materials tab shows the in-project material view";

    // The scene panel was refreshed for the empty selection: 4 + 2 + 6 + 2 triangles in four
    // parts (the scene set's grille counts while it is not excluded).
    VModelProperties* scene = page->properties()->modelProperties();
    // Compared with the manager's own totals, so this checks that the panel passes them on.
    EXPECT_EQ(scene->partsLabel()->text(), QString::number(manager.counted_instances()));
    EXPECT_EQ(scene->trianglesLabel()->text(), QString::number(manager.polygon_total()));
    // A floor of 12, the 4 + 2 + 6 triangles outside the scene set, guards against both sides
    // agreeing on zero.
    EXPECT_GE(manager.polygon_total(), 12);

    // The panels got what the tree selected.
    select({"Camera 2"});
    EXPECT_EQ(page->properties()->cameraProperties()->camera(), manager.find_camera_node("Camera 2"));
    select({"Variant"});
    EXPECT_EQ(page->properties()->sceneSetProperties()->sceneSet(), QStringLiteral("Variant"));
    EXPECT_EQ(page->properties()->sceneSetProperties()->nameEdit()->text(), QStringLiteral("Variant"));
}

// Through the page as the user goes: a part picked in the tree, 1 typed into Translation X;
// the part's object reaches the engine moved by 1, and undo puts it back.
TEST_F(PropertiesTest, ATranslationTypedForAPartMovesItsObjectAndUndoPutsItBack)
{
    buildScene();
    makePage();
    select({"Woofer"});
    // Kept as the node so that its objectId can be compared with the id the engine receives.
    VNode* woofer = row("Woofer")->node;
    QTabWidget* tabs = page->properties()->tabs();
    tabs->setCurrentWidget(page->properties()->transformationProperties());
    // Fields 0 to 2 are the translation, 3 to 5 the rotation and 6 to 8 the scale ratios, each in
    // the order x, y, z.
    VDoubleSpinBox* x = page->properties()->transformationProperties()->field(0);
    ASSERT_TRUE(x->isEnabled());
    // Transforms sent before the edit are dropped, so that the checks below can only be met by
    // what the edit sends.
    panelApi.objectTransforms.clear();
    x->setValue(1.0);
    ASSERT_FALSE(panelApi.objectTransforms.empty());
    EXPECT_EQ(panelApi.objectTransforms.back().first, woofer->objectId);
    // Element 12 of the matrix is the x translation. The last entry is read because an edit may
    // send more than one transform.
    EXPECT_DOUBLE_EQ(panelApi.objectTransforms.back().second.data()[12], 1.0);
    // The undo sends a transform of its own, so the last entry is now the one that puts the object
    // back at 0.
    undo.undo();
    EXPECT_DOUBLE_EQ(panelApi.objectTransforms.back().second.data()[12], 0.0);
    EXPECT_DOUBLE_EQ(x->value(), 0.0) << "the field followed the undo";
}

// A rename typed into the panel shows in the tree; its undo brings the old name back to the
// node, the tree row and the panel's field alike.
TEST_F(PropertiesTest, UndoingARenameShowsTheOldNameInTheTreeAndThePanel)
{
    buildScene();
    makePage();
    select({"Woofer"});
    VSceneTreeWidgetItem* woofer = row("Woofer");
    QLineEdit* name = page->properties()->objectProperties()->nameEdit();
    name->setText("Driver");
    // Setting the text of a line edit from code does not emit editingFinished, so the test emits
    // it to do what Enter or leaving the field would.
    emit name->editingFinished();
    // Asserted rather than expected: if the rename had not reached the row and the node, the old
    // names would still be there and the checks after the undo would prove nothing.
    ASSERT_EQ(woofer->text(0), QStringLiteral("Driver"));
    ASSERT_EQ(woofer->node->name, QByteArray("Driver"));
    undo.undo();
    EXPECT_EQ(woofer->node->name, QByteArray("Woofer"));
    EXPECT_EQ(woofer->text(0), QStringLiteral("Woofer"));
    EXPECT_EQ(name->text(), QStringLiteral("Woofer"));
}

// Undoing a change of the scene units tells whoever shows the scene's information; the page
// shows it again only while nothing but the scene is selected.
TEST_F(PropertiesTest, AnUndoneUnitChangeRefreshesTheSceneInformation)
{
    buildScene();
    makePage();
    // The test makes this connection itself. With the page as the receiver, Qt drops it when the
    // page is destroyed.
    QObject::connect(&undo, &VUndo::sceneUnitsRestored, page.get(), &VScenePage::refreshSceneInformation);
    VModelProperties* scene = page->properties()->modelProperties();
    panelApi.units = 100.0f;
    // The undo step carries the units to go back to. The engine stands at 100, centimetres, and
    // the step holds 39.37008, so after the undo the label must read Inches. No node belongs to
    // such a step, hence -1 and null.
    undo.push(UndoCorrelateUnits, -1, nullptr)->units = 39.37008f;
    undo.undo();
    EXPECT_EQ(scene->unitsLabel()->text(), QStringLiteral("Inches"));

    select({"Woofer"});
    // The same kind of undo with a part selected: the units do change, but the tabs must stay
    // those of the part and not jump to the Scene tab.
    undo.push(UndoCorrelateUnits, -1, nullptr)->units = 1000.0f;
    undo.undo();
    EXPECT_EQ(tabTexts(), (QStringList{"Properties", "Position", "Materials"}))
        << "the selection stays shown";
    // Back on the Models row the scene panel shows again, and the next undo must reach its label
    // as the first one did.
    select({"Models"});
    undo.push(UndoCorrelateUnits, -1, nullptr)->units = 3.28084f;
    undo.undo();
    EXPECT_EQ(scene->unitsLabel()->text(), QStringLiteral("Feet"));
}

// A rebuild of the scene's tree destroys the nodes the panels show, even without a scene
// change the page hears of: the tab lets them go and shows the scene.
TEST_F(PropertiesTest, ARebuildOfTheNodesTakesTheirPanelsAway)
{
    buildScene();
    makePage();
    // Two nodes from different groups, so the tab holds more than one pointer that the rebuild
    // will make invalid.
    select({"Woofer", "Base"});
    ASSERT_EQ(page->properties()->shownNodes().size(), 2);
    // Called on the manager directly, with no word to the page. Pointers to nodes taken before
    // this line must not be used after it.
    manager.rebuild_tree();
    EXPECT_TRUE(page->properties()->shownNodes().isEmpty());
    EXPECT_EQ(tabTexts(), (QStringList{"Scene", "Materials"}));
    EXPECT_EQ(page->properties()->transformationProperties()->shownNode(), nullptr);
}

// Runs the scene panel by itself, without a page. The two parts have 4 and 10 triangles, so it
// must show 14 triangles and 2 parts.
TEST_F(PropertiesTest, SceneUnitsAndCountsShowAsTheScenesOwn)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("A", "Paint", 4);
    fixture.instance("B", "Paint", 10);
    fixture.end();
    rebuild();
    VModelProperties panel(context);
    struct Case {
        float factor;
        const char* text;
    };
    // The factor is how many units make one metre, so 100 is centimetres and 39.37008 is inches. A
    // factor without a name shows as Unknown, and 39.5 shows that a value merely close to inches
    // is not taken for it.
    const Case cases[] = {{1.0f, "Meter"},       {100.0f, "Centimeter"}, {1000.0f, "Millimeter"},
                          {39.37008f, "Inches"}, {3.28084f, "Feet"},     {2.5f, "Unknown"},
                          {39.5f, "Unknown"}};
    for (const Case& unit : cases) {
        // The units change inside the fake engine without a signal, so the panel has to be
        // refreshed to read them.
        panelApi.units = unit.factor;
        panel.refresh();
        EXPECT_EQ(panel.unitsLabel()->text(), QString::fromUtf8(unit.text)) << unit.factor;
    }
    EXPECT_EQ(panel.trianglesLabel()->text(), QStringLiteral("14"));
    EXPECT_EQ(panel.partsLabel()->text(), QStringLiteral("2"));
}

// ---------------------------------------------------------------- the scene file's name

TEST_F(PropertiesTest, RenamingTheSceneMovesItsFileOrRefusesWithTheOldName)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir dir(folder.path());
    // Makes a file of five bytes and reports whether both the opening and the writing worked. The
    // file is closed when the lambda returns, so nothing holds it open while it is renamed.
    auto touch = [&dir](const QString& name) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write("scene") == 5;
    };
    ASSERT_TRUE(touch("other.bip"));
    VModelProperties panel(context);
    // The scripted prompts log a box as its kind, its title and its text, joined by a colon and a
    // space.
    const QString refused = QStringLiteral("warning: Name: Please input a valid name.");
    struct Case {
        QString typed;
        QString file;       // the scene's file name afterwards
        QString message;    // the box shown, if any
        QString shown = {}; // the field afterwards, when not the file's name
    };
    // A missing ending is added, and a lone trailing dot does not double it: "part." gives
    // part.bip. An ending already there in other capitals stays as typed, while another ending is
    // kept and extended, so model.obj becomes model.obj.bip. Blank names and names that would
    // leave the folder are refused. Typing "scene" names the same file, so nothing moves and the
    // field keeps the typed text.
    const Case cases[] = {
        {"part", "part.bip", ""},
        {"part.", "part.bip", ""},
        {"Part.BIP", "Part.BIP", ""},
        {"model.obj", "model.obj.bip", ""},
        {"   ", "scene.bip", refused},
        {"", "scene.bip", refused},
        {"other", "scene.bip", "warning: Name: File other.bip already exists. Please use another name."},
        {"../x", "scene.bip", refused},
        {"a/b", "scene.bip", refused},
        {"..", "scene.bip", refused},
        {"scene", "scene.bip", "", "scene"},
    };
    for (const Case& rename : cases) {
        SCOPED_TRACE(rename.typed.toStdString());
        // Each case starts from the same two files. What the last case renamed is removed, and
        // other.bip stays as the name that is already taken.
        for (const QString& name : dir.entryList({"*"}, QDir::Files))
            if (name != QLatin1String("other.bip"))
                QFile::remove(dir.filePath(name));
        ASSERT_TRUE(touch("scene.bip"));
        // The name must be set before the refresh, which fills the field from it.
        context->setFileName(dir.filePath("scene.bip"));
        panel.refresh();
        prompts.log.clear();
        panel.nameEdit()->setText(rename.typed);
        // Called directly, since setText alone does not finish an edit.
        panel.nameEditingFinished();
        EXPECT_EQ(context->fileName(), dir.filePath(rename.file));
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(rename.file))) << "the file is where the name says";
        // Two files means other.bip and the scene. A copy in place of a move would leave three,
        // and writing over other.bip would leave one.
        EXPECT_EQ(dir.entryList({"*"}, QDir::Files).size(), 2) << "nothing copied or lost";
        EXPECT_EQ(panel.nameEdit()->text(), rename.shown.isEmpty() ? rename.file : rename.shown);
        EXPECT_EQ(prompts.log, rename.message.isEmpty() ? QStringList() : QStringList{rename.message});
    }
    // The "../x" case would have put its file beside the temporary folder, where the count above
    // does not look.
    EXPECT_FALSE(QFileInfo::exists(QDir(folder.path() + "/..").filePath("x.bip")));

    // The file system refuses the move (a name longer than a file name may be).
    const QString tooLong(300, QLatin1Char('n'));
    // The last case left scene.bip in place, so there is a real file whose move can fail. The 300
    // letters and the ending make 304 characters, above the 255 that common file systems allow.
    context->setFileName(dir.filePath("scene.bip"));
    panel.refresh();
    prompts.log.clear();
    panel.nameEdit()->setText(tooLong);
    panel.nameEditingFinished();
    EXPECT_EQ(context->fileName(), dir.filePath("scene.bip"));
    // After a failed move both the context and the field must show the old name, or the next save
    // would go to a file that was never made.
    EXPECT_EQ(panel.nameEdit()->text(), QStringLiteral("scene.bip"));
    EXPECT_EQ(prompts.log,
              QStringList{QStringLiteral("warning: Name: File scene.bip could not be renamed to %1.bip.\n"
                                         "Please check permissions.")
                              .arg(tooLong)});

    // Leaving the field while the program quits changes nothing.
    context->setQuitting(true);
    panel.nameEdit()->setText("quit");
    panel.nameEditingFinished();
    // Switched back before the check, so that a failure there cannot leave the context quitting
    // while the fixture is torn down.
    context->setQuitting(false);
    EXPECT_EQ(context->fileName(), dir.filePath("scene.bip"));
}

// A scene counts as unsaved here because the file its name points to does not exist. There is
// nothing to move, so a rename changes the name alone and points it into the configured scene
// folder.
TEST_F(PropertiesTest, AnUnsavedSceneIsNamedIntoTheScenesFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir dir(folder.path());
    ASSERT_TRUE(dir.mkpath("scenes"));
    VConfigurationContext configuration(5, folder.path());
    configuration.setSaveOnExit(false);
    configuration.sceneFolder = dir.filePath("scenes");
    context->setConfiguration(&configuration);
    // Neither the work folder nor the file in it is made, and the last check sees that the panel
    // did not make them either.
    context->setFileName(dir.filePath("work/startup.bip"));
    QFile taken(dir.filePath("scenes/taken.bip"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();

    VModelProperties panel(context);
    panel.refresh();
    panel.nameEdit()->setText("taken");
    panel.nameEditingFinished();
    // The clash is with scenes/taken.bip, so the name is looked up in the folder the scene would
    // go to and not in the one it comes from. After the refusal the old path stays.
    EXPECT_EQ(context->fileName(), dir.filePath("work/startup.bip"));
    EXPECT_EQ(prompts.log,
              QStringList{"warning: Name: File taken.bip already exists. Please use another name."});

    panel.nameEdit()->setText("chair");
    panel.nameEditingFinished();
    EXPECT_EQ(context->fileName(), dir.filePath("scenes/chair.bip"));
    EXPECT_EQ(QDir(dir.filePath("scenes")).entryList(QDir::Files), QStringList{"taken.bip"})
        << "no file made";
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("work")));
}

// ---------------------------------------------------------------- the position panel

class PositionTest : public PropertiesTest
{
  protected:
    // Two groups of one part each, and a group that holds just a light. The groups let a test edit
    // one node while another stays still, and the lamp gives a selection without geometry.
    void SetUp() override
    {
        fixture.group("A", tvkGROUP_KEEP_ROW);
        partA = fixture.instance("PartA", "Paint", 2);
        fixture.end();
        fixture.group("B", tvkGROUP_KEEP_ROW);
        partB = fixture.instance("PartB", "Paint", 2);
        fixture.end();
        fixture.group("Lamp", tvkGROUP_KEEP_ROW);
        fixture.light("Bulb", "Lamp");
        fixture.end();
        rebuild();
        // Made after the rebuild, so that the nodes exist before the panel does.
        panel = std::make_unique<VTransformationProperties>(context);
    }
    double translationX(const char* name) { return node(name)->matrix.data()[12]; }
    // Ten values in the order the expected lists use: translation, rotation, scale ratios, and the
    // uniform scale last.
    std::vector<double> shown() const
    {
        std::vector<double> values;
        for (int i = 0; i < 9; ++i)
            values.push_back(panel->field(i)->value());
        values.push_back(panel->uniformScale());
        return values;
    }

    tvkObject* partA = nullptr;
    tvkObject* partB = nullptr;
    // A member of the derived fixture, so it is destroyed before the PropertiesTest destructor
    // clears the pointers in the context.
    std::unique_ptr<VTransformationProperties> panel;
};

TEST_F(PositionTest, TheFieldsSplitTheTransformIntoRatiosAndTheSmallestScale)
{
    struct Case {
        const char* what;
        tvkMatrix transform;
        std::vector<double> expected; // translation, rotation, scale ratios, uniform
    };
    tvkMatrix turned;
    turned.rotate_deg(0, 90, 0);
    // The uniform scale is the smallest of the three, and the fields hold each scale divided by
    // it. A scale of 2, 2, 2 gives uniform 2 with ratios 1, 1, 1, while 1, 2, 4 gives uniform 1
    // and leaves the ratios at 1, 2, 4.
    const Case cases[] = {
        {"scale 2 everywhere", scaled(2, 2, 2), {0, 0, 0, 0, 0, 0, 1, 1, 1, 2}},
        {"scale 1, 2, 4", scaled(1, 2, 4), {0, 0, 0, 0, 0, 0, 1, 2, 4, 1}},
        {"a tiny move", moved(0.000004, 3, -2), {0, 3, -2, 0, 0, 0, 1, 1, 1, 1}},
        {"a quarter turn about y", turned, {0, 0, 0, 0, 90, 0, 1, 1, 1, 1}},
    };
    VNode* model = node("A");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written straight into the node, past the panel and the undo stack, so the count checked
        // at the end comes from showing alone.
        manager.set_node_matrices(model, c.transform, c.transform);
        panel->setNodes({model});
        const std::vector<double> values = shown();
        for (int i = 0; i < 10; ++i)
            EXPECT_NEAR(values[i], c.expected[i], 1e-4) << "field " << i;
    }
    EXPECT_EQ(undo.count(), 0) << "showing a node is no edit";
}

TEST_F(PositionTest, ARunOfOneKindOnOneNodeIsOneUndoStep)
{
    VNode* a = node("A");
    panel->setNodes({a});
    // Each step adds 0.1 and is an edit of its own. Three of them reach 0.3 and must still be
    // joined into one undo step.
    for (int step = 0; step < 3; ++step)
        panel->field(0)->stepUp();
    EXPECT_NEAR(translationX("A"), 0.3, 1e-9);
    EXPECT_EQ(undo.count(), 1);
    undo.undo();
    EXPECT_NEAR(translationX("A"), 0.0, 1e-9);
    EXPECT_NEAR(panel->field(0)->value(), 0.0, 1e-9) << "the undo refreshed the field";
    // An undo takes its step off the stack, so the count is back at 0. It would be 1 if refreshing
    // the field had counted as an edit.
    EXPECT_EQ(undo.count(), 0) << "the refresh pushed nothing";

    // A rotation and then a translation are two steps; the same kind on another node too.
    panel->field(4)->setValue(30.0);
    // Field 4 is the rotation about y and field 1 the y translation. The change of kind ends the
    // first run, so two steps are on the stack.
    panel->field(1)->setValue(2.0);
    EXPECT_EQ(undo.count(), 2);
    panel->setNodes({node("B")});
    // The same field as the last edit but on node B. If steps were joined by kind alone, this
    // would melt into A's move and the count would stay 2.
    panel->field(1)->setValue(5.0);
    EXPECT_EQ(undo.count(), 3);
    undo.undo();
    EXPECT_NEAR(node("B")->matrix.data()[13], 0.0, 1e-9);
    // Steps come off in reverse order: first B's move, then A's move by 2, then A's turn by 30
    // degrees.
    EXPECT_NEAR(a->matrix.data()[13], 2.0, 1e-9) << "A keeps its move";
    undo.undo();
    EXPECT_NEAR(a->matrix.data()[13], 0.0, 1e-9);
    undo.undo();
    // The panel still shows B, so A has to be shown again before its rotation field can be read.
    panel->setNodes({a});
    EXPECT_NEAR(panel->field(4)->value(), 0.0, 1e-9);
    EXPECT_TRUE(a->localMatrix.is_identity(1e-9));
}

TEST_F(PositionTest, AMoveFromElsewhereRefreshesTheFieldsWithoutAStep)
{
    VNode* a = node("A");
    panel->setNodes({a});
    // The move goes through the manager and not through a field. The checks follow without another
    // setNodes, so the panel must have followed by itself.
    manager.transform_node(a, moved(1.5, 0, -4), false);
    EXPECT_NEAR(panel->field(0)->value(), 1.5, 1e-9);
    EXPECT_NEAR(panel->field(2)->value(), -4.0, 1e-9);
    EXPECT_EQ(undo.count(), 0);
}

TEST_F(PositionTest, EditingOneFieldKeepsTheExactValuesOfTheOthers)
{
    // 1/3 shows rounded in a field; an edit of another field must not write the rounding back.
    VNode* a = node("A");
    manager.set_node_matrices(a, moved(1.0 / 3.0, 0, 0), moved(1.0 / 3.0, 0, 0));
    panel->setNodes({a});
    panel->field(2)->setValue(1.0);
    // Compared almost to the last bit. A value read back from the field, with its few decimals,
    // would be off by far more than this allows.
    EXPECT_DOUBLE_EQ(a->matrix.data()[12], 1.0 / 3.0);
    EXPECT_NEAR(a->matrix.data()[14], 1.0, 1e-12);
}

TEST_F(PositionTest, SeveralNodesDisableTheFieldsAndCenterMovesTheirCommonBox)
{
    // The parts are strips of 1 x 1 at y 0; moved, A spans x 2..3, y 1, z 0..1 and B x 6..7,
    // y 3, z 4..5.
    manager.set_node_matrices(node("PartA"), moved(2, 1, 0), moved(2, 1, 0));
    manager.set_node_matrices(node("PartB"), moved(6, 3, 4), moved(6, 3, 4));
    // Leaves the stack empty, so that the single undo further down can only take back the
    // centring.
    undo.clear();
    panel->setNodes({node("PartA"), node("PartB")});
    EXPECT_TRUE(panel->isEnabled());
    // There is no single transform to show for two nodes, so the nine fields and the uniform scale
    // are disabled while the panel itself stays usable for its buttons.
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(panel->field(i)->isEnabled()) << i;
    EXPECT_FALSE(panel->uniformScaleEdit()->isEnabled());
    EXPECT_EQ(panel->shownNode(), nullptr);

    panel->centerButton()->click();
    // The box x 2..7, z 0..5 has its centre at (4.5, 2.5): both parts move by (-4.5, 0, -2.5).
    struct Place {
        const char* name;
        double x, y, z;
    };
    // Worked out from the shift: PartA goes from x 2, z 0 to -2.5, -2.5, and PartB from x 6, z 4
    // to 1.5, 1.5. The heights 1 and 3 stay, as centring works on the ground plane.
    const Place centred[] = {{"PartA", -2.5, 1, -2.5}, {"PartB", 1.5, 3, 1.5}};
    for (const Place& p : centred) {
        EXPECT_NEAR(node(p.name)->matrix.data()[12], p.x, 1e-12) << p.name;
        EXPECT_NEAR(node(p.name)->matrix.data()[13], p.y, 1e-12) << p.name;
        EXPECT_NEAR(node(p.name)->matrix.data()[14], p.z, 1e-12) << p.name;
    }
    // One undo must restore both parts, although two nodes were moved.
    undo.undo();
    EXPECT_NEAR(node("PartB")->matrix.data()[12], 6.0, 1e-12) << "one step back";
    EXPECT_NEAR(node("PartA")->matrix.data()[12], 2.0, 1e-12);

    // Snap puts the lowest point (A at y 1) on the ground: both go down by 1.
    panel->snapButton()->click();
    // The centring was undone, so the heights before the snap are 1 and 3. Both drop by the same
    // 1, which keeps the parts' places relative to each other.
    EXPECT_NEAR(node("PartA")->matrix.data()[13], 0.0, 1e-12);
    EXPECT_NEAR(node("PartB")->matrix.data()[13], 2.0, 1e-12);
    EXPECT_NEAR(node("PartB")->matrix.data()[12], 6.0, 1e-12) << "snap alone leaves x";

    // An empty selection disables the whole panel, unlike several nodes, which disable its fields.
    panel->setNodes({});
    EXPECT_FALSE(panel->isEnabled());
}

TEST_F(PositionTest, TheMoveToolNeedsGeometryBelowTheSelection)
{
    struct Case {
        std::vector<const char*> names;
        bool enabled;
    };
    // A light has no geometry, and neither has a group that holds just a light. One node with
    // geometry in the selection is enough, as the mix of Bulb and A shows.
    const Case cases[] = {
        {{"Bulb"}, false}, {{"Lamp"}, false}, {{"A"}, true}, {{"PartB"}, true}, {{"Bulb", "A"}, true}};
    for (const Case& c : cases) {
        QList<VNode*> nodes;
        for (const char* name : c.names)
            nodes << node(name);
        panel->setNodes(nodes);
        EXPECT_EQ(panel->moveToolButton()->isEnabled(), c.enabled) << c.names.front();
    }
}

// ---------------------------------------------------------------- the object panel

class ObjectPanelTest : public PropertiesTest
{
  protected:
    // Sets the layer on the scene object directly, past the panel and its clean-up of unused
    // names. The node is looked up by name, so the scene must have been rebuilt first.
    void layer(const char* name, int value)
    {
        tvk_object_render_layer_set(fixture.scene(), node(name)->objectId, value);
    }
    QStringList entries() const
    {
        QStringList texts;
        for (int i = 0; i < panel->layerBox()->count(); ++i)
            texts << panel->layerBox()->itemText(i);
        return texts;
    }
    void show(std::initializer_list<const char*> names)
    {
        QList<VNode*> nodes;
        for (const char* name : names)
            nodes << node(name);
        panel->setNodes(nodes);
    }
    // Built with the fixture, after the base constructor installed the API but before the test has
    // added a scene. It shows something once a test hands it nodes.
    std::unique_ptr<VObjectProperties> panel = std::make_unique<VObjectProperties>(context);
};

TEST_F(ObjectPanelTest, LayersWithoutNamesGetNumberedNamesAndMixedLayersShowADash)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("P0");
    fixture.instance("P1");
    fixture.instance("P2");
    fixture.end();
    rebuild();
    layer("P1", 1);
    layer("P2", 2);
    show({"P1"});
    // No layer names were set, so ten numbered ones stand in, and P1 on layer 1 shows as "Layer
    // 1".
    EXPECT_EQ(manager.render_layers(), (QStringList{"Layer 0", "Layer 1", "Layer 2", "Layer 3", "Layer 4",
                                                    "Layer 5", "Layer 6", "Layer 7", "Layer 8", "Layer 9"}));
    EXPECT_EQ(panel->layerBox()->currentText(), QStringLiteral("Layer 1"));

    show({"P1", "P2"});
    EXPECT_EQ(entries().front(), QStringLiteral("-"));
    EXPECT_EQ(panel->layerBox()->currentText(), QStringLiteral("-"));
    // Choosing "-" moves nobody but drops the names nobody uses.
    panel->layerActivated(0);
    // Just layers 1 and 2 have objects, so the other eight names go. A layer is stored as an index
    // into this list, so the objects must move down with their names: P1 from 1 to 0, P2 from 2 to
    // 1.
    EXPECT_EQ(manager.render_layers(), (QStringList{"Layer 1", "Layer 2"}));
    EXPECT_EQ(node("P2")->renderLayer(), 1) << "layer 2 became 1";
    EXPECT_EQ(node("P1")->renderLayer(), 0);
}

TEST_F(ObjectPanelTest, TakingTheLastObjectOffALayerMovesTheHigherOnesDown)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Front");
    fixture.instance("Back");
    fixture.instance("Top");
    fixture.end();
    rebuild();
    // The position in this list is the layer number, so Zero is layer 0, One is 1 and Two is 2.
    manager.set_render_layer_names({"Zero", "One", "Two"});
    layer("Front", 0);
    layer("Back", 1);
    layer("Top", 2);
    show({"Back"});
    // The rows of the box are not the layer numbers: "None" comes first and the rest are sorted,
    // so Zero, layer 0, stands in row 3. A row has to be turned into a layer by its name.
    EXPECT_EQ(entries(), (QStringList{"None", "One", "Two", "Zero"})) << "sorted by name";
    EXPECT_EQ(panel->layerBox()->currentText(), QStringLiteral("One"));
    panel->removeFromLayer();
    // Back was the last object on One, so that name goes. Two slides from 2 to 1 and Top follows
    // it, while Front on layer 0 is not touched. An object without a layer has -1.
    EXPECT_EQ(manager.render_layers(), (QStringList{"Zero", "Two"}));
    EXPECT_EQ(node("Top")->renderLayer(), 1);
    EXPECT_EQ(node("Front")->renderLayer(), 0);
    EXPECT_EQ(node("Back")->renderLayer(), -1);
    EXPECT_EQ(panel->layerBox()->currentText(), QStringLiteral("None"));

    // Renaming to a taken name asks again with the layer's own name.
    show({"Top"});
    // The scripted answers are used in order: "Zero" is taken and refused, then "Upper" is
    // accepted.
    prompts.texts = {QString("Zero"), QString("Upper")};
    prompts.offered.clear();
    panel->renameLayer();
    EXPECT_EQ(manager.render_layers(), (QStringList{"Zero", "Upper"}));
    // Two entries show that the prompt came twice, and that the second one offered the layer's
    // present name again and not the refused text.
    EXPECT_EQ(prompts.offered, (QStringList{"Two", "Two"}));

    // Adding a taken name warns and asks again; a new one puts the selection on it.
    prompts.log.clear();
    prompts.texts = {QString("Zero"), QString("Fresh")};
    panel->addLayer();
    EXPECT_TRUE(prompts.log.contains(
        "warning: Render Layer: Render layer Zero already exists. Please choose another name."));
    // Looked up by name, because adding Fresh and dropping Upper both change the list. Fresh ends
    // up at index 1.
    EXPECT_EQ(node("Top")->renderLayer(), manager.render_layers().indexOf("Fresh"));
    EXPECT_EQ(manager.render_layers(), (QStringList{"Zero", "Fresh"})) << "Upper lost its only object";
}

TEST_F(ObjectPanelTest, NamesShowWhatTheSelectionSharesAndRenameWithOneUndoStep)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Leg", "Paint");
    fixture.instance("Leg", "Paint");
    fixture.instance("Top", "Metal");
    fixture.light("Bulb", "Lamp");
    fixture.end();
    rebuild();
    // Both legs have the same name, so a lookup by name cannot tell them apart; they are collected
    // from the group's children.
    std::vector<VNode*> legs;
    for (VNode* child : node("Model")->children)
        if (child->name == "Leg")
            legs.push_back(child);
    ASSERT_EQ(legs.size(), 2u);
    VNode* top = node("Top");

    panel->setNodes({legs[0], legs[1]});
    // The panel is never shown in this test, so isVisible() would be false for each widget.
    // isHidden() tells whether the panel hid this one itself.
    EXPECT_FALSE(panel->nameEdit()->isHidden());
    EXPECT_EQ(panel->nameEdit()->text(), QStringLiteral("Leg"));
    EXPECT_EQ(panel->selectionBox()->title(), QStringLiteral("Objects"));
    EXPECT_TRUE(panel->linkMaterialsButton()->isHidden()) << "one material";
    EXPECT_EQ(panel->materialNameLabel()->text(), QStringLiteral("Paint"));
    panel->setNodes({legs[0], legs[1], top});
    // The names differ, so the field is left empty instead of showing one of them.
    EXPECT_EQ(panel->nameEdit()->text(), QString());
    EXPECT_FALSE(panel->linkMaterialsButton()->isHidden()) << "two materials";
    EXPECT_TRUE(panel->editMaterialButton()->isHidden());
    panel->setNodes({legs[0], node("Bulb")});
    EXPECT_TRUE(panel->nameEdit()->isHidden()) << "a light among them";

    panel->setNodes({legs[0], legs[1], top});
    // Outer spaces are cut and inner runs become one space, so this gives "Part one" for the three
    // nodes.
    panel->nameEdit()->setText("  Part   one ");
    panel->nameEditingFinished();
    for (VNode* each : {legs[0], legs[1], top})
        EXPECT_EQ(each->name, QByteArray("Part one"));
    ASSERT_EQ(undo.count(), 3);
    // There is one undo element for each node, tied together by a shared group id. That is why the
    // single undo below gives back the three names.
    EXPECT_EQ(undo.element(0)->groupId, undo.element(2)->groupId) << "one group";
    undo.undo();
    EXPECT_EQ(top->name, QByteArray("Top"));
    EXPECT_EQ(legs[1]->name, QByteArray("Leg"));

    // An empty name for one node is refused with the name back.
    panel->setNodes({top});
    EXPECT_EQ(panel->selectionBox()->title(), QStringLiteral("Object"));
    // Blanks alone become an empty name once trimmed, which is refused: the field gets the old
    // name back and no undo step is made.
    panel->nameEdit()->setText("  ");
    panel->nameEditingFinished();
    EXPECT_EQ(panel->nameEdit()->text(), QStringLiteral("Top"));
    EXPECT_EQ(prompts.log, QStringList{"warning: Name: Please specify a valid name for the object."});
    EXPECT_EQ(undo.count(), 0);
}

TEST_F(ObjectPanelTest, AGroupShowsItsSourceFileAndNoRoundedEdges)
{
    // The group is kept so that its source file can be set after the rebuild; the panel must read
    // it when the group is shown.
    tvkGroup* group = fixture.group("Chair", tvkGROUP_KEEP_ROW);
    fixture.instance("Seat");
    fixture.end();
    rebuild();
    // Lends just an absolute path. The model file is never made, so the label must come from the
    // stored path and not from the disk.
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath("models/chair.obj");
    group->source_file = path.toStdString();
    show({"Chair"});
    EXPECT_EQ(panel->selectionBox()->title(), QStringLiteral("Group"));
    EXPECT_TRUE(panel->roundedEdgesBox()->isHidden());
    EXPECT_FALSE(panel->sourceFileLabel()->isHidden());
    // The label has room for the file name alone; the tool tip carries the whole path with the
    // platform's separators.
    EXPECT_EQ(panel->sourceFileLabel()->text(), QStringLiteral("Source file: chair.obj"));
    EXPECT_EQ(panel->sourceFileLabel()->toolTip(), QDir::toNativeSeparators(path));

    show({"Seat"});
    EXPECT_TRUE(panel->sourceFileLabel()->isHidden());
    EXPECT_FALSE(panel->roundedEdgesBox()->isHidden());
    show({"Chair", "Seat"});
    EXPECT_TRUE(panel->roundedEdgesBox()->isHidden()) << "several nodes";
}

TEST_F(ObjectPanelTest, RoundedEdgesOfAnInstanceAreTheInstancedObjects)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    tvkObject* instance = fixture.instance("Knob");
    fixture.end();
    rebuild();
    ASSERT_NE(instance->reference, nullptr);
    const int shape = instance->reference->id;
    // The ids must differ, or the checks below could not tell a write to the instanced object from
    // one to the instance.
    ASSERT_NE(shape, instance->id);
    VNode* knob = node("Knob");
    ASSERT_EQ(knob->type, NodeInstance);

    // Stored values below the edits' floors come up to them; unknown objects start at 0 and 30.
    panelApi.edges[shape] = {0.25f, 12.0f};
    // The stored angle of 12 is below the floor of 30 and shows as 30, while the radius of 0.25
    // passes unchanged.
    show({"Knob"});
    EXPECT_FLOAT_EQ(panel->edgeRadius(), 0.25f);
    EXPECT_FLOAT_EQ(panel->minimumEdgeAngle(), 30.0f);
    panelApi.edges[shape] = {0.5f, 45.0f};
    // The engine's values are read when nodes are shown, so the new ones need the node to be shown
    // again.
    show({"Knob"});
    EXPECT_FLOAT_EQ(panel->minimumEdgeAngle(), 45.0f);

    panel->radiusEdit()->updateValue(0.75f);
    // The new value is put in first and the signal follows, as the panel reads the edit when it is
    // told of the change.
    emit panel->radiusEdit()->valueUpdated();
    ASSERT_EQ(panelApi.edgeWrites.size(), 1u);
    EXPECT_EQ(panelApi.edgeWrites[0].objectId, shape);
    EXPECT_FLOAT_EQ(panelApi.edgeWrites[0].radius, 0.75f);
    // Radius and angle go to the engine in one call, so an edit of the radius must send the
    // present angle of 45 along and not reset it.
    EXPECT_FLOAT_EQ(panelApi.edgeWrites[0].angle, 45.0f);
}

// ---------------------------------------------------------------- the scene-set panel

class SceneSetPanelTest : public PropertiesTest
{
  protected:
    void SetUp() override
    {
        // The third name is there for a clash that differs in capitals alone, when "winter2" is
        // typed for another set.
        for (const char* set : {"Summer", "Winter", "WINTER2"}) {
            fixture.group(set, tvkGROUP_KEEP_ROW | tvkGROUP_SCENE_SET, set);
            fixture.instance((std::string(set) + " part").c_str());
            fixture.end();
        }
        fixture.camera("active");
        fixture.camera("Front");
        fixture.camera("Side");
        rebuild();
    }
    // Asks the manager and not the panel, so a rename that stayed in the panel would be noticed.
    // The names come sorted by their bytes.
    QStringList names() const
    {
        std::set<QByteArray> sets;
        manager.scene_set_names(sets);
        QStringList list;
        for (const QByteArray& set : sets)
            list << QString::fromUtf8(set);
        return list;
    }
    // Built before SetUp adds the sets, so each test has to choose one with setSceneSet first.
    VSceneSetProperties panel{context};
};

TEST_F(SceneSetPanelTest, RenamingKeepsNamesUniqueWithoutRegardToCase)
{
    const QString exists =
        "information: Rename Scene Set: Scene set name already exists. Please choose another name.";
    const QString used = "information: Rename Scene Set: This name is already used by another scene set.";
    struct Case {
        QString set;
        QString typed;
        QString nameAfter; // what the panel keeps
        QString message;
    };
    // The cases build on each other: Summer becomes SUMMER, which becomes "Holiday time", and the
    // last two start from Winter, which was left alone. A set may take its own name in other
    // capitals, but not another set's. "Default" is refused in any capitals although the fixture
    // adds no such set, and a blank name is dropped without a box.
    const Case cases[] = {
        {"Summer", "Default", "Summer", exists}, {"Summer", "dEFAULT", "Summer", exists},
        {"Summer", "winter", "Summer", exists},  {"Summer", "  Winter ", "Summer", exists},
        {"Summer", "SUMMER", "SUMMER", ""},      {"SUMMER", "Holiday  time", "Holiday time", ""},
        {"Winter", "winter2", "Winter", exists}, {"Winter", "   ", "Winter", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        panel.setSceneSet(c.set);
        prompts.log.clear();
        // Made after setSceneSet, so it counts signals from the edit alone.
        QSignalSpy renamed(&panel, &VSceneSetProperties::sceneSetNameUpdated);
        panel.nameEdit()->setText(c.typed);
        panel.sceneSetNameEditingFinished();
        EXPECT_EQ(panel.sceneSet(), c.nameAfter);
        EXPECT_EQ(panel.nameEdit()->text(), c.nameAfter);
        EXPECT_TRUE(names().contains(c.nameAfter));
        EXPECT_EQ(prompts.log, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // One signal for a real change and none for a refusal, since listeners would otherwise act
        // on a rename that did not happen.
        EXPECT_EQ(renamed.size(), c.nameAfter != c.set ? 1 : 0);
    }
    // Three sets were added and three remain, so no rename merged two of them or left an old name
    // behind.
    EXPECT_EQ(names().size(), 3);
}

TEST_F(SceneSetPanelTest, TheExactSpellingOfAnotherSetGetsTheSecondMessage)
{
    // Two sets that differ only in case (a file may hold them): renaming one to the other's
    // exact spelling is refused with the second message.
    manager.rename_scene_set("WINTER2", "winter");
    panel.setSceneSet("winter");
    // This differs from the set's own name just in capitals, which is allowed for Summer and
    // SUMMER above. Here another set already has exactly this spelling, and that is what leads to
    // the second message.
    panel.nameEdit()->setText("Winter");
    panel.sceneSetNameEditingFinished();
    EXPECT_EQ(prompts.log,
              QStringList{"information: Rename Scene Set: This name is already used by another scene set."});
    EXPECT_EQ(panel.sceneSet(), QStringLiteral("winter"));
}

TEST_F(SceneSetPanelTest, TheCameraListShowsTheBindingAndAChoiceForTheActiveSetActivatesIt)
{
    manager.set_scene_set_camera("Summer", "Side");
    panel.setSceneSet("Summer");
    EXPECT_EQ(panel.cameraBox()->currentText(), QStringLiteral("Side"));
    // Row 0 is the entry for no camera, which the last choice in this test relies on.
    EXPECT_EQ(panel.cameraBox()->itemText(0), QStringLiteral("None"));

    // A bound camera deleted later shows "None".
    manager.find_camera_node("Side")->deleted = 1;
    // The flag is set on the node directly, without a signal, so the panel has to be refreshed to
    // notice it.
    panel.refresh();
    EXPECT_EQ(panel.cameraBox()->currentText(), QStringLiteral("None"));
    // The deleted camera must be gone from the list as well, or it could be chosen again.
    EXPECT_EQ(panel.cameraBox()->findText("Side"), -1);

    // Inactive set: only the binding changes.
    VNode* before = manager.active_camera();
    // The row is used again for Winter further down, which works because both sets offer the same
    // cameras.
    const int front = panel.cameraBox()->findText("Front");
    panel.cameraActivated(front);
    EXPECT_STREQ(manager.scene_set_camera("Summer"), "Front");
    EXPECT_EQ(manager.active_camera(), before);

    // The active set: the camera becomes the view's camera at once.
    manager.activate_scene_set("Winter");
    // The set is made active before the panel shows it, so the choice below is made for the active
    // set.
    panel.setSceneSet("Winter");
    panel.cameraActivated(front);
    EXPECT_EQ(manager.active_camera(), manager.find_camera_node("Front"));
    // Row 0 is "None": choosing it takes the binding away.
    panel.cameraActivated(0);
    const char* unbound = manager.scene_set_camera("Winter");
    // A set without a camera may answer with null or with an empty name, and both count as
    // unbound.
    EXPECT_TRUE(!unbound || !*unbound);
}
