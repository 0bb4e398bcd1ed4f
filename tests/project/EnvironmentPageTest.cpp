// The project window's Environment page over a real render context with a recording render
// API: the contrast mapping, what the first show reads, the ground and background edits with
// their undo, rotation, the environment name, and the link to HDR editor plug-ins through the
// plug-in host and its test library.
#include "RenderContextTestSupport.h"
#include "VCheckBox.h"
#include "VColorWidget.h"
#include "VConfigurationContext.h"
#include "VDoubleEdit.h"
#include "VDoubleSliderEdit.h"
#include "VEnvironmentPage.h"
#include "VPlugin.h"
#include "VPluginContext.h"
#include "VHDRPluginInterface.h"
#include "VProjectWindow.h"
#include "VRealtimeContext.h"
#include "VRenderContext.h"
#include "VToolTipWrapper.h"
#include "VUndo.h"
#include "QtThumbWheel.h"
#include "tvkScene_manager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QRadioButton>
#include <QMenu>
#include <QTimer>
#include <QtTest/QTest>
#include <QToolButton>

#include <memory>

// The table gives contrast and gamma pairs and runs each both ways, so the two functions have to
// stay exact inverses. Contrast 1 is neutral (0.5 + 0.5 x 1 = 1), contrast 2 gives the lowest
// gamma, 0.5, and contrast 1.5 gives 0.5 + 0.5 x 0.1767767 = 0.5883883.
TEST(EnvironmentPageMappings, ContrastAndGammaMapBothWays)
{
    struct Case {
        float contrast, gamma;
    };
    // 0.5 + 0.5 (2 - c)^2.5: c = 0 gives 0.5 + 0.5 x 5.6568542.
    for (const Case c :
         {Case{1.0f, 1.0f}, Case{0.0f, 3.3284271f}, Case{2.0f, 0.5f}, Case{1.5f, 0.5883883f}}) {
        EXPECT_NEAR(VEnvironmentPage::gammaFromContrast(c.contrast), c.gamma, 1e-5f) << c.contrast;
        EXPECT_NEAR(VEnvironmentPage::contrastFromGamma(c.gamma), c.contrast, 1e-5f) << c.gamma;
    }
    // Gammas below the mapping's range show as the highest contrast.
    EXPECT_FLOAT_EQ(VEnvironmentPage::contrastFromGamma(0.25f), 2.0f);
}

// The preview keeps the picture's aspect. A wide or square picture gets the full width of 256:
// 3000 x 1000 gives 256 x 85.3, cut to 85, and 1000 x 1000 gives 256 x 256, higher than 128. A
// tall one gets the height of 128: 1000 x 2000 gives a width of 64.
TEST(EnvironmentPageMappings, LivePreviewsFitIn256By128)
{
    struct Case {
        int width, height;
        QSize expected;
    };
    for (const Case c : {Case{2000, 1000, {256, 128}}, Case{1000, 1000, {256, 256}},
                         Case{1000, 2000, {64, 128}}, Case{3000, 1000, {256, 85}}})
        EXPECT_EQ(VEnvironmentPage::livePreviewSizeFor(c.width, c.height), c.expected) << c.width << c.height;
}

// Fixture that puts an Environment page on the render context of the base class. A test first sets
// api->state, calls installPlugins() if it needs a plug-in host, then make(), and shows the page
// last, since the engine values are read at the first show. Results are read from the page, the
// recording API, the undo stack and the test plug-ins' logs.
class EnvironmentPageTest : public RenderContextTest
{
  protected:
    void SetUp() override
    {
        RenderContextTest::SetUp();
        // A fatal assertion in the base only leaves the base's SetUp, so without this check the
        // lines below would go on with a context or API that may not have been built.
        if (HasFatalFailure())
            return;
        // Each plug-in test fills this scratch folder itself, so a test sees just the editors it
        // has copied.
        pluginServices.config.pluginFolder = scratchPath(QStringLiteral("plugins"));
        VContextServices::install(&pluginServices);
        // A known engine state for the tests: the environment as background, neutral brightness
        // and a gamma of 1, which shows as contrast 1. Tests that need other values overwrite them
        // before the page is shown.
        api->state.environment_visible = 1;
        api->state.environment_brightness = 1.0f;
        api->state.environment_gamma = 1.0f;
        api->state.environment_size = 20.0f;
        api->state.ground_size = 50.0f;
        api->state.ground_shadows = 1;
    }
    void TearDown() override
    {
        // The order matters. The page goes first because it was built on the context, then the
        // context lets go of the host before the host is deleted, so no pointer to a dead host
        // remains. The base class takes its own objects down last.
        page.reset();
        context->setPlugins(nullptr);
        host.reset();
        RenderContextTest::TearDown();
    }
    // Builds the page but does not show it, so a test can still change the engine state the first
    // show will read. A second call would replace the page and leave earlier references dangling.
    VEnvironmentPage& make()
    {
        page = std::make_unique<VEnvironmentPage>(context);
        // Stands in for the file dialog, which would block the test. It notes the title asked for
        // and hands back chosenFile; as long as a test has not set that, the page takes the answer
        // as a cancel.
        page->setFileChooser([this](const QString& title, const QString&, const QString&) {
            askedTitles << title;
            return chosenFile;
        });
        return *page;
    }
    // The newest write of the API with that mask; null when there was none.
    const RecordingApi::Write* lastWrite(uint32_t mask) const
    {
        // The mask has to match exactly. A write of two fields in one go is found only by both
        // bits together, not by either one alone. The result points into api->writes, so it must
        // not be used after that list is cleared.
        for (auto it = api->writes.rbegin(); it != api->writes.rend(); ++it)
            if (it->mask == mask && it->extra == RTX_NONE)
                return &*it;
        return nullptr;
    }
    // Copies HDR editors of the test library into the plug-in folder and starts the host.
    void installPlugins(const QStringList& names)
    {
        // A subfolder of the plug-in folder set in SetUp().
        const QString folder = scratchPath(QStringLiteral("plugins/64"));
        QDir().mkpath(folder);
        // A failed copy ends only this helper, not the calling test. The host then stays null and
        // pluginNamed() returns null.
        for (const QString& name : names)
            ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_PLUGIN_DIR "/lib") + name + QStringLiteral(".so"),
                                    folder + QStringLiteral("/lib") + name + QStringLiteral(".so")));
        // Created after the copying, so the files are in place when the host starts. With an empty
        // list there is still a host, just one without editors.
        host = std::make_unique<VPluginContext>(context);
        context->setPlugins(host.get());
    }
    // The call log of an installed test plug-in library.
    QStringList pluginLog(const QString& name) const
    {
        // The same file path the host uses, so both share one loaded library and its log.
        // QLibrary's destructor does not unload, so the log outlives this object.
        QLibrary library(scratchPath(QStringLiteral("plugins/64/lib") + name + QStringLiteral(".so")));
        auto log = reinterpret_cast<QStringList* (*)()>(library.resolve("testPluginLog"));
        // The marker makes a comparison with an expected log fail with a readable reason when the
        // library or its symbol cannot be found.
        return log ? *log() : QStringList{QStringLiteral("<no log>")};
    }
    // Empties the log, so that a later pluginLog() shows only what was called after this point.
    void clearPluginLog(const QString& name) const
    {
        QLibrary library(scratchPath(QStringLiteral("plugins/64/lib") + name + QStringLiteral(".so")));
        if (auto log = reinterpret_cast<QStringList* (*)()>(library.resolve("testPluginLog")))
            log()->clear();
    }
    // Looks up by the plug-in's own id, such as "test.hdrieditor", not by the library's file name.
    // Null when no host was started.
    VPlugin* pluginNamed(const QString& id) const { return host ? host->findPlugin(id, 0) : nullptr; }

    // Installed in place of the base's services. It records the messages shown and the enabled
    // state stored per plug-in id.
    PluginStateServices pluginServices;
    std::unique_ptr<VPluginContext> host;
    // Declared after the host, so it would also be destroyed before it if TearDown() did not
    // already do so.
    std::unique_ptr<VEnvironmentPage> page;
    // Titles of the file dialogs asked for, oldest first. An empty list proves that no dialog was
    // opened.
    QStringList askedTitles;
    QString chosenFile;
};

TEST_F(EnvironmentPageTest, TheFirstShowReadsTheEngine)
{
    // These values differ from those of SetUp(), so a control left at its default or at the
    // fixture's value is noticed.
    api->state.ground_shadows = 0;
    api->state.ground_reflections = 1;
    api->state.flatten_ground = 1;
    api->state.environment_visible = 0;
    api->state.environment_gamma = 3.3284271f;
    api->state.environment_brightness = 2.5f;
    api->state.environment_height = 0.25f;
    api->state.environment_size = 40.0f;
    api->state.ground_size = 200.0f;
    api->state.background_color[0] = 1.0f;
    api->state.shadow_color[2] = 1.0f;
    api->state.backplate_fixed = 1;
    VEnvironmentPage& environment = make();
    // Building the page reads nothing yet; the first show does.
    EXPECT_FALSE(environment.isInitialised());
    environment.show();
    EXPECT_TRUE(environment.isInitialised());

    EXPECT_FALSE(environment.groundShadowsBox()->isChecked());
    EXPECT_TRUE(environment.groundReflectionsBox()->isChecked());
    EXPECT_TRUE(environment.flattenGroundBox()->isChecked());
    EXPECT_TRUE(environment.adjustBackplateBox()->isChecked());
    // With neither the environment nor a backplate visible, the background is the plain colour.
    EXPECT_TRUE(environment.colorButton()->isChecked());
    EXPECT_FALSE(environment.lightingEnvironmentButton()->isChecked());
    EXPECT_FALSE(environment.backplateControlsShown());
    // Gamma 3.3284271 is contrast 0, the lower end of the mapping.
    EXPECT_NEAR(environment.contrastEdit()->value(), 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(environment.brightnessEdit()->value(), 2.5f);
    EXPECT_FLOAT_EQ(environment.heightEdit()->value(), 0.25f);
    EXPECT_FLOAT_EQ(environment.sizeEdit()->value(), 40.0f);
    EXPECT_FLOAT_EQ(environment.groundSizeEdit()->value(), 200.0f);
    // Only the first component of the background and the third of the shadow colour were set,
    // which shows that the components are read as red, green and blue.
    EXPECT_EQ(environment.backgroundSwatch()->color(), QColor(Qt::red));
    EXPECT_EQ(environment.shadowSwatch()->color(), QColor(Qt::blue));
    // Reading applies nothing.
    EXPECT_TRUE(api->writes.empty());
}

// Runs the same checks for three ground switches through member pointers. Each setter must write
// its own field alone, update its box and add one undo step.
TEST_F(EnvironmentPageTest, GroundSettersApplyTheirMaskShowAndUndoOneByOne)
{
    VEnvironmentPage& environment = make();
    environment.show();
    struct Case {
        uint32_t mask;
        void (VEnvironmentPage::*set)(bool);
        VCheckBox* box;
        uint8_t tvkRT_settings::*field;
    };
    // A new ground switch gets the same checks by adding a row: its mask, setter, box and settings
    // field.
    const Case cases[] = {
        {RTSET_GROUND_SHADOWS, &VEnvironmentPage::updateGroundShadows, environment.groundShadowsBox(),
         &tvkRT_settings::ground_shadows},
        {RTSET_GROUND_REFLECTIONS, &VEnvironmentPage::updateGroundReflections,
         environment.groundReflectionsBox(), &tvkRT_settings::ground_reflections},
        {RTSET_FLATTEN_GROUND, &VEnvironmentPage::updateGroundFlatten, environment.flattenGroundBox(),
         &tvkRT_settings::flatten_ground},
    };
    for (const Case& c : cases) {
        // Taken from the engine, so each case flips the value whatever it starts at: shadows go
        // from on to off, the other two from off to on.
        const bool before = api->state.*c.field != 0;
        (environment.*c.set)(!before);
        const RecordingApi::Write* write = lastWrite(c.mask);
        // Fatal, because the next line reads through the pointer.
        ASSERT_NE(write, nullptr) << c.mask;
        EXPECT_EQ(write->value.*c.field != 0, !before) << c.mask;
        EXPECT_EQ(api->state.*c.field != 0, !before) << c.mask;
        EXPECT_EQ(c.box->isChecked(), !before) << c.mask;
        EXPECT_EQ(undo->topType(), int(UndoSettings)) << c.mask;
        // The newest undo element must carry just this switch's mask, so that undoing it leaves
        // the other settings alone.
        EXPECT_EQ(undo->element(undo->count() - 1)->mask, c.mask);
        // The page's saved copy has to take the change at once, not only the engine.
        EXPECT_EQ(environment.savedSettings().*c.field != 0, !before) << c.mask;
    }
    // Three steps, undone newest first: each gives its engine value and its box back.
    EXPECT_EQ(undo->count(), 3);
    // Backwards, because the undo stack gives back the last change first: flattening, then
    // reflections, then shadows.
    for (auto it = std::rbegin(cases); it != std::rend(cases); ++it) {
        const bool changed = api->state.*it->field != 0;
        undo->undo();
        EXPECT_EQ(api->state.*it->field != 0, !changed) << it->mask;
        EXPECT_EQ(it->box->isChecked(), !changed) << it->mask;
        // The page's edited copy has to follow the undo too, or it would differ from the engine
        // and the box.
        EXPECT_EQ(environment.editedSettings().*it->field != 0, !changed) << it->mask;
    }
}

TEST_F(EnvironmentPageTest, AClickOnAGroundBoxAppliesIt)
{
    VEnvironmentPage& environment = make();
    environment.show();
    ASSERT_TRUE(environment.groundShadowsBox()->isChecked());
    // Goes through the box's signal, while the test above calls the setters directly. The shadows
    // start on, so one click turns them off.
    environment.groundShadowsBox()->click();
    EXPECT_EQ(api->state.ground_shadows, 0);
    ASSERT_NE(lastWrite(RTSET_GROUND_SHADOWS), nullptr);
}

TEST_F(EnvironmentPageTest, PerformanceModeShowsTheEngineAndLocksShadowsAndReflections)
{
    VEnvironmentPage& environment = make();
    environment.show();
    // The render context swaps its quality values out when performance mode goes on.
    render->setPerformanceMode(true);
    // Compared with the engine and not with a fixed value, since the render context decides which
    // quality values apply in this mode.
    EXPECT_EQ(environment.groundShadowsBox()->isChecked(), api->state.ground_shadows != 0);
    EXPECT_FALSE(environment.groundShadowsBox()->isEnabled());
    EXPECT_FALSE(environment.groundReflectionsBox()->isEnabled());
    // Flattening is not locked, so it can still be changed in performance mode.
    EXPECT_TRUE(environment.flattenGroundBox()->isEnabled());
    render->setPerformanceMode(false);
    EXPECT_EQ(environment.groundShadowsBox()->isChecked(), api->state.ground_shadows != 0);
    EXPECT_TRUE(environment.groundShadowsBox()->isEnabled());
    EXPECT_TRUE(environment.groundReflectionsBox()->isEnabled());
}

TEST_F(EnvironmentPageTest, ContrastSizesAndColoursApplyTheirField)
{
    VEnvironmentPage& environment = make();
    environment.show();
    // The value is put into the edit and the signal is then sent by hand, in place of a user's
    // input. The same pair is used for the sizes below.
    environment.contrastEdit()->updateValue(0.0f);
    emit environment.contrastEdit()->valueUpdated();
    ASSERT_NE(lastWrite(RTSET_ENVIRONMENT_GAMMA), nullptr);
    // Contrast 0 arrives in the engine as its gamma, 0.5 + 0.5 x 2^2.5.
    EXPECT_NEAR(api->state.environment_gamma, 3.3284271f, 1e-5f);

    // Typed sizes may lie beyond the slider, up to the typed limit.
    environment.groundSizeEdit()->updateValue(5000.0f);
    emit environment.groundSizeEdit()->valueUpdated();
    EXPECT_FLOAT_EQ(api->state.ground_size, 5000.0f);
    environment.sizeEdit()->updateValue(0.5f);
    emit environment.sizeEdit()->valueUpdated();
    EXPECT_FLOAT_EQ(api->state.environment_size, 0.5f);

    environment.setShadowColor(QColor(0, 255, 0));
    EXPECT_EQ(environment.shadowSwatch()->color(), QColor(0, 255, 0));
    // Colour components go from 0 to 255 in the swatch to 0 to 1 in the engine, so 255 becomes
    // 1.0.
    EXPECT_FLOAT_EQ(api->state.shadow_color[1], 1.0f);
    EXPECT_FLOAT_EQ(api->state.shadow_color[0], 0.0f);
    environment.setBackgroundColor(QColor(0, 0, 255));
    EXPECT_FLOAT_EQ(api->state.background_color[2], 1.0f);

    // Undoing the contrast gives the old gamma's contrast back.
    while (undo->count() > 0 && undo->element(undo->count() - 1)->mask != RTSET_ENVIRONMENT_GAMMA)
        undo->undo();
    // Makes sure the loop stopped at the contrast step and did not simply run out of steps.
    ASSERT_GT(undo->count(), 0);
    undo->undo();
    EXPECT_FLOAT_EQ(api->state.environment_gamma, 1.0f);
    EXPECT_NEAR(environment.contrastEdit()->value(), 1.0f, 1e-5f);
}

TEST_F(EnvironmentPageTest, BackgroundRadiosApplyBothFlagsAndBackplateAsksForAFile)
{
    // The page writes both flags in one go. lastWrite() compares the whole mask, so the two bits
    // are needed together.
    const uint32_t both = RTSET_ENVIRONMENT_VISIBLE | RTSET_BACKPLATE_VISIBLE;
    VEnvironmentPage& environment = make();
    environment.show();
    ASSERT_TRUE(environment.lightingEnvironmentButton()->isChecked());

    environment.colorButton()->click();
    ASSERT_NE(lastWrite(both), nullptr);
    EXPECT_EQ(api->state.environment_visible, 0);
    EXPECT_EQ(api->state.backplate_visible, 0);

    // No backplate: the file dialog is asked; a cancel applies nothing and re-checks "Color".
    const size_t writes = api->writes.size();
    environment.backplateImageButton()->click();
    // The click alone has already checked the backplate radio, so after a cancel the page has to
    // move the check back itself.
    EXPECT_EQ(askedTitles, QStringList{"Open Backplate"});
    EXPECT_EQ(api->writes.size(), writes);
    EXPECT_TRUE(environment.colorButton()->isChecked());
    EXPECT_FALSE(environment.backplateControlsShown());

    // A chosen file is loaded, shown and named.
    chosenFile = scratchPath(QStringLiteral("plates/studio.jpg"));
    environment.backplateImageButton()->click();
    EXPECT_EQ(QString::fromStdString(api->backplatePath), chosenFile);
    EXPECT_EQ(api->state.environment_visible, 0);
    EXPECT_EQ(api->state.backplate_visible, 1);
    EXPECT_TRUE(environment.backplateImageButton()->isChecked());
    EXPECT_TRUE(environment.backplateControlsShown());
    EXPECT_EQ(environment.backplateNameEdit()->text(), "studio.jpg");
    // The folder of the chosen file is remembered in the configuration, without the file name.
    EXPECT_EQ(configuration.lastBackplateFolder, scratchPath(QStringLiteral("plates")));

    // Undoing the load takes it back whole: the picture goes, the radios follow the restored
    // flags and the backplate controls hide.
    undo->undo();
    EXPECT_TRUE(api->backplatePath.empty());
    EXPECT_EQ(api->state.backplate_visible, 0);
    EXPECT_FALSE(environment.backplateImageButton()->isChecked());
    // Which of the two radios is checked follows from the engine's environment flag, so the checks
    // compare them with it and do not assume a fixed background.
    EXPECT_EQ(environment.lightingEnvironmentButton()->isChecked(), api->state.environment_visible != 0);
    EXPECT_EQ(environment.colorButton()->isChecked(), api->state.environment_visible == 0);
    EXPECT_FALSE(environment.backplateControlsShown());
    EXPECT_TRUE(environment.backplateNameEdit()->text().isEmpty());

    // With a backplate in the engine no file is asked; clearing returns to the environment.
    environment.backplateImageButton()->click();
    ASSERT_EQ(QString::fromStdString(api->backplatePath), chosenFile);
    // Switching to the colour only hides the backplate. Its path stays in the engine, which is why
    // the next click on the radio needs no file.
    environment.colorButton()->click();
    askedTitles.clear();
    environment.backplateImageButton()->click();
    EXPECT_TRUE(askedTitles.isEmpty());
    EXPECT_TRUE(environment.backplateControlsShown());
    // Clearing always ends at the lighting environment, even though the colour was the background
    // before the backplate was shown again.
    environment.clearBackplate();
    EXPECT_TRUE(api->backplatePath.empty());
    EXPECT_TRUE(environment.lightingEnvironmentButton()->isChecked());
    EXPECT_FALSE(environment.backplateControlsShown());
    EXPECT_EQ(api->state.environment_visible, 1);
    EXPECT_EQ(api->state.backplate_visible, 0);
}

TEST_F(EnvironmentPageTest, UndoingABackplateChosenOverTheColourGivesBackTheColour)
{
    // A scene whose background is the plain colour, with no backplate yet.
    api->state.environment_visible = 0;
    api->state.backplate_visible = 0;
    VEnvironmentPage& environment = make();
    environment.show();
    ASSERT_TRUE(environment.colorButton()->isChecked());
    // Counted before the load, so that the check after one undo proves that path, flags and radio
    // came back in a single step.
    const int steps = undo->count();

    chosenFile = scratchPath(QStringLiteral("plates/studio.jpg"));
    environment.backplateImageButton()->click();
    ASSERT_EQ(QString::fromStdString(api->backplatePath), chosenFile);
    ASSERT_EQ(api->state.backplate_visible, 1);

    // The colour must come back, not the lighting environment that clearing a backplate would
    // show.
    undo->undo();
    EXPECT_EQ(undo->count(), steps) << "loading and showing the backplate is one step";
    EXPECT_TRUE(api->backplatePath.empty()) << "the loaded picture goes";
    EXPECT_EQ(api->state.environment_visible, 0);
    EXPECT_EQ(api->state.backplate_visible, 0);
    EXPECT_TRUE(environment.colorButton()->isChecked());
    EXPECT_FALSE(environment.lightingEnvironmentButton()->isChecked());
    EXPECT_FALSE(environment.backplateControlsShown());
}

TEST_F(EnvironmentPageTest, UndoingAClearedBackplateShowsItsImageAgain)
{
    // The scene starts with a backplate already in the engine, so the page has to pick it up at
    // the first show without any file being chosen.
    api->state.environment_visible = 0;
    api->state.backplate_visible = 1;
    api->backplatePath = "/plates/street.png";
    VEnvironmentPage& environment = make();
    environment.show();
    ASSERT_TRUE(environment.backplateImageButton()->isChecked());
    const int steps = undo->count();

    environment.clearBackplate();
    ASSERT_TRUE(api->backplatePath.empty());
    // Clearing has turned the environment on, so the undo below has to bring back three things
    // together: the path, the backplate flag and the environment flag that was off.
    ASSERT_TRUE(environment.lightingEnvironmentButton()->isChecked());

    undo->undo();
    EXPECT_EQ(undo->count(), steps) << "clearing is one step";
    EXPECT_EQ(api->backplatePath, "/plates/street.png");
    EXPECT_EQ(api->state.backplate_visible, 1);
    EXPECT_EQ(api->state.environment_visible, 0);
    EXPECT_TRUE(environment.backplateImageButton()->isChecked());
    EXPECT_TRUE(environment.backplateControlsShown());
    EXPECT_EQ(environment.backplateNameEdit()->text(), "street.png");
}

TEST_F(EnvironmentPageTest, TheRenderContextsBackgroundChangesAreShownNotAppliedAgain)
{
    VEnvironmentPage& environment = make();
    environment.show();
    // Set after the show, so the page has not read this path yet and has to fetch the name when
    // the render context reports the change.
    api->backplatePath = "/plates/street.png";
    const int steps = undo->count();
    // "Backplate Image" of the menu: the environment background stays as it was.
    render->setBackplateVisible(true);
    EXPECT_EQ(api->state.environment_visible, 1);
    // One step, from the render context. A second one would mean that the page had applied the
    // change again.
    EXPECT_EQ(undo->count(), steps + 1);
    // Both flags are on now, and the backplate decides which radio is checked.
    EXPECT_TRUE(environment.backplateImageButton()->isChecked());
    EXPECT_TRUE(environment.backplateControlsShown());
    EXPECT_EQ(environment.backplateNameEdit()->text(), "street.png");
    // Checking the radio from code must not open the file dialog as a click can.
    EXPECT_TRUE(askedTitles.isEmpty());

    // With both flags off the colour is shown; turning the environment on again moves the check
    // back to the lighting environment.
    render->setBackplateVisible(false);
    render->setEnvironmentVisible(false);
    EXPECT_TRUE(environment.colorButton()->isChecked());
    EXPECT_FALSE(environment.backplateControlsShown());
    render->setEnvironmentVisible(true);
    EXPECT_TRUE(environment.lightingEnvironmentButton()->isChecked());
}

TEST_F(EnvironmentPageTest, TypedRotationsMoveTheWheelInHalfDegreesAndCommit)
{
    VEnvironmentPage& environment = make();
    environment.show();
    ASSERT_EQ(environment.rotationWheel()->value(), 0);
    // Setting the text from code does not send editingFinished, so the helper sends it as leaving
    // the field or pressing Return would.
    auto typeRotation = [&environment](const QString& text) {
        environment.rotationEdit()->setText(text);
        emit environment.rotationEdit()->editingFinished();
    };
    // 10.3 moves the wheel to 20, whose half-degree step is what is committed.
    typeRotation(QStringLiteral("10.3"));
    // The wheel counts half degrees in whole steps: 10.3 x 2 = 20.6 is cut to 20, and 20 / 2 =
    // 10.0 degrees is committed.
    EXPECT_EQ(environment.rotationWheel()->value(), 20);
    EXPECT_FLOAT_EQ(environment.committedRotationDegrees(), 10.0f);
    EXPECT_EQ(undo->topType(), int(UndoEnvironmentTransform));
    // The wheel stands at 20 already: 10.2 is committed as typed.
    typeRotation(QStringLiteral("10.2"));
    // 10.2 x 2 = 20.4 is cut to 20 as well. The wheel does not move, so nothing rounds the typed
    // angle.
    EXPECT_EQ(environment.rotationWheel()->value(), 20);
    EXPECT_FLOAT_EQ(environment.committedRotationDegrees(), 10.2f);
    // A committed angle is sent as a full transform; only previews use the fast one.
    EXPECT_FALSE(api->lastTransformFast);

    // A wheel turn previews the difference to the committed angle.
    environment.rotationWheel()->setValue(719);
    // 719 half degrees are 359.5 degrees. The page now shows this angle while the committed one
    // stays at 10.2.
    EXPECT_FLOAT_EQ(environment.rotationDegrees(), 359.5f);
    EXPECT_TRUE(api->lastTransformFast);
    EXPECT_FLOAT_EQ(environment.committedRotationDegrees(), 10.2f);
}

TEST_F(EnvironmentPageTest, TheNameFieldKeepsTheFileForEditorImages)
{
    VEnvironmentPage& environment = make();
    environment.show();
    // A full path is shown as its file name only.
    environment.environmentImageUpdated(QStringLiteral("/hdri/studio_soft.hdr"));
    EXPECT_EQ(environment.environmentNameEdit()->text(), "studio_soft.hdr");
    // A name of this form is treated as an image made by an editor, so the field keeps the last
    // real file.
    environment.environmentImageUpdated(QStringLiteral("hdri_internal3.hdr"));
    EXPECT_EQ(environment.environmentNameEdit()->text(), "studio_soft.hdr");
}

TEST_F(EnvironmentPageTest, TheProjectWindowHoldsThePageAsEnvironment)
{
    // The window brings its own page; the fixture's make() is not used here. The cast gives null
    // if the page is missing or of another type.
    VProjectWindow window(context);
    auto* environment = qobject_cast<VEnvironmentPage*>(window.page(VProjectWindow::Environment));
    ASSERT_NE(environment, nullptr);
    window.open(VProjectWindow::Environment);
    EXPECT_EQ(window.currentPage(), int(VProjectWindow::Environment));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Environment"));
}

// ---------------------------------------------------------------- the HDR editor link

TEST_F(EnvironmentPageTest, WithoutHdrPlugInsTheButtonOpensNothing)
{
    installPlugins({});
    VEnvironmentPage& environment = make();
    environment.show();
    // Without an editor the button is an icon only; the next test expects text under the icon once
    // there is one.
    EXPECT_EQ(environment.hdriButton()->toolButtonStyle(), Qt::ToolButtonIconOnly);
    environment.editPopupMenu();
    environment.showHDREditor();
    EXPECT_TRUE(environment.offeredPlugins().isEmpty());
}

TEST_F(EnvironmentPageTest, OneHdrEditorOpensAtOnceAndIsToldTheEnvironment)
{
    installPlugins({QStringLiteral("hdrieditor")});
    api->environmentPath = "/hdri/studio.hdr";
    api->state.gamma = 2.2f;
    api->state.environment_brightness = 1.5f;
    VEnvironmentPage& environment = make();
    environment.show();
    EXPECT_EQ(environment.hdriButton()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    // Drops what was logged up to the first show, so the list below comes from opening the editor.
    clearPluginLog(QStringLiteral("hdrieditor"));

    // With a single editor no menu appears, so the call opens it straight away and returns.
    environment.editPopupMenu();
    const QStringList log = pluginLog(QStringLiteral("hdrieditor"));
    ASSERT_TRUE(log.contains(QStringLiteral("openWindow"))) << log.join('\n').toStdString();
    QStringList values = log.filter(QStringLiteral("setValue"));
    values.removeAll(QStringLiteral("setValue 2 ")); // the language, at load
    // The order counts as well as the values. 257 carries the brightness of 1.5, 256 the gamma and
    // not the contrast, and 260 the path of the environment in the engine.
    EXPECT_EQ(values,
              (QStringList{"setValue 265", "setValue 256 1", "setValue 257 1.5", "setValue 258",
                           "setValue 259", "setValue 274", "setValue 275", "setValue 260 /hdri/studio.hdr"}));
    EXPECT_TRUE(pluginNamed(QStringLiteral("test.hdrieditor"))->isLoaded());

    // Loaded editors hear of brightness, contrast and new files; not of editor images.
    clearPluginLog(QStringLiteral("hdrieditor"));
    environment.brightnessUpdated(3.0f);
    environment.contrastEdit()->updateValue(2.0f);
    emit environment.contrastEdit()->valueUpdated();
    environment.environmentImageUpdated(QStringLiteral("/hdri/sunset.hdr"));
    environment.environmentImageUpdated(QStringLiteral("hdri_internal1.hdr"));
    // Contrast 2 is sent as its gamma, 0.5. A file that changes later is sent under 261, while the
    // one at opening went out under 260. The editor image leaves no entry.
    EXPECT_EQ(pluginLog(QStringLiteral("hdrieditor")).filter(QStringLiteral("setValue")),
              (QStringList{"setValue 257 3", "setValue 256 0.5", "setValue 261 /hdri/sunset.hdr"}));
}

TEST_F(EnvironmentPageTest, TwoHdrEditorsAreOfferedInAMenu)
{
    installPlugins({QStringLiteral("hdrieditor"), QStringLiteral("lightstudio")});
    VEnvironmentPage& environment = make();
    environment.show();
    QStringList offered;
    // The menu runs its own event loop and holds editPopupMenu() until it closes, so the answer
    // has to be queued beforehand. The timer fires inside that loop, and the captured list is
    // still alive because the call has not returned.
    QTimer::singleShot(0, [&offered] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Without a menu the list stays empty and the comparison below fails.
        if (!menu)
            return;
        for (QAction* action : menu->actions())
            offered << action->text();
        menu->setActiveAction(menu->actions().last());
        QTest::keyClick(menu, Qt::Key_Return);
    });
    environment.editPopupMenu();
    // Sorted so that the test does not depend on the order of the plug-ins in the menu.
    offered.sort();
    EXPECT_EQ(offered, (QStringList{"HDRI Editor", "Light Studio"}));
    // The chosen one opens, the other stays closed.
    const QString chosen = offered.isEmpty() ? QString() : offered.last();
    EXPECT_EQ(pluginLog(QStringLiteral("lightstudio")).contains(QStringLiteral("openWindow")),
              chosen == QStringLiteral("Light Studio"));
    // One log has the opening and the other has not, so exactly one of the two editors was opened.
    EXPECT_NE(pluginLog(QStringLiteral("hdrieditor")).contains(QStringLiteral("openWindow")),
              pluginLog(QStringLiteral("lightstudio")).contains(QStringLiteral("openWindow")));
}

TEST_F(EnvironmentPageTest, AnEditorThatFailsToLoadIsDisabledAndNotOfferedAgain)
{
    installPlugins({QStringLiteral("hdrieditor")});
    {
        // Loading the copied file here sets the flag in the same library the host will use. It
        // stays loaded when this object goes, so the flag still holds when the page tries to load
        // the editor.
        QLibrary library(scratchPath(QStringLiteral("plugins/64/libhdrieditor.so")));
        auto setReady = reinterpret_cast<void (*)(bool)>(library.resolve("testPluginSetReady"));
        ASSERT_NE(setReady, nullptr);
        setReady(false);
    }
    VEnvironmentPage& environment = make();
    environment.show();
    environment.showHDREditor();
    VPlugin* editor = pluginNamed(QStringLiteral("test.hdrieditor"));
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isEnabled());
    // The default passed is true, so this fails unless the disabled state was really stored.
    EXPECT_FALSE(pluginServices.states.enabled.value(QStringLiteral("test.hdrieditor"), true));
    // Fatal, because the next line reads the first message. One failed load gives one message, not
    // several.
    ASSERT_EQ(pluginServices.messages.size(), 1u);
    EXPECT_EQ(pluginServices.messages[0].title, "Error Loading HDRI Editor");
    EXPECT_FALSE(pluginLog(QStringLiteral("hdrieditor")).contains(QStringLiteral("openWindow")));

    environment.editPopupMenu();
    EXPECT_TRUE(environment.offeredPlugins().isEmpty());
    {
        // The library can stay in the process, so the flag is put back and does not make a later
        // load fail.
        QLibrary library(scratchPath(QStringLiteral("plugins/64/libhdrieditor.so")));
        reinterpret_cast<void (*)(bool)>(library.resolve("testPluginSetReady"))(true);
    }
}

TEST_F(EnvironmentPageTest, AFinishedEditorFileBecomesTheEnvironmentWithItsDataAndReset)
{
    installPlugins({QStringLiteral("hdrieditor")});
    VEnvironmentPage& environment = make();
    environment.show();
    // Opening the editor loads it, so its interface object is there for the cast below.
    environment.showHDREditor();
    auto* editor =
        qobject_cast<VHDRPluginInterface*>(pluginNamed(QStringLiteral("test.hdrieditor"))->interfaceObject());
    ASSERT_NE(editor, nullptr);
    // Moves the gamma away from 1 (contrast 0.5 gives about 1.878), so that the return to neutral
    // can be seen after the editor's file arrives.
    environment.contrastEdit()->updateValue(0.5f);
    emit environment.contrastEdit()->valueUpdated();
    api->writes.clear();
    clearPluginLog(QStringLiteral("hdrieditor"));

    // Sent on the editor's own interface object, as the plug-in would do when its file is
    // finished, so the page's connection is tested too.
    emit editor->onFileUpdate(QStringLiteral("/hdri/edited.hdr"), true);
    EXPECT_EQ(api->environmentPath, "/hdri/edited.hdr");
    bool recorded = false;
    // The whole stack is searched, since other steps may lie above the one for the environment.
    for (int i = 0; i < undo->count(); ++i)
        recorded = recorded || undo->element(i)->type == UndoEnvironment;
    EXPECT_TRUE(recorded);
    // The editor's data is kept with the scene.
    EXPECT_EQ(api->pluginData, "environment data");
    // The adjustments went back: contrast 1 (gamma 1) and brightness 1.
    EXPECT_FLOAT_EQ(api->state.environment_gamma, 1.0f);
    EXPECT_FLOAT_EQ(api->state.environment_brightness, 1.0f);
    EXPECT_FLOAT_EQ(environment.contrastEdit()->value(), 1.0f);
    EXPECT_EQ(environment.environmentNameEdit()->text(), "edited.hdr");
    // The editor's own file is not sent back to it.
    EXPECT_TRUE(pluginLog(QStringLiteral("hdrieditor")).filter(QStringLiteral("setValue 261")).isEmpty());
}

TEST_F(EnvironmentPageTest, LivePixelsGiveAPreviewOfTheirAspect)
{
    VEnvironmentPage& environment = make();
    environment.show();
    // Without a scene there is no engine image, but the preview follows the pixels.
    std::vector<float> pixels(size_t(40) * 20 * 3, 0.5f);
    // The last argument is false: the vector keeps its memory and the page must not free it.
    environment.onHDRPluginUpdate(40, 20, pixels.data(), false);
    EXPECT_TRUE(environment.showsLivePreview());
    // 40 x 20 is twice as wide as high, so the preview is scaled up to 256 x 128.
    EXPECT_EQ(environment.livePreviewDimensions(), QSize(256, 128));
    ASSERT_EQ(environment.livePreviewPixels().size(), size_t(256) * 128 * 3);
    // A flat picture stays flat inside the preview.
    EXPECT_NEAR(environment.livePreviewPixels()[(size_t(64) * 256 + 128) * 3], 0.5f, 1e-6f);

    // The preview button's tool tip opens a popup with the full picture, the name and its size.
    environment.environmentNameEdit()->setText(QStringLiteral("studio.hdr"));
    environment.updateEnvironmentPreview();
    // Sent straight to the button, so the test needs no mouse and no waiting time.
    QEvent tip(QEvent::ToolTip);
    QCoreApplication::sendEvent(environment.hdriButton(), &tip);
    QFrame* popup = environment.hdriButton()->popup();
    ASSERT_NE(popup, nullptr);
    QStringList texts;
    int pictures = 0;
    for (QLabel* label : popup->findChildren<QLabel*>()) {
        texts << label->text();
        pictures += label->pixmap().isNull() ? 0 : 1;
    }
    EXPECT_EQ(pictures, 1);
    EXPECT_TRUE(texts.contains(QStringLiteral("studio.hdr")));
    // The size shown is that of the pixels handed over, not the 256 x 128 of the preview.
    EXPECT_TRUE(texts.contains(QStringLiteral("40 x 20")));
    // A second tool tip event closes the popup again.
    QCoreApplication::sendEvent(environment.hdriButton(), &tip);
    EXPECT_EQ(environment.hdriButton()->popup(), nullptr);

    // Pixels handed over with their ownership are freed by the page.
    auto* owned = new float[size_t(10) * 10 * 3]();
    environment.onHDRPluginUpdate(10, 10, owned, true);
    // A square picture fills 256 x 256, as in the mapping test at the top.
    EXPECT_EQ(environment.livePreviewDimensions(), QSize(256, 256));
    // When the plug-in goes, the page has to drop its image as well.
    environment.onHDRPluginUnload();
    EXPECT_EQ(environment.pluginHdrImage(), nullptr);
}

TEST_F(EnvironmentPageTest, ReloadingClosesTheEditorsFirst)
{
    installPlugins({QStringLiteral("hdrieditor")});
    VEnvironmentPage& environment = make();
    environment.show();
    clearPluginLog(QStringLiteral("hdrieditor"));
    environment.reloadEnvironment();
    const QStringList log = pluginLog(QStringLiteral("hdrieditor"));
    const int commit = log.indexOf(QStringLiteral("commit"));
    const int close = log.indexOf(QStringLiteral("closeWindow"));
    ASSERT_GE(commit, 0) << log.join('\n').toStdString();
    // A missing entry gives -1, so the two checks together require both calls, with the commit
    // before the window closes.
    EXPECT_GT(close, commit);
}

TEST_F(EnvironmentPageTest, ChangesMadeElsewhereAreShownWithoutBeingApplied)
{
    VEnvironmentPage& environment = make();
    environment.show();
    EXPECT_TRUE(environment.environmentNameEdit()->text().isEmpty());

    // Sent as the render context would after a turn made elsewhere. Shown and committed angle move
    // together, and 45.5 degrees put the wheel at 91 half degrees.
    emit render->environmentRotationUpdated(45.5f);
    EXPECT_FLOAT_EQ(environment.rotationDegrees(), 45.5f);
    EXPECT_FLOAT_EQ(environment.committedRotationDegrees(), 45.5f);
    EXPECT_EQ(environment.rotationWheel()->value(), 91);

    // An undone turn: the undo manager has put the engine back and hands the element over.
    VUndo_elem turn;
    turn.type = UndoEnvironmentTransform;
    turn.angle = 12.5f;
    // The element is a local and carries only the type and the angle the page needs. 12.5 degrees
    // put the wheel at 25.
    context->emitUndoAction(&turn);
    EXPECT_FLOAT_EQ(environment.committedRotationDegrees(), 12.5f);
    EXPECT_EQ(environment.rotationWheel()->value(), 25);

    const size_t writes = api->writes.size();
    // The environment size comes first, then the ground size. Setting the edits must not send
    // their values back to the engine, hence the count of writes.
    emit undo->refreshEnvironmentAndGroundSize(7.0f, 300.0f);
    EXPECT_FLOAT_EQ(environment.sizeEdit()->value(), 7.0f);
    EXPECT_FLOAT_EQ(environment.groundSizeEdit()->value(), 300.0f);
    EXPECT_EQ(api->writes.size(), writes);

    // "Adjust Brightness" applies its flag; its undo re-checks the box.
    ASSERT_FALSE(environment.adjustBackplateBox()->isChecked());
    environment.adjustBackplateBox()->click();
    EXPECT_EQ(api->state.backplate_fixed, 1);
    undo->undo();
    EXPECT_EQ(api->state.backplate_fixed, 0);
    EXPECT_FALSE(environment.adjustBackplateBox()->isChecked());

    // A camera with its own environment: the page reads again once the render thread is done.
    api->state.ground_reflections = 1;
    const int waits = api->waits;
    environment.cameraSelectionChanged();
    // The count of waits has to grow, as reading while the render thread still works could give
    // the old camera's values.
    EXPECT_GT(api->waits, waits);
    EXPECT_TRUE(environment.groundReflectionsBox()->isChecked());
}

TEST_F(EnvironmentPageTest, FlatteningFromTheKeyboardIsOneUndoStepAndTheBoxFollows)
{
    VEnvironmentPage& environment = make();
    environment.show();
    ASSERT_FALSE(environment.flattenGroundBox()->isChecked());
    const int steps = undo->count();
    render->setFlattenGround(true);
    EXPECT_TRUE(environment.flattenGroundBox()->isChecked());
    EXPECT_EQ(api->state.flatten_ground, 1);
    // The render context's element and the page's are one step.
    EXPECT_EQ(undo->count(), steps + 1);
    undo->undo();
    EXPECT_EQ(api->state.flatten_ground, 0);
    EXPECT_FALSE(environment.flattenGroundBox()->isChecked());
}

TEST_F(EnvironmentPageTest, TheEditorsHighlightModeEndsWithItsWindow)
{
    // Lives on this test's stack, so the context is given a null pointer again at the end, before
    // the object goes.
    VRealtimeContext realtime(context);
    context->setRealtime(&realtime);
    VEnvironmentPage& environment = make();
    environment.onHDRPluginHighlightMode();
    EXPECT_EQ(realtime.clickMode(), ClickModeHighlight);
    environment.onHDRPluginWindowClosed();
    EXPECT_EQ(realtime.clickMode(), ClickModeNone);
    // Other click modes are not the editor's to end.
    realtime.setClickMode(ClickModeFocus);
    // Closing the window ends only the highlight mode; a focus mode set by someone else in the
    // meantime stays.
    environment.onHDRPluginWindowClosed();
    EXPECT_EQ(realtime.clickMode(), ClickModeFocus);
    context->setRealtime(nullptr);
}

TEST_F(EnvironmentPageTest, RefusedImagesChangeNothing)
{
    VEnvironmentPage& environment = make();
    environment.show();
    // Gives the field a known name, so a wrong change by the refused file would show.
    environment.environmentImageUpdated(QStringLiteral("/hdri/studio.hdr"));
    api->refuseImages = true;
    const size_t writes = api->writes.size();
    const int steps = undo->count();

    chosenFile = scratchPath(QStringLiteral("broken.hdr"));
    // The chooser does return a file here, so this tests the engine's refusal and not a cancel.
    environment.loadEnvironment();
    EXPECT_EQ(environment.environmentNameEdit()->text(), "studio.hdr");

    // A refused backplate is no backplate: nothing is applied and the radio falls back.
    chosenFile = scratchPath(QStringLiteral("broken.jpg"));
    environment.backplateImageButton()->click();
    EXPECT_EQ(askedTitles, (QStringList{"Open Environment", "Open Backplate"}));
    // The environment flag is still on, so the check goes back to the lighting environment, not to
    // the colour as in the cancel test.
    EXPECT_TRUE(environment.lightingEnvironmentButton()->isChecked());
    EXPECT_FALSE(environment.backplateControlsShown());
    EXPECT_EQ(api->state.backplate_visible, 0);
    EXPECT_EQ(api->writes.size(), writes);
    EXPECT_EQ(undo->count(), steps);
    // Neither the base's services nor those installed in SetUp() may have got a message: the
    // refusal stays silent on the page's side.
    EXPECT_TRUE(services.messages.empty());
    EXPECT_TRUE(pluginServices.messages.empty());
}
