// The options toolbar over a real render context (with a recording render API) and camera
// context: the cores list, pause, the NURBS and performance modes, the camera lock, modes and
// focal length, the link-application button and raising the linked application's windows,
// and the previous/next widget.
#include "RenderContextTestSupport.h"
#include "VCameraContext.h"
#include "VConfigurationContext.h"
#include "VDesktopWindows.h"
#include "VOptionsToolBar.h"
#include "VPreviousNextWidget.h"
#include "VRenderContext.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>

#include <cmath>
#include <memory>

namespace
{

// A fixed desktop in place of the real one. Each entry pairs a window with the id of its process,
// so 1 and 3 share process 42 while 2 and 4 belong to others.
class FakeDesktopWindows : public VDesktopWindows
{
  public:
    explicit FakeDesktopWindows(QList<uint32_t>* raised) : raised(raised) {}
    // Window 4 has process id 0, so a lookup that went ahead with an id of 0 would show up as a
    // raised window.
    QList<Window> topLevelWindows() override { return {{1, 42}, {2, 7}, {3, 42}, {4, 0}}; }
    void bringToFront(uint32_t window) override { raised->append(window); }
    // Owned by the test, because the toolbar takes over the fake itself. The list may be gone
    // before TearDown destroys the toolbar, so only bringToFront may touch it.
    QList<uint32_t>* raised;
};

class OptionsToolBar : public RenderContextTest
{
  protected:
    void SetUp() override
    {
        RenderContextTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before context is used.
        if (HasFatalFailure())
            return;
        camera = std::make_unique<VCameraContext>(context);
        context->setCamera(camera.get());
    }
    // Takes things down in reverse: the toolbar works on the context and the camera, and the
    // context holds a plain pointer to the camera that must be cleared before the camera is
    // destroyed.
    void TearDown() override
    {
        toolbar.reset();
        context->setCamera(nullptr);
        camera.reset();
        RenderContextTest::TearDown();
    }
    // Replaces the toolbar of an earlier call, so a reference from that call is dead afterwards.
    // The new toolbar is connected only once the old one has been destroyed.
    VOptionsToolBar& make(int cores)
    {
        toolbar = std::make_unique<VOptionsToolBar>(context, cores);
        toolbar->connectSignals();
        return *toolbar;
    }
    static QStringList entries(const VOptionsToolBar& bar)
    {
        QStringList texts;
        for (int i = 0; i < bar.coresBox()->count(); ++i)
            texts << bar.coresBox()->itemText(i);
        return texts;
    }
    // The last thread count written to the engine, or -1.
    int lastThreads() const
    {
        // Goes from the newest write to the oldest, so the first match is the latest count. The
        // mask bit and the setting must both match, which skips later writes of other settings.
        for (auto it = api->writes.rbegin(); it != api->writes.rend(); ++it)
            if ((it->mask & RTSET_EXTRA) && it->extra == RTX_THREADS)
                return it->value.extra.i;
        return -1;
    }
    // Both overloads end in the same pixel format because QImage's comparison treats images of
    // different formats as unequal.
    static QImage picture(const QIcon& icon)
    {
        return icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    static QImage picture(const char* path)
    {
        return QPixmap(QString::fromLatin1(path))
            .toImage()
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    // Owned here; the context is only lent the pointer between SetUp and TearDown.
    std::unique_ptr<VCameraContext> camera;
    std::unique_ptr<VOptionsToolBar> toolbar;
};

TEST_F(OptionsToolBar, TheCoresListFollowsTheMachinesCoreCount)
{
    // From 3 cores up the expected counts fit one pattern: the eighths of n rounded down, plus 2
    // and n - 2, without values below 2 or repeats. For 12 the eighths give 1, 3, 4, 6, 7, 9, 10
    // and 12; the 1 is dropped and the 2 added. For 24, both 2 and 22 are extra.
    const struct {
        int n;
        QStringList texts;
    } cases[] = {
        {1, {"Single Core"}},
        {2, {"All Cores"}},
        {3, {"2 Cores", "All 3 Cores"}},
        {4, {"2 Cores", "3 Cores", "All 4 Cores"}},
        {12, {"2 Cores", "3 Cores", "4 Cores", "6 Cores", "7 Cores", "9 Cores", "10 Cores", "All 12 Cores"}},
        {16,
         {"2 Cores", "4 Cores", "6 Cores", "8 Cores", "10 Cores", "12 Cores", "14 Cores", "All 16 Cores"}},
        {24,
         {"2 Cores", "3 Cores", "6 Cores", "9 Cores", "12 Cores", "15 Cores", "18 Cores", "21 Cores",
          "22 Cores", "All 24 Cores"}},
    };
    for (const auto& each : cases) {
        VOptionsToolBar& bar = make(each.n);
        EXPECT_EQ(entries(bar), each.texts) << each.n;
        // The first entry is current at the start, which from 3 cores up is the smallest count and
        // not the full one.
        EXPECT_EQ(bar.coresBox()->currentIndex(), 0) << each.n;
        // Every entry carries its count.
        EXPECT_EQ(bar.coresBox()->itemData(bar.coresBox()->count() - 1).toInt(), each.n) << each.n;
    }
}

TEST_F(OptionsToolBar, ChoosingCoresResumesSetsTheEngineAndStoresTheCount)
{
    VOptionsToolBar& bar = make(8);
    // Paused first, so that the check below proves that choosing a count resumes rendering.
    render->setRenderPaused(true);
    const int all = bar.coresBox()->findText(QStringLiteral("All 8 Cores"));
    ASSERT_GE(all, 0);
    // Emitted by hand because QComboBox sends activated only for a choice by the user, not for
    // setCurrentIndex.
    emit bar.coresBox()->activated(all);
    EXPECT_FALSE(render->isPaused());
    EXPECT_EQ(lastThreads(), 8);
    EXPECT_EQ(configuration.coresToUse, 8);
}

TEST_F(OptionsToolBar, AStoredCountIsInsertedInOrderWithoutBecomingCurrent)
{
    VOptionsToolBar& bar = make(16);
    configuration.coresToUse = 5;
    // Reaches the toolbar through the connections made in make(); the later steps call sceneReset
    // directly.
    emit context->newScene();
    EXPECT_EQ(entries(bar), (QStringList{"2 Cores", "4 Cores", "5 Cores", "6 Cores", "8 Cores", "10 Cores",
                                         "12 Cores", "14 Cores", "All 16 Cores"}));
    EXPECT_EQ(bar.coresBox()->currentIndex(), 0);

    // 12 is already among the entries for 16 cores, so it is selected, unlike the 5 above, which
    // was inserted but left the current index at 0.
    configuration.coresToUse = 12;
    bar.sceneReset();
    EXPECT_EQ(bar.coresBox()->currentText(), QStringLiteral("12 Cores"));
    // Above every entry: nothing is inserted.
    configuration.coresToUse = 40;
    bar.sceneReset();
    // Eight entries for 16 cores plus the inserted 5. An inserted entry stays through later
    // resets, and neither 12 nor 40 added one.
    EXPECT_EQ(bar.coresBox()->count(), 9);

    // An inserted count below one pauses instead of setting the engine.
    configuration.coresToUse = 0;
    bar.sceneReset();
    // The 0 sorts before the 2 and lands at index 0, the entry activated below.
    ASSERT_EQ(bar.coresBox()->itemData(0).toInt(), 0);
    // The count of writes before the choice; finding it unchanged afterwards shows that no thread
    // count or other setting reached the engine.
    const int written = int(api->writes.size());
    emit bar.coresBox()->activated(0);
    EXPECT_TRUE(render->isPaused());
    EXPECT_EQ(int(api->writes.size()), written);
}

TEST_F(OptionsToolBar, PauseFollowsTheRenderContextAndLocksTheCoresBox)
{
    VOptionsToolBar& bar = make(4);
    bar.pause()->click();
    EXPECT_TRUE(render->isPaused());
    EXPECT_TRUE(bar.pause()->isChecked());
    EXPECT_FALSE(bar.coresBox()->isEnabled());
    bar.pause()->click();
    EXPECT_FALSE(render->isPaused());
    EXPECT_TRUE(bar.coresBox()->isEnabled());
    // Paused elsewhere (the Render menu, Shift+P).
    render->setRenderPaused(true);
    // The button was not clicked this time, so its state can only have come from the render
    // context.
    EXPECT_TRUE(bar.pause()->isChecked());
    EXPECT_FALSE(bar.coresBox()->isEnabled());
}

TEST_F(OptionsToolBar, PerformanceAndNurbsModesShowTheRenderState)
{
    VOptionsToolBar& bar = make(4);
    bar.performance()->click();
    EXPECT_TRUE(render->performanceMode());
    EXPECT_TRUE(bar.performance()->isChecked());

    // A scene without NURBS parts: the engine refuses the mode and the button shows it.
    bar.nurbs()->click();
    EXPECT_FALSE(bar.nurbs()->isChecked());
    EXPECT_FALSE(api->nurbs);

    // Sets the mode straight in the recording engine, so the button can learn of it only when
    // sceneReset reads the state back.
    api->nurbs = true;
    bar.sceneReset();
    EXPECT_TRUE(bar.nurbs()->isChecked());
    // Performance was switched on at the top of the test; the two buttons must not both show as
    // checked.
    EXPECT_FALSE(bar.performance()->isChecked());
    // refreshSettings: no NURBS parts disables and unchecks the button.
    bar.refreshSettings();
    EXPECT_FALSE(bar.nurbs()->isChecked());
    EXPECT_FALSE(bar.nurbs()->isEnabled());
}

TEST_F(OptionsToolBar, TheFocalLengthShowsRoundedOnTheSliderAndWithOneDecimalInTheEdit)
{
    VOptionsToolBar& bar = make(4);
    // The slider rests at 5 and the edit stays empty until the first cameraUpdated.
    EXPECT_EQ(bar.perspective()->value(), 5);
    EXPECT_TRUE(bar.perspectiveText()->text().isEmpty());
    // The edit writes and reads numbers in the system's locale, so the expected texts are built
    // with its decimal sign instead of a fixed point.
    const QString decimal = QLocale::system().decimalPoint();
    // The run under a German locale checks the decimal comma.
    if (qEnvironmentVariableIsSet("VISTREL_EXPECT_DECIMAL_COMMA")) {
        ASSERT_EQ(decimal, QStringLiteral(","));
    }

    camera->setFocalLength(2.3f);
    emit camera->cameraUpdated();
    // 2.3 lies below the slider's low end, so the slider stays at 5 while the edit shows the true
    // value.
    EXPECT_EQ(bar.perspective()->value(), 5);
    EXPECT_EQ(bar.perspectiveText()->text(), QStringLiteral("2") + decimal + QStringLiteral("3"));
    // Showing a value must not write it back: if the slider's 5 reached the camera, a short focal
    // length would be lost on every update.
    EXPECT_NEAR(camera->focalLength(), 2.3f, 1e-4);

    camera->setFocalLength(84.5f);
    emit camera->cameraUpdated();
    EXPECT_EQ(bar.perspective()->value(), 85); // halves away from zero

    bar.perspectiveText()->setText(QStringLiteral("35") + decimal + QStringLiteral("5"));
    emit bar.perspectiveText()->editingFinished();
    // The slider takes the rounded 36 but the camera keeps the typed 35.5, so moving the slider
    // from the edit must not feed its whole number to the camera.
    EXPECT_EQ(bar.perspective()->value(), 36);
    EXPECT_NEAR(camera->focalLength(), 35.5f, 1e-3);

    // The slider stands at 36 here, so this is a real change; QSlider sends no valueChanged when
    // the value stays the same.
    bar.perspective()->setValue(85);
    EXPECT_EQ(bar.perspectiveText()->text(), QStringLiteral("85"));
    EXPECT_NEAR(camera->focalLength(), 85.0f, 1e-3);

    // The edit accepts 5 to 200 with one decimal only.
    int position = 0;
    QString tooPrecise = QStringLiteral("35") + decimal + QStringLiteral("55");
    // Anything but Acceptable will do, since a validator may call such a text either intermediate
    // or invalid. validate takes its arguments by reference, hence the named variables.
    EXPECT_NE(bar.perspectiveText()->validator()->validate(tooPrecise, position), QValidator::Acceptable);
    QString tooLong = QStringLiteral("250");
    EXPECT_NE(bar.perspectiveText()->validator()->validate(tooLong, position), QValidator::Acceptable);
}

TEST_F(OptionsToolBar, LockingTheCameraDisablesItsControlsAndModesFollowTheContext)
{
    VOptionsToolBar& bar = make(4);
    camera->setLocked(true); // as the Camera menu does
    EXPECT_TRUE(bar.cameraLock()->isChecked());
    EXPECT_EQ(bar.cameraLock()->toolTip(), QStringLiteral("Unlock Camera"));
    EXPECT_FALSE(bar.perspective()->isEnabled());
    EXPECT_FALSE(bar.perspectiveText()->isEnabled());
    // The loop covers every mode button of the group, so a mode added later has to obey the lock
    // too.
    for (QAbstractButton* mode : bar.cameraModes()->buttons())
        EXPECT_FALSE(mode->isEnabled());
    bar.cameraLock()->click();
    EXPECT_FALSE(camera->isLocked());
    EXPECT_EQ(bar.cameraLock()->toolTip(), QStringLiteral("Lock Camera"));
    EXPECT_TRUE(bar.perspective()->isEnabled());

    // The ids in the button group are the camera mode values themselves, which lets checkedId and
    // button() be used with them directly.
    EXPECT_EQ(bar.cameraModes()->checkedId(), int(CameraTumble));
    camera->setCameraLeftButtonMode(CameraDolly); // the window's dolly command
    EXPECT_EQ(bar.cameraModes()->checkedId(), int(CameraDolly));
    camera->setCameraLeftButtonMode(CameraZoom); // no button: nothing changes
    EXPECT_EQ(bar.cameraModes()->checkedId(), int(CameraDolly));
    // click() does nothing on a disabled button, so this also depends on unlocking having enabled
    // the modes again.
    bar.cameraModes()->button(CameraPan)->click();
    EXPECT_EQ(camera->leftButtonMode(), CameraPan);
}

TEST(OptionsToolBarLinkText, NameAndProcessIdAreSplitAtTheLastComma)
{
    // The id is read with its base taken from the prefix: 0x1A is 16 + 10 = 26 and 017 is 8 + 7 =
    // 15. Trailing letters are ignored, as in 12abc, but an id with no digits or equal to 0 makes
    // the text invalid.
    const struct {
        const char* text;
        bool valid;
        const char* name;
        long id;
    } cases[] = {
        {"ZBrush,1234", true, "ZBrush", 1234},
        {"Solid,Edge,42", true, "Solid,Edge", 42},
        {"zbrush,12", true, "zbrush", 12},
        {"MyCAD,0x1A", true, "MyCAD", 26},
        {"MyCAD,017", true, "MyCAD", 15},
        {"MyCAD,12abc", true, "MyCAD", 12},
        {"ZBrush", false, "", 0},
        {"ZBrush,abc", false, "", 0},
        {"ZBrush,0", false, "", 0},
        {"", false, "", 0},
    };
    for (const auto& each : cases) {
        QString name;
        long id = 0;
        EXPECT_EQ(VOptionsToolBar::parseLinkText(each.text, name, id), each.valid) << each.text;
        // After a failure nothing is promised about name and id, so they are compared for valid
        // texts only.
        if (each.valid) {
            EXPECT_EQ(name, QString::fromLatin1(each.name)) << each.text;
            EXPECT_EQ(id, each.id) << each.text;
        }
    }
    // Only the first 255 characters count: a comma beyond them is not seen.
    QString name;
    long id = 0;
    // The 255 letters fill positions 0 to 254, which puts the comma at 255, the first position
    // past the limit.
    EXPECT_FALSE(VOptionsToolBar::parseLinkText(QByteArray(255, 'a') + ",12", name, id));
}

TEST_F(OptionsToolBar, TheLinkButtonShowsTheLinkedApplication)
{
    VOptionsToolBar& bar = make(4);
    EXPECT_FALSE(bar.linkToolAction()->isVisible());
    EXPECT_FALSE(bar.link()->isEnabled());
    QByteArray text = "ZBrush,1234";
    // Captured by reference, so assigning to text changes what the next refreshSettings reads.
    bar.setLinkTextReader([&text] { return text; });
    bar.refreshSettings();
    EXPECT_TRUE(bar.linkToolAction()->isVisible());
    EXPECT_TRUE(bar.link()->isEnabled());
    EXPECT_EQ(bar.link()->toolTip(), QStringLiteral("Return to ZBrush"));
    EXPECT_EQ(picture(bar.link()->icon()), picture(":ui/toolbar/link_applications/zbrush_icon_inactive.png"));

    text = "zbrush,12"; // names are compared exactly
    bar.refreshSettings();
    EXPECT_EQ(bar.link()->toolTip(), QStringLiteral("Return to zbrush"));
    // No picture belongs to this spelling, so the general one is shown, while the tooltip still
    // takes the name as given.
    EXPECT_EQ(picture(bar.link()->icon()), picture(":ui/toolbar/back_to_cad_icon_inactive.png"));

    text = "ZBrush,abc";
    bar.refreshSettings();
    // The id is not a number, so the text counts as no link at all and the action is hidden again.
    EXPECT_FALSE(bar.linkToolAction()->isVisible());
    EXPECT_FALSE(bar.link()->isEnabled());
    EXPECT_EQ(bar.link()->toolTip(), QStringLiteral("Return to zbrush")); // kept
}

TEST_F(OptionsToolBar, ReturningRaisesEveryWindowOfTheLinkedProcessInOrder)
{
    VOptionsToolBar& bar = make(4);
    QList<uint32_t> raised;
    bar.setDesktopWindows(std::make_unique<FakeDesktopWindows>(&raised));
    QByteArray text = "MyCAD,0x2A";
    bar.setLinkTextReader([&text] { return text; });
    bar.raiseLinkApplication(false);
    // 0x2A is 42, the process of windows 1 and 3; they are raised in the order of the desktop's
    // list.
    EXPECT_EQ(raised, (QList<uint32_t>{1, 3}));
    raised.clear();
    text = "MyCAD";
    bar.raiseLinkApplication(false);
    EXPECT_TRUE(raised.isEmpty());
}

TEST_F(OptionsToolBar, EditorButtonsAndSteppersEmitTheirSignals)
{
    VOptionsToolBar& bar = make(4);
    // A QSignalSpy records only what is emitted after it is made, so the spies come before the
    // clicks.
    QSignalSpy hdri(&bar, &VOptionsToolBar::showHDRIEditor);
    QSignalSpy templates(&bar, &VOptionsToolBar::showMaterialTemplate);
    QSignalSpy vr(&bar, &VOptionsToolBar::vr);
    bar.hdriEditor()->click();
    bar.materialTemplate()->click();
    bar.vrWizard()->click();
    EXPECT_EQ(hdri.count(), 1);
    EXPECT_EQ(templates.count(), 1);
    EXPECT_EQ(vr.count(), 1);
    EXPECT_EQ(bar.vrWizard()->text(), QStringLiteral("VistrelVR"));
    EXPECT_EQ(bar.vrWizard()->objectName(), QStringLiteral("VistrelVR"));

    const QList<VPreviousNextWidget*> steppers = bar.findChildren<VPreviousNextWidget*>();
    ASSERT_EQ(steppers.size(), 2);
    QSignalSpy nextSet(&bar, &VOptionsToolBar::nextSceneSet);
    QSignalSpy previousCamera(&bar, &VOptionsToolBar::previousCamera);
    for (VPreviousNextWidget* stepper : steppers) {
        // x 50 lies in the next arrow's zone and x 5 in the previous arrow's. The tooltip tells
        // the steppers apart, so one is stepped forwards and the other backwards.
        QMouseEvent move(QEvent::MouseMove, QPointF(stepper->toolTip().contains("Scene") ? 50 : 5, 10),
                         QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(stepper, &move);
        QMouseEvent press(QEvent::MouseButtonPress, move.position(), QPointF(), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(stepper, &press);
    }
    EXPECT_EQ(nextSet.count(), 1);
    EXPECT_EQ(previousCamera.count(), 1);
}

TEST(PreviousNextWidget, SizeAndHitZonesComeFromThePictures)
{
    // Arrows 10 x 20, centre 24 x 24.
    VPreviousNextWidget widget(":ui/toolbar/sceneset_icon_inactive.png");
    // Across: 4 + 10 + 3 + 24 + 3 + 10 + 4 = 58. Down: the centre's 24 plus one pixel above and
    // below.
    EXPECT_EQ(widget.size(), QSize(58, 26));
    const struct {
        QPoint at;
        // 0 is the previous arrow, 1 the next arrow and 2 neither. The zones are wider than the
        // arrows: x 2 to 17 counts as previous although its picture covers only 4 to 13.
        int part;
    } cases[] = {{{1, 10}, 2},  {{2, 10}, 0},  {{17, 0}, 0},  {{18, 10}, 2}, {{30, 10}, 2},
                 {{39, 10}, 2}, {{40, 10}, 1}, {{45, 24}, 1}, {{45, 25}, 2}, {{5, 25}, 2}};
    for (const auto& each : cases)
        EXPECT_EQ(widget.partAt(each.at), each.part) << each.at.x() << "," << each.at.y();

    QSignalSpy next(&widget, &VPreviousNextWidget::nextClicked);
    QSignalSpy previous(&widget, &VPreviousNextWidget::previousClicked);
    // Moves the pointer to the spot before pressing there, so the part under it is up to date.
    // With NoButton it serves to hover without a click.
    auto clickAt = [&widget](QPoint at, Qt::MouseButton button) {
        QMouseEvent move(QEvent::MouseMove, at, QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &move);
        QMouseEvent press(QEvent::MouseButtonPress, at, QPointF(), button, button, Qt::NoModifier);
        QApplication::sendEvent(&widget, &press);
    };
    clickAt({30, 10}, Qt::LeftButton);
    EXPECT_EQ(next.count() + previous.count(), 0);
    clickAt({45, 10}, Qt::LeftButton);
    EXPECT_EQ(next.count(), 1);
    // The count stays at 1 from the left click before, because only the left button steps.
    clickAt({45, 10}, Qt::RightButton);
    EXPECT_EQ(next.count(), 1);
    clickAt({5, 10}, Qt::LeftButton);
    EXPECT_EQ(previous.count(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
    EXPECT_EQ(widget.hoveredPart(), 2);

    // The hover picture of the arrow under the pointer is drawn at x 4; the centre at 17, the
    // next arrow at 44.
    clickAt({5, 10}, Qt::NoButton);
    const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage hover =
        QImage(":ui/toolbar/previous_arrow_hover.png").convertToFormat(QImage::Format_ARGB32);
    const QImage next_ = QImage(":ui/toolbar/next_icon_inactive.png").convertToFormat(QImage::Format_ARGB32);
    const QImage centre =
        QImage(":ui/toolbar/sceneset_icon_inactive.png").convertToFormat(QImage::Format_ARGB32);
    // Only opaque pixels can be compared exactly; a translucent one is blended with the
    // background.
    auto opaqueAt = [](const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)) == 255; };
    // A fully opaque pixel of each picture shows its own colour at its place.
    int compared = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 10; ++x) {
            if (opaqueAt(hover, x, y)) {
                // The arrow is 20 high in a widget of 26, so it starts at y 3.
                EXPECT_EQ(shown.pixel(4 + x, 3 + y), hover.pixel(x, y));
                ++compared;
            }
            if (opaqueAt(next_, x, y)) {
                EXPECT_EQ(shown.pixel(44 + x, 3 + y), next_.pixel(x, y));
                ++compared;
            }
        }
    }
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            if (opaqueAt(centre, x, y)) {
                EXPECT_EQ(shown.pixel(17 + x, 1 + y), centre.pixel(x, y));
                ++compared;
            }
        }
    }
    // Guards against passing with nothing compared, for instance when the pictures did not load.
    EXPECT_GT(compared, 100);
}

} // namespace
