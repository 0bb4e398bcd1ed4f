// The realtime settings the user edits: what is read, recorded for undo, written and announced.
#include "ContextTestSupport.h"
#include "RenderCoreTestSupport.h"
#include "VUndo.h"
#include "math/tvk_matrix.h"
#include "tvkScene_manager.h"

#include <QDir>

#include <algorithm>
#include <memory>

namespace
{

// Checks what a settings change leaves behind in three places: the undo stack, the writes logged
// by the fake API and the signals of the render context. SetUp turns the signals into short texts
// in one list, so a comparison covers their values and their order together. A test usually
// prepares the engine by assigning to the fake's state, which adds no write and no undo element,
// then calls a setter and looks at all three. Two tests go on to put the recorded values back.
class RenderSettingsTest : public RenderCoreTest<ContextTest>
{
  protected:
    void SetUp() override
    {
        RenderCoreTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function. Without this check
        // the code below would go on with a fixture that is half built.
        if (HasFatalFailure())
            return;
        VRenderContext* r = render.get();
        // The connections below capture by value, so each keeps its own copy of this lambda after
        // SetUp has returned; a reference to it would dangle.
        auto note = [this](QString text) { events.push_back(text); };
        QObject::connect(r, &VRenderContext::backplateVisibilityChanged,
                         [=](bool v) { note(QStringLiteral("backplateVisibility %1").arg(v)); });
        QObject::connect(r, &VRenderContext::environmentImageVisibilityChanged,
                         [=](bool v) { note(QStringLiteral("environmentVisibility %1").arg(v)); });
        QObject::connect(r, &VRenderContext::environmentSettingsUpdated,
                         [=] { note(QStringLiteral("environment")); });
        QObject::connect(r, &VRenderContext::environmentImageBrightnessChanged,
                         [=](float v) { note(QStringLiteral("environmentBrightness %1").arg(v)); });
        // One signal with two values becomes one text, gamma first: "intensity 1.5 0.5".
        QObject::connect(r, &VRenderContext::realtimeImageIntensityChanged,
                         [=](float g, float b) { note(QStringLiteral("intensity %1 %2").arg(g).arg(b)); });
        QObject::connect(r, &VRenderContext::sharpShadowsChanged,
                         [=](bool v) { note(QStringLiteral("sharpShadows %1").arg(v)); });
        QObject::connect(r, &VRenderContext::flattenGroundChanged,
                         [=](bool v) { note(QStringLiteral("flattenGround %1").arg(v)); });
        QObject::connect(r, &VRenderContext::detailedIndirectIlluminationChanged,
                         [=](bool v) { note(QStringLiteral("indirect %1").arg(v)); });
        QObject::connect(r, &VRenderContext::NURBSRendering,
                         [=](bool v) { note(QStringLiteral("nurbs %1").arg(v)); });
        QObject::connect(r, &VRenderContext::environmentImageChanged,
                         [=](const QString& v) { note(QStringLiteral("environmentImage ") + v); });
        QObject::connect(r, &VRenderContext::backplateChanged,
                         [=](const QString& v) { note(QStringLiteral("backplate ") + v); });
        QObject::connect(r, &VRenderContext::environmentRotationUpdated,
                         [=](float v) { note(QStringLiteral("rotation %1").arg(v)); });
        // Drops the writes made during set-up, so a test can expect exactly one write for one
        // setter call.
        api->writes.clear();
    }
    // In order of emission; a setter that emits two signals is checked for their sequence too.
    QStringList events;
};

} // namespace

TEST_F(RenderSettingsTest, SettersRecordTheOldValueWriteTheNewOneAndAnnounce)
{
    // One setter call: before sets the engine's state, change calls the setter, and mask is
    // expected both in the undo element and in the write. oldRecorded looks at the settings kept
    // for undo, newWritten at the engine's state afterwards.
    struct Case {
        const char* name;
        std::function<void(tvkRT_settings&)> before;
        std::function<void(VRenderContext&)> change;
        uint32_t mask;
        std::function<bool(const tvkRT_settings&)> oldRecorded;
        std::function<bool(const tvkRT_settings&)> newWritten;
        QStringList announced;
    };
    // The flatten ground row sets the value that is already there and still expects an undo
    // element. Setting the backplate visibility to its present value pushes none, which has a test
    // of its own below.
    const std::vector<Case> cases = {
        {"backplate visible",
         [](tvkRT_settings& s) { s.backplate_visible = 0; },
         [](VRenderContext& r) { r.setBackplateVisible(true); },
         RTSET_BACKPLATE_VISIBLE,
         [](const tvkRT_settings& s) { return s.backplate_visible == 0; },
         [](const tvkRT_settings& s) { return s.backplate_visible == 1; },
         {"backplateVisibility 1"}},
        {"environment visible",
         [](tvkRT_settings& s) { s.environment_visible = 1; },
         [](VRenderContext& r) { r.setEnvironmentVisible(false); },
         RTSET_ENVIRONMENT_VISIBLE,
         [](const tvkRT_settings& s) { return s.environment_visible == 1; },
         [](const tvkRT_settings& s) { return s.environment_visible == 0; },
         {"environmentVisibility 0", "environment"}},
        {"environment brightness",
         [](tvkRT_settings& s) { s.environment_brightness = 1.5f; },
         [](VRenderContext& r) { r.setEnvironmentBrightness(0.25f); },
         RTSET_ENVIRONMENT_BRIGHTNESS,
         [](const tvkRT_settings& s) { return s.environment_brightness == 1.5f; },
         [](const tvkRT_settings& s) { return s.environment_brightness == 0.25f; },
         {"environmentBrightness 0.25", "environment"}},
        {"gamma and brightness",
         [](tvkRT_settings& s) {
             // Both values travel under a single mask, so the undo element has to hold the two of
             // them.
             s.gamma = 2.2f;
             s.brightness = 1.0f;
         },
         [](VRenderContext& r) { r.setImageGammaBrightness(1.5f, 0.5f); },
         RTSET_IMAGE_ADJUST,
         [](const tvkRT_settings& s) { return s.gamma == 2.2f && s.brightness == 1.0f; },
         [](const tvkRT_settings& s) { return s.gamma == 1.5f && s.brightness == 0.5f; },
         {"intensity 1.5 0.5"}},
        {"sharp shadows",
         [](tvkRT_settings& s) { s.sharp_shadows = 0; },
         [](VRenderContext& r) { r.setSharpShadows(true); },
         RTSET_SHARP_SHADOWS,
         [](const tvkRT_settings& s) { return s.sharp_shadows == 0; },
         [](const tvkRT_settings& s) { return s.sharp_shadows == 1; },
         {"sharpShadows 1"}},
        {"flatten ground, same value",
         [](tvkRT_settings& s) { s.flatten_ground = 1; },
         [](VRenderContext& r) { r.setFlattenGround(true); },
         RTSET_FLATTEN_GROUND,
         [](const tvkRT_settings& s) { return s.flatten_ground == 1; },
         [](const tvkRT_settings& s) { return s.flatten_ground == 1; },
         {"flattenGround 1"}},
        {"detailed indirect illumination",
         [](tvkRT_settings& s) { s.global_illumination = 1; },
         [](VRenderContext& r) { r.toggleDetailedIndirectIllumination(); },
         RTSET_GLOBAL_ILLUMINATION,
         [](const tvkRT_settings& s) { return s.global_illumination == 1; },
         [](const tvkRT_settings& s) { return s.global_illumination == 0; },
         {"indirect 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before(api->state);
        // Elements are appended, so the count before the call is also the index of the element the
        // call pushes.
        const int pushed = undo->count();
        // Signals and writes of the row before must not count for this one.
        events.clear();
        api->writes.clear();
        c.change(*render);
        // Fatal, as the next line reads the element at that index; the check on the number of
        // writes guards writes[0] in the same way.
        ASSERT_EQ(undo->count(), pushed + 1);
        const VUndo_elem* element = undo->element(pushed);
        EXPECT_EQ(element->type, UndoSettings);
        EXPECT_EQ(element->mask, c.mask);
        EXPECT_TRUE(c.oldRecorded(element->settings));
        ASSERT_EQ(api->writes.size(), 1u);
        EXPECT_EQ(api->writes[0].mask, c.mask);
        EXPECT_TRUE(c.newWritten(api->state));
        // Order counts: hiding the environment, for example, gives "environmentVisibility 0" first
        // and then "environment".
        EXPECT_EQ(events, c.announced);
    }
    // Only the gamma row changes the gamma, so its 1.5 is still there after the remaining rows.
    EXPECT_EQ(services.displayGamma, 1.5f) << "the widgets draw with the new gamma";
}

// Only the undo element depends on a real change. The write and the signal go out regardless, so a
// listener that is out of step is brought up to date.
TEST_F(RenderSettingsTest, BackplateVisibilityWithTheSameValuePushesNothingButWritesAndAnnounces)
{
    api->state.backplate_visible = 1;
    render->setBackplateVisible(true);
    EXPECT_EQ(undo->count(), 0);
    EXPECT_EQ(api->writes.size(), 1u);
    EXPECT_EQ(events, QStringList{"backplateVisibility 1"});
}

TEST_F(RenderSettingsTest, UndoingSharpShadowsRestoresTheValueReadBefore)
{
    api->state.sharp_shadows = 1;
    render->setSharpShadows(false);
    const VUndo_elem* element = undo->element(0);
    // Writes the recorded settings back by hand, limited to the element's own mask, so that only
    // sharp shadows is named in the write.
    api->set_settings(&element->settings, tvkRT_settings_mask(element->mask), RTX_NONE);
    EXPECT_TRUE(render->sharpShadows());
}

TEST_F(RenderSettingsTest, NurbsRenderingNeedsNurbsData)
{
    // The scene has no NURBS data yet, so the request for true is written as false and announced
    // as "nurbs 0". The caller learns from the signal that the mode did not come on.
    render->setNURBSRendering(true);
    ASSERT_EQ(api->writes.size(), 1u);
    EXPECT_EQ(api->writes[0].mask, uint32_t(RTSET_EXTRA));
    EXPECT_EQ(api->writes[0].extra, int(RTX_NURBS));
    EXPECT_FALSE(api->nurbs);
    // With data in the scene the same call now goes through.
    scene->nurbs_data = true;
    render->setNURBSRendering(true);
    EXPECT_TRUE(api->nurbs);
    EXPECT_EQ(events, (QStringList{"nurbs 0", "nurbs 1"}));
    // Neither call is recorded: this switch is not a step the user can undo.
    EXPECT_EQ(undo->count(), 0);
}

TEST_F(RenderSettingsTest, EnvironmentRotationFromTheMatrix)
{
    // The angle follows from where the x axis ends up: towards -z is 90 degrees and towards +z is
    // 270, not -90, so the results run upwards from 0 in one direction.
    struct Case {
        tvkVector image; // where the matrix sends (1, 0, 0)
        float degrees;
    };
    for (const Case& c : {Case{{1, 0, 0}, 0.0f}, Case{{0, 0, -1}, 90.0f}, Case{{-1, 0, 0}, 180.0f},
                          Case{{0, 0, 1}, 270.0f}}) {
        tvkMatrix m;
        // The third axis is the cross product of the other two, which keeps the matrix a pure
        // rotation. For the image (0, 0, -1) it is (1, 0, 0), the same basis as the quarter turn
        // in the next test.
        m.set_basis(c.image, tvkVector(0, 1, 0), cross(c.image, tvkVector(0, 1, 0)));
        std::copy(m.data(), m.data() + 16, api->environmentMatrix);
        EXPECT_NEAR(render->environmentRotation(), c.degrees, 1e-4) << c.degrees;
    }
}

TEST_F(RenderSettingsTest, RotatingTheEnvironmentRecordsTheAngleAndRestartsThePoll)
{
    tvkMatrix quarter;
    quarter.set_basis(tvkVector(0, 0, -1), tvkVector(0, 1, 0), tvkVector(1, 0, 0));
    std::copy(quarter.data(), quarter.data() + 16, api->environmentMatrix);
    render->rotateEnvironment(30.0f, true, true);
    ASSERT_EQ(undo->count(), 1);
    EXPECT_EQ(undo->element(0)->type, UndoEnvironmentTransform);
    // Undo keeps the angle before the change, 90 as read from the matrix, and not the 30 degrees
    // of the step.
    EXPECT_NEAR(undo->element(0)->angle, 90.0f, 1e-4);
    tvkMatrix expected;
    // The API is handed the step itself, 30 degrees about the y axis, and not the resulting angle.
    expected.rotate_deg(0, 30, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(api->lastTransform[i], expected.data()[i], 1e-12);
    EXPECT_TRUE(api->lastTransformFast);
    // The fake logs the transform without applying it to its matrix, so the angle read back is
    // still 90 and not 120. The announced value therefore comes from the API and is not added up
    // by the context.
    EXPECT_EQ(events, (QStringList{"rotation 90", "environment"})) << "the API's rotation after the change";
    // The change restarts the frame poll at a short interval, so the new picture is fetched soon.
    EXPECT_EQ(render->pollInterval(), 8);

    events.clear();
    // Resetting turns the environment back by its present angle: the matrix says 90, so a step of
    // -90 is sent, this time without the fast flag, and 0 is announced.
    render->resetEnvironmentRotation();
    expected = tvkMatrix();
    expected.rotate_deg(0, -90, 0);
    // The tolerance is wider than above because this angle is worked out from the matrix and
    // carries its rounding.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(api->lastTransform[i], expected.data()[i], 1e-9);
    EXPECT_FALSE(api->lastTransformFast);
    EXPECT_EQ(events, (QStringList{"rotation 0", "environment"}));
}

TEST_F(RenderSettingsTest, EnvironmentAndBackplateImages)
{
    api->environmentPath = "old.hdr";
    EXPECT_TRUE(render->setEnvironmentImage(QStringLiteral("studio/new.hdr"), false));
    ASSERT_EQ(undo->count(), 1);
    EXPECT_EQ(undo->element(0)->type, UndoEnvironment);
    EXPECT_EQ(undo->element(0)->path, QByteArray("old.hdr"));
    // The path is stored with the platform's separators, so the expected text goes through the
    // same conversion. The old path is recorded just as the API held it.
    EXPECT_EQ(api->environmentPath, QDir::toNativeSeparators("studio/new.hdr").toStdString());
    EXPECT_EQ(render->environmentImage(), QDir::toNativeSeparators("studio/new.hdr"));

    // A load records the picture held before, shown or hidden, and the background flags: two
    // elements of one step, the picture on top (undone first).
    api->state.backplate_visible = 1;
    api->backplatePath = "plate.jpg";
    EXPECT_TRUE(render->setBackplate(QStringLiteral("new.jpg")));
    // One element came from the environment image, and this load adds two.
    ASSERT_EQ(undo->count(), 3);
    EXPECT_EQ(undo->element(1)->type, UndoSettings);
    EXPECT_EQ(undo->element(1)->settings.backplate_visible, 1);
    EXPECT_EQ(undo->element(2)->type, UndoBackplate);
    EXPECT_EQ(undo->element(2)->path, QByteArray("plate.jpg"));
    // Equal ids alone would not prove a group, since two elements outside a group could both hold
    // -1.
    EXPECT_NE(undo->element(2)->groupId, -1);
    EXPECT_EQ(undo->element(1)->groupId, undo->element(2)->groupId);
    api->state.backplate_visible = 0;
    api->state.environment_visible = 1;
    EXPECT_TRUE(render->setBackplate(QStringLiteral("other.jpg")));
    ASSERT_EQ(undo->count(), 5);
    EXPECT_EQ(undo->element(3)->type, UndoSettings);
    // The recorded flags cover the environment as well as the backplate, because showing a new
    // plate can change what is seen behind the model.
    EXPECT_EQ(undo->element(3)->mask, uint32_t(RTSET_BACKPLATE_VISIBLE | RTSET_ENVIRONMENT_VISIBLE));
    EXPECT_EQ(undo->element(3)->settings.backplate_visible, 0);
    EXPECT_EQ(undo->element(3)->settings.environment_visible, 1);
    EXPECT_EQ(undo->element(4)->type, UndoBackplate);
    EXPECT_EQ(undo->element(4)->path, QByteArray("new.jpg")) << "the hidden picture too";
    EXPECT_NE(undo->element(3)->groupId, undo->element(1)->groupId) << "each load a step of its own";

    events.clear();
    // A refused image must leave no trace: the setters return false, the undo count stays at 5 and
    // nothing is announced. Otherwise an undo step would stand for a load that never happened.
    api->refuseImages = true;
    EXPECT_FALSE(render->setBackplate(QStringLiteral("broken.jpg")));
    EXPECT_FALSE(render->setEnvironmentImage(QStringLiteral("broken.hdr"), true));
    EXPECT_EQ(undo->count(), 5);
    EXPECT_TRUE(events.isEmpty());
}

// One Undo after a load gives back what the load replaced: the picture (none: the loaded one
// goes), the background flags and the view's size, which the window changes to the plate's aspect
// when it hears of the load (as the main window does, in a group of its own).
TEST_F(RenderSettingsTest, OneUndoGivesBackThePictureTheBackgroundAndTheSizeALoadReplaced)
{
    QList<QSize> sizesRestored;
    QObject::connect(undo.get(), &VUndo::changeResolution,
                     [&](int width, int height) { sizesRestored << QSize(width, height); });
    // Plays the window's part: it pushes a size change while the load is still being announced.
    // Its group opens inside the load's, and the two have to end up as one step.
    QObject::connect(render.get(), &VRenderContext::backplateChanged, [&] {
        undo->beginGroup();
        VUndo_elem* element = undo->push(UndoResolution, 0, nullptr);
        // Width and height of the view before the load; undo must hand exactly these to
        // changeResolution.
        element->valueA = 640;
        element->valueB = 480;
        undo->endGroup();
    });
    struct Case {
        const char* name;
        uint8_t environmentShown;
        uint8_t backplateShown;
        const char* plate;
    };
    // The rows vary which background was shown and whether a plate was held, including a plate
    // that was hidden and a plate flag set without an image.
    const Case cases[] = {
        {"plain colour", 0, 0, ""},
        {"lighting environment", 1, 0, ""},
        {"hidden plate over the colour", 0, 0, "hidden.jpg"},
        {"shown plate", 0, 1, "shown.jpg"},
        {"shown plate without an image", 0, 1, ""},
        {"shown plate over the environment without an image", 1, 1, ""},
    };
    const float colour[3] = {0.2f, 0.4f, 0.6f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        api->state.environment_visible = c.environmentShown;
        api->state.backplate_visible = c.backplateShown;
        std::copy(std::begin(colour), std::end(colour), api->state.background_color);
        api->backplatePath = c.plate;
        // Emptied for each row, so the check at the end can demand exactly one restored size.
        sizesRestored.clear();
        const int steps = undo->count();
        ASSERT_TRUE(render->setBackplate(QStringLiteral("street.jpg")));
        ASSERT_GT(undo->count(), steps);
        // The step carries the load's name although a size change was pushed inside it.
        EXPECT_EQ(undo->topText(), QStringLiteral("New backplate"));
        // The engine shows a backplate it loads.
        api->state.backplate_visible = 1;
        // A single call has to take back the picture, the flags, the colour and the size. For the
        // hidden plate, for example, the visible flag goes from 1 back to 0 and the path to
        // hidden.jpg.
        undo->undo();
        EXPECT_EQ(undo->count(), steps) << "one step";
        EXPECT_EQ(api->backplatePath, c.plate);
        EXPECT_EQ(api->state.environment_visible, c.environmentShown);
        EXPECT_EQ(api->state.backplate_visible, c.backplateShown);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(api->state.background_color[i], colour[i]);
        EXPECT_EQ(sizesRestored, QList<QSize>{QSize(640, 480)});
    }
}
