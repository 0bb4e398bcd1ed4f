// The project window's Settings page over a real render context with a recording render API:
// typed resolutions with and without a kept aspect, presets, the edit pattern's undo,
// performance mode, the settings applied without undo, and the preset table itself.
#include "VCameraPage.h"
#include "RenderContextTestSupport.h"
#include "VCheckBox.h"
#include "VConfigurationContext.h"
#include "VDoubleSliderEdit.h"
#include "VIntegerSliderEdit.h"
#include "VMaterialEditPage.h"
#include "VProjectWindow.h"
#include "VRenderContext.h"
#include "VResolutionPreset.h"
#include "VScenePage.h"
#include "VSettingsPage.h"
#include "VTextIconTabBar.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>

#include <memory>

namespace
{

// Turns a menu into a flat list of texts, a separator as "-", so one comparison covers labels,
// order and grouping together. An entry whose own text is "-" would look the same as a separator.
QStringList entryTexts(const QMenu& menu)
{
    QStringList texts;
    for (QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Stands in for a user's typing. QLineEdit does not emit editingFinished from setText, only when
// Return is pressed or the focus leaves, so the signal is emitted by hand. That way the edit needs
// neither focus nor a shown window.
void typeInto(QLineEdit* edit, int value)
{
    edit->setText(QString::number(value));
    emit edit->editingFinished();
}

} // namespace

// Compares the whole menu at once, so a row that is added, moved or renamed fails here. The labels
// are also what VResolutionPreset::find looks up, which makes their exact spelling, spaces
// included, part of the behaviour.
TEST(ResolutionPreset, TheMenuListsTheRowsInOrderWithSeparatorsBetweenTheGroups)
{
    QMenu menu;
    VResolutionPreset::fillMenu(&menu);
    // The multiplication sign is built from its code point, so the expectation does not depend on
    // the encoding of the source. The third group alone uses it, without spaces; the first two
    // groups have a plain " x ".
    const QString times = QString(QChar(0x00d7));
    EXPECT_EQ(entryTexts(menu), (QStringList{"800 x 600",
                                             "1024 x 768",
                                             "1280 x 1024",
                                             "1600 x 1200",
                                             "-",
                                             "640 x 480",
                                             "720 x 480",
                                             "1280 x 720",
                                             "1920 x 1080",
                                             "-",
                                             "1440" + times + "900",
                                             "1680" + times + "1050",
                                             "1920" + times + "1200",
                                             "2560" + times + "1600",
                                             "-",
                                             "US Letter",
                                             "US Tabloid",
                                             "A4",
                                             "A3",
                                             "-",
                                             "1:1",
                                             "4:3",
                                             "5:4",
                                             "16:9",
                                             "16:10"}));
}

// Covers both kinds of row. An aspect row keeps the current width and derives the height: 16:10 at
// 1000 gives 1000 * 10 / 16 = 625. A fixed row ignores the width: US Letter is 792 by 612 even at
// a width of 333.
TEST(ResolutionPreset, RowsGivePixelSizesOrKeepTheWidthForAnAspect)
{
    struct Case {
        const char* label;
        int currentWidth;
        QSize expected;
    };
    const Case cases[] = {
        {"16:10", 1000, {1000, 625}},   {"4:3", 1001, {1001, 750}}, // 750.75 truncated
        {"16:9", 1000, {1000, 562}},                                // 562.5 truncated
        {"US Letter", 333, {792, 612}}, {"A4", 1000, {842, 595}},
    };
    for (const Case& c : cases) {
        const VResolutionPreset* row = VResolutionPreset::find(QString::fromUtf8(c.label));
        ASSERT_NE(row, nullptr) << c.label;
        EXPECT_EQ(row->sizeFor(c.currentWidth), c.expected) << c.label;
    }
    // The lookup needs the whole label: "800x600" without its spaces is no match for "800 x 600".
    // The separator label and an empty text give null too, so a caller has to check the result
    // before using it.
    EXPECT_EQ(VResolutionPreset::find(QStringLiteral("800x600")), nullptr);
    EXPECT_EQ(VResolutionPreset::find(QString::fromUtf8(VResolutionPreset::kSeparatorLabel)), nullptr);
    EXPECT_EQ(VResolutionPreset::find(QString()), nullptr);
}

// Fixture that puts known values into the recording API and leaves building the page to each test.
// The page reads the engine when it is constructed, so a test changes api->state or the
// configuration before make() to affect the first reading, and after it to make the page's copy
// out of date.
class SettingsPageTest : public RenderContextTest
{
  protected:
    void SetUp() override
    {
        RenderContextTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so without this
        // check the lines below would go on to use an api that may not have been set up.
        if (HasFatalFailure())
            return;
        // Baseline the tests count on: undo has to come back to brightness 1.0 and 8 ray bounces,
        // and quality mode has to show 8 again after performance mode.
        api->state.width = 800;
        api->state.height = 600;
        api->state.brightness = 1.0f;
        api->state.gamma = 2.2f;
        api->state.ray_bounces = 8;
        api->state.shadow_quality = 2.0f;
        api->state.sharp_shadows = 1;
        api->state.global_illumination = 1;
    }
    void TearDown() override
    {
        // The page was built on the base fixture's context, so it is destroyed before the base
        // class takes its own set-up down.
        page.reset();
        RenderContextTest::TearDown();
    }
    // Builds the page without showing it, so what a test sees before show() comes from the
    // constructor. A second call replaces the page and leaves the earlier reference dangling.
    VSettingsPage& make()
    {
        page = std::make_unique<VSettingsPage>(context);
        return *page;
    }
    // The newest write of the API with that mask and extra code; null when there was none.
    const RecordingApi::Write* lastWrite(uint32_t mask, int extra = RTX_NONE) const
    {
        for (auto it = api->writes.rbegin(); it != api->writes.rend(); ++it)
            if (it->mask == mask && it->extra == extra)
                return &*it;
        return nullptr;
    }

    // Null until make() is called; the fixture owns the page, and tests hold references only.
    std::unique_ptr<VSettingsPage> page;
};

TEST_F(SettingsPageTest, StartsFromTheEngineValues)
{
    // Set before make(), because the page is never shown here and its values can come from
    // construction alone.
    api->state.keep_aspect = 1;
    api->focusedCaustics = true;
    api->indirectBounces = 3;
    VSettingsPage& settings = make();
    EXPECT_EQ(settings.widthEdit()->text(), "800");
    EXPECT_EQ(settings.heightEdit()->text(), "600");
    EXPECT_FLOAT_EQ(settings.gammaEdit()->value(), 2.2f);
    EXPECT_EQ(settings.rayBouncesEdit()->value(), 8);
    EXPECT_TRUE(settings.selfShadowsBox()->isChecked());
    EXPECT_TRUE(settings.globalIlluminationBox()->isChecked());
    EXPECT_FALSE(settings.groundIlluminationBox()->isChecked());
    EXPECT_TRUE(settings.lockAspectBox()->isChecked());
    EXPECT_TRUE(settings.focusedCausticsBox()->isChecked());
    EXPECT_EQ(settings.indirectBounces(), 3);
    EXPECT_TRUE(settings.qualityButton()->isChecked());
    EXPECT_TRUE(settings.qualityButton()->font().bold());
    // Without experimental features there is no indirect bounce control.
    EXPECT_EQ(settings.indirectBouncesEdit(), nullptr);
    // 21 preset rows and the 4 separators between the five groups.
    EXPECT_EQ(settings.presetsMenu()->actions().size(), 25);
}

TEST_F(SettingsPageTest, IndirectBouncesAreOfferedWithExperimentalFeatures)
{
    // Has to be set before make(): the control is missing from a page built without the flag, as
    // the test above checks.
    configuration.experimentalFeatures = true;
    VSettingsPage& settings = make();
    ASSERT_NE(settings.indirectBouncesEdit(), nullptr);
    settings.indirectBouncesEdit()->updateValue(5);
    emit settings.indirectBouncesEdit()->valueUpdated();
    EXPECT_EQ(api->indirectBounces, 5);
}

TEST_F(SettingsPageTest, TypedSizesKeepTheAspectWhenAskedAndHoldTheLockWhileResizing)
{
    VSettingsPage& settings = make();
    context->setKeepAspect(true);
    // The ratio is height over width, so 0.75 is a 4:3 image and a typed width of 1000 asks for a
    // height of 1000 * 0.75 = 750.
    context->setAspectRatio(0.75);
    context->setResolutionLocked(false);
    QSignalSpy requests(&settings, &VSettingsPage::changeResolution);
    // Filled in by a slot that runs while the request is being emitted, as the connection stays
    // within one thread. Looking after typeInto() returns would be too late, since the lock has
    // been released again by then.
    bool lockedDuringRequest = false;
    QObject::connect(&settings, &VSettingsPage::changeResolution, &settings,
                     [&] { lockedDuringRequest = context->resolutionLocked(); });

    typeInto(settings.widthEdit(), 1000);
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests.at(0), (QList<QVariant>{1000, 750}));
    EXPECT_TRUE(lockedDuringRequest);
    EXPECT_FALSE(context->resolutionLocked());

    // 601 / 0.75 = 801.33, rounded to the nearest.
    typeInto(settings.heightEdit(), 601);
    ASSERT_EQ(requests.count(), 2);
    EXPECT_EQ(requests.at(1), (QList<QVariant>{801, 601}));
    // The kept ratio is taken again from the whole-number sizes: 601 / 801 is about 0.7503, no
    // longer 0.75. The tight tolerance tells the two apart.
    EXPECT_NEAR(context->aspectRatio(), 601.0 / 801.0, 1e-12);

    // The same width again changes nothing.
    settings.widthEdit()->setText(QStringLiteral("801"));
    emit settings.widthEdit()->editingFinished();
    EXPECT_EQ(requests.count(), 2);

    context->setKeepAspect(false);
    // The height is set without editingFinished, so it makes no request of its own. Finishing the
    // width then sends both fields as they stand, 640 and 480, in a single request; finishing the
    // height as well would upset the count of 3.
    settings.heightEdit()->setText(QStringLiteral("480"));
    typeInto(settings.widthEdit(), 640);
    ASSERT_EQ(requests.count(), 3);
    EXPECT_EQ(requests.at(2), (QList<QVariant>{640, 480}));
}

TEST_F(SettingsPageTest, APresetSetsTheSizeAndTurnsTheAspectLockOn)
{
    // The width goes in before the page is built, because the 16:9 row works from the current
    // width: 1000 * 9 / 16 = 562.5, cut to 562.
    api->state.width = 1000;
    api->state.keep_aspect = 0;
    VSettingsPage& settings = make();
    // The aspect lock is held in the engine, the context and the configuration's default. All
    // three start off, so the checks below show that the preset turned on each of them.
    configuration.defaultKeepAspectRatio = false;
    context->setKeepAspect(false);
    QSignalSpy requests(&settings, &VSettingsPage::changeResolution);

    // The handler goes by the action's text, so an action that belongs to no menu will do.
    QAction aspect(QStringLiteral("16:9"));
    settings.resolutionPresetAction(&aspect);
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests.at(0), (QList<QVariant>{1000, 562}));
    EXPECT_EQ(settings.heightEdit()->text(), "562");
    EXPECT_TRUE(settings.lockAspectBox()->isChecked());
    EXPECT_EQ(api->state.keep_aspect, 1);
    EXPECT_TRUE(context->keepAspect());
    EXPECT_TRUE(configuration.defaultKeepAspectRatio);
    EXPECT_NEAR(context->aspectRatio(), 0.562, 1e-12);

    // Chosen from the page's own menu.
    for (QAction* action : settings.presetsMenu()->actions())
        if (action->text() == QStringLiteral("A4"))
            action->trigger();
    ASSERT_EQ(requests.count(), 2);
    // The aspect lock is on by now with a ratio of 0.562, yet a fixed row keeps its own height:
    // 595, not the 473 that 842 * 0.562 would give.
    EXPECT_EQ(requests.at(1), (QList<QVariant>{842, 595}));

    QAction unknown(QStringLiteral("1000 x 1000"));
    settings.resolutionPresetAction(&unknown);
    EXPECT_EQ(requests.count(), 2);
}

TEST_F(SettingsPageTest, EditsAreOneUndoStepPerRunAndAnUndoGivesTheOldValuesBack)
{
    VSettingsPage& settings = make();
    // A step of another kind first: the brightness edits start a step of their own.
    undo->push(UndoResolution, 0, nullptr);
    // Two edits of the same setting in a row join into one step that keeps the value from before
    // the first. The count is therefore 2 with the step pushed above, and one undo goes from 4.0
    // past 3.0 to 1.0.
    for (float value : {3.0f, 4.0f}) {
        settings.brightnessEdit()->updateValue(value);
        emit settings.brightnessEdit()->valueUpdated();
    }
    EXPECT_FLOAT_EQ(api->state.brightness, 4.0f);
    ASSERT_EQ(undo->count(), 2);
    undo->undo();
    EXPECT_FLOAT_EQ(api->state.brightness, 1.0f);
    EXPECT_FLOAT_EQ(settings.brightnessEdit()->value(), 1.0f);
    // The page's own copy of the settings has to follow the undo too, along with the engine and
    // the edit.
    EXPECT_FLOAT_EQ(settings.savedSettings().brightness, 1.0f);

    // Undoing ray bounces leaves brightness, gamma and the boxes as they are.
    settings.brightnessEdit()->updateValue(2.5f);
    emit settings.brightnessEdit()->valueUpdated();
    // An edit of another setting opens a new step, so the undo below takes back the ray bounces
    // alone.
    settings.rayBouncesEdit()->updateValue(20);
    emit settings.rayBouncesEdit()->valueUpdated();
    EXPECT_EQ(api->state.ray_bounces, 20);
    undo->undo();
    EXPECT_EQ(api->state.ray_bounces, 8);
    EXPECT_EQ(settings.rayBouncesEdit()->value(), 8);
    EXPECT_FLOAT_EQ(settings.brightnessEdit()->value(), 2.5f);
    EXPECT_FLOAT_EQ(api->state.brightness, 2.5f);
    EXPECT_TRUE(settings.selfShadowsBox()->isChecked());
}

// The Settings menu edits through the page while it is hidden, when its copy of the settings
// may be an earlier scene's: the undo step holds the renderer's value, and undo restores it.
TEST_F(SettingsPageTest, UndoOfAMenuSettingRestoresTheRenderersValueWhileThePageIsHidden)
{
    VSettingsPage& settings = make(); // read Self Shadows on, Global Illumination on
    // Written straight into the engine, past the page, whose copy still says 1. A step filled from
    // that copy would make undo restore 1 instead of 0.
    api->state.sharp_shadows = 0;     // a scene opened since, with both off
    api->state.global_illumination = 0;
    ASSERT_FALSE(settings.isVisible());
    // Pairs a setter with the engine field it writes, through member pointers, so both settings
    // run through the same checks.
    struct Case {
        const char* name;
        void (VSettingsPage::*set)(bool);
        uint8_t tvkRT_settings::*field;
    };
    const Case cases[] = {
        {"Self Shadows", &VSettingsPage::setDetailedShadows, &tvkRT_settings::sharp_shadows},
        {"Global Illumination", &VSettingsPage::setGlobalIllumination, &tvkRT_settings::global_illumination},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (settings.*c.set)(true);
        EXPECT_EQ(api->state.*c.field, 1);
        undo->undo();
        EXPECT_EQ(api->state.*c.field, 0) << "the renderer's value before the edit";
    }
}

TEST_F(SettingsPageTest, MenuSettersApplyShowAndRecordTheirSetting)
{
    VSettingsPage& settings = make();
    settings.setDetailedShadows(false);
    EXPECT_EQ(api->state.sharp_shadows, 0);
    EXPECT_FALSE(settings.selfShadowsBox()->isChecked());
    ASSERT_EQ(undo->count(), 1);
    // The mask names the one setting that changed, and the step's settings hold its value from
    // before the edit, here 1.
    EXPECT_EQ(undo->element(0)->mask, uint32_t(RTSET_SHARP_SHADOWS));
    EXPECT_EQ(undo->element(0)->settings.sharp_shadows, 1);

    QSignalSpy globalSignal(render.get(), &VRenderContext::globalIlluminationChanged);
    settings.setGlobalIllumination(false);
    EXPECT_EQ(api->state.global_illumination, 0);
    ASSERT_EQ(globalSignal.count(), 1);
    EXPECT_FALSE(globalSignal.at(0).at(0).toBool());
    settings.setGroundIllumination(true);
    EXPECT_EQ(api->state.ground_illumination, 1);
    EXPECT_TRUE(settings.groundIlluminationBox()->isChecked());
    undo->undo();
    EXPECT_EQ(api->state.ground_illumination, 0);
    EXPECT_FALSE(settings.groundIlluminationBox()->isChecked());

    // Focused caustics and motion blur are applied without an undo step: the count at the end of
    // the test is still 2, for self shadows and global illumination, after ground illumination was
    // undone.
    QSignalSpy caustics(render.get(), &VRenderContext::causticsChanged);
    settings.setFocusedCaustics(true);
    EXPECT_TRUE(api->focusedCaustics);
    EXPECT_EQ(caustics.count(), 1);
    settings.setMotionBlur(true);
    EXPECT_TRUE(api->motionBlur);
    EXPECT_TRUE(settings.motionBlurBox()->isChecked());

    QSignalSpy locks(&settings, &VSettingsPage::resolutionLocked);
    settings.setLockResolution(true);
    EXPECT_EQ(api->state.lock_resolution, 1);
    EXPECT_TRUE(context->resolutionLocked());
    EXPECT_TRUE(configuration.defaultLockResolution);
    ASSERT_EQ(locks.count(), 1);
    EXPECT_TRUE(locks.at(0).at(0).toBool());

    // Turning the lock on takes the ratio from the realtime resolution, 500 / 1000 = 0.5, and not
    // from the engine's 800 by 600, which would give 0.75.
    render->setRealtimeResolution(1000, 500);
    settings.setKeepAspectRatio(true);
    EXPECT_EQ(api->state.keep_aspect, 1);
    EXPECT_TRUE(context->keepAspect());
    EXPECT_DOUBLE_EQ(context->aspectRatio(), 0.5);
    // Neither lock is an undo step of its own.
    EXPECT_EQ(undo->count(), 2);
}

TEST_F(SettingsPageTest, PerformanceModeShowsTheEngineValuesAndDisablesTheQualityControls)
{
    VSettingsPage& settings = make();
    settings.performanceButton()->click();
    EXPECT_TRUE(render->performanceMode());
    EXPECT_TRUE(settings.performanceButton()->isChecked());
    EXPECT_TRUE(settings.performanceButton()->font().bold());
    EXPECT_FALSE(settings.qualityButton()->font().bold());
    // The engine now runs on the performance values the render context swapped in.
    EXPECT_EQ(settings.rayBouncesEdit()->value(), api->state.ray_bounces);
    // Without this the comparison above would prove little: had the engine stayed at 8, an edit
    // that was never refreshed would pass as well.
    EXPECT_NE(api->state.ray_bounces, 8);
    EXPECT_FALSE(settings.selfShadowsBox()->isChecked());
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QWidget* control : {static_cast<QWidget*>(settings.rayBouncesEdit()),
                             static_cast<QWidget*>(settings.shadowQualityEdit()),
                             static_cast<QWidget*>(settings.selfShadowsBox()),
                             static_cast<QWidget*>(settings.globalIlluminationBox()),
                             static_cast<QWidget*>(settings.groundIlluminationBox()),
                             static_cast<QWidget*>(settings.focusedCausticsBox())})
        EXPECT_FALSE(control->isEnabled());

    settings.qualityButton()->click();
    EXPECT_FALSE(render->performanceMode());
    EXPECT_EQ(settings.rayBouncesEdit()->value(), 8);
    EXPECT_TRUE(settings.selfShadowsBox()->isChecked());
    EXPECT_TRUE(settings.shadowQualityEdit()->isEnabled());
}

TEST_F(SettingsPageTest, ShowingThePageReadsAgainAndDisablesNurbsWithoutNurbsData)
{
    VSettingsPage& settings = make();
    // Changed after the page was built, so the page still holds the old values until show() makes
    // it read the engine again.
    api->nurbs = true;
    api->motionBlur = true;
    api->state.ray_bounces = 12;
    settings.show();
    EXPECT_EQ(settings.rayBouncesEdit()->value(), 12);
    EXPECT_EQ(settings.savedSettings().ray_bounces, 12);
    EXPECT_TRUE(settings.motionBlurBox()->isChecked());
    EXPECT_FALSE(settings.renderNurbsBox()->isChecked());
    EXPECT_FALSE(settings.renderNurbsBox()->isEnabled());

    // Asked for NURBS without NURBS data, the box shows what the engine does.
    settings.setRenderNurbs(true);
    EXPECT_FALSE(api->nurbs);
    EXPECT_FALSE(settings.renderNurbsBox()->isChecked());

    // Hidden first because show() on a visible widget sends no show event, and the page would not
    // read the new NURBS state.
    settings.hide();
    scene->nurbs_data = true;
    api->nurbs = true;
    settings.show();
    EXPECT_TRUE(settings.renderNurbsBox()->isEnabled());
    EXPECT_TRUE(settings.renderNurbsBox()->isChecked());
    settings.renderNurbsBox()->click();
    EXPECT_FALSE(api->nurbs);
}

TEST_F(SettingsPageTest, TheProjectWindowKeepsThePageUnderItsType)
{
    VProjectWindow window(context);
    auto* settings = qobject_cast<VSettingsPage*>(window.page(VProjectWindow::Settings));
    ASSERT_NE(settings, nullptr);
    EXPECT_NE(qobject_cast<VScenePage*>(window.page(VProjectWindow::Scene)), nullptr);
    EXPECT_NE(qobject_cast<VMaterialEditPage*>(window.page(VProjectWindow::Material)), nullptr);
    ASSERT_NE(qobject_cast<VCameraPage*>(window.page(VProjectWindow::Camera)), nullptr);
    // The Scene page is the first tab.
    EXPECT_EQ(window.currentPage(), int(VProjectWindow::Scene));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Scene"));
    // Counts the calls to open() from here on. The total of 4 at the end includes open(0), which
    // signals although the page stays the same.
    QSignalSpy opened(&window, &VProjectWindow::opened);
    window.open(VProjectWindow::Material);
    EXPECT_EQ(opened.count(), 1);
    window.open(VProjectWindow::Settings);
    EXPECT_EQ(window.currentPage(), int(VProjectWindow::Settings));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Settings"));
    // 0 keeps the current page.
    window.open(0);
    EXPECT_EQ(window.currentPage(), int(VProjectWindow::Settings));
    window.open(VProjectWindow::Camera);
    EXPECT_EQ(window.currentPage(), int(VProjectWindow::Camera));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Camera"));
    EXPECT_EQ(opened.count(), 4);
}

TEST_F(SettingsPageTest, TheProjectWindowKeepsItsTabStyleAndGeometry)
{
    configuration.tabHeaderStyleProject = 1;
    // The geometry outlives a window in QSettings, so a value left by an earlier run would replace
    // the first size expected below.
    QSettings().remove(QStringLiteral("VProjectWindow.geometry"));
    {
        // The inner scope destroys the first window before the second is built, so the second can
        // get the size and the tab style only from what was stored: 320 by 640 from the settings
        // and style 2 from the configuration.
        VProjectWindow window(context);
        VTextIconTabBar* bar = window.findChild<VTextIconTabBar*>();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->tabHeaderStyle(), 1);
        bar->chooseTabHeaderStyle(2);
        EXPECT_EQ(configuration.tabHeaderStyleProject, 2);
        // Nothing stored yet: the floating window's first size.
        window.setFloating(true);
        window.restoreWindowGeometry();
        EXPECT_EQ(window.size(), QSize(300, 700));
        window.resize(320, 640);
    }
    VProjectWindow again(context);
    EXPECT_EQ(again.findChild<VTextIconTabBar*>()->tabHeaderStyle(), 2);
    again.setFloating(true);
    again.restoreWindowGeometry();
    EXPECT_EQ(again.size(), QSize(320, 640));
}
