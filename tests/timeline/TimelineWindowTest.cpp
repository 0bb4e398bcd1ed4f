// The timeline window: the zoom slider's mapping to seconds per pixel, the zoom buttons, the time
// scroll bar's range and its offset, the properties panel by selection and while the wizard is
// open, the transport buttons, the stored geometry and settings, and the Preview and settings
// buttons.
#include "TimelineWindowFixture.h"

#include "VAnimationProperties.h"
#include "VAnimationWizard.h"
#include "VIntegerSlider.h"
#include "VPreviewWindow.h"
#include "VTimelineSettings.h"

#include <QAction>
#include <QComboBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>

namespace
{

using TimelineWindow = TimelineWindowTest;

// ((100 - v) / 10)^2.2 + 2, in thousandths of a second, worked out by hand.
struct ZoomCase {
    // The slider's position, from 1 for the widest view to 100 for the closest.
    int value;
    double secondsPerPixel;
};
// At 90 the power is 1^2.2 = 1, which gives 3 thousandths; at 70 it is 3^2.2 = 11.2116, which
// gives 13.2116. At 100 the power is 0 and the added 2 remains as the smallest step.
const ZoomCase kZoomCases[] = {{100, 0.002},    {90, 0.003},     {70, 0.0132116},
                               {50, 0.0364932}, {30, 0.0743129}, {1, 0.1570235}};

TEST_F(TimelineWindow, TheZoomSliderMapsItsValueToSecondsPerPixel)
{
    buildScene({{"Slide", 0.0f, 4.0f}});
    openWindow();
    VIntegerSlider* slider = window->zoomSlider();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->value(), 70);
    // Position 70 would mean 0.0132, so the slider and the timeline do not match until the first
    // move.
    EXPECT_FLOAT_EQ(timeline.secsPerPixel(), 0.005f) << "the context keeps its own until the slider moves";

    for (const ZoomCase& c : kZoomCases) {
        slider->setValue(c.value == 70 ? 71 : 70); // so that every case is a change
        slider->setValue(c.value);
        // Checked twice, through the slider's signal and through the static function. The
        // tolerance fits the seven decimals of the table.
        EXPECT_NEAR(timeline.secsPerPixel(), c.secondsPerPixel, 1e-7) << c.value;
        EXPECT_NEAR(VTimelineWindow::secondsPerPixel(c.value), c.secondsPerPixel, 1e-7) << c.value;
    }
}

TEST_F(TimelineWindow, TheZoomButtonsStepByTwoAndStopAtTheEnds)
{
    buildScene({{"Slide", 0.0f, 4.0f}});
    openWindow();
    struct Case {
        int from;
        bool in;
        int to;
    };
    // 99 + 2 would be 101 and stops at 100, 2 - 2 would be 0 and stops at 1; at either end a
    // further click changes nothing.
    const Case cases[] = {{70, true, 72},  {70, false, 68}, {100, true, 100},
                          {99, true, 100}, {2, false, 1},   {1, false, 1}};
    for (const Case& c : cases) {
        window->zoomSlider()->setValue(c.from);
        (c.in ? window->zoomInButton() : window->zoomOutButton())->click();
        EXPECT_EQ(window->zoomSlider()->value(), c.to) << c.from << (c.in ? " in" : " out");
    }
    // Out at 2 went to 1: the widest view.
    window->zoomSlider()->setValue(2);
    window->zoomOutButton()->click();
    // A shortened step is still a change of the slider, so the time scale follows it.
    EXPECT_NEAR(timeline.secsPerPixel(), 0.1570235, 1e-7);
}

TEST_F(TimelineWindow, TheScrollBarCoversTheTimelineAndItsOffsetIsNotWrittenBack)
{
    buildScene({{"Slide", 0.0f, 4.0f}, {"Lift", 2.0f, 8.0f}});
    openWindow();
    // Lift starts at 2 s and lasts 8 s. The pixel numbers below all rest on this end time, so the
    // test stops here if it is different.
    ASSERT_FLOAT_EQ(timeline.endTime(), 10.0f);
    QScrollBar* bar = window->timeScrollBar();
    ASSERT_NE(bar, nullptr);

    // 10 s at 0.005 s per pixel is 2000 px, 40 px follow; a 600 px column shows the first 600.
    emit timeline.timelineWidthChanged(600);
    EXPECT_EQ(bar->minimum(), 0);
    // 2000 + 40 - 600: at the far right the view ends 40 px after the last animation.
    EXPECT_EQ(bar->maximum(), 1440);
    EXPECT_EQ(bar->pageStep(), 600);
    EXPECT_EQ(bar->width(), 600) << "the bar lines up under the bar column";

    // Zoom 90 (0.003 s per pixel): 3333 px + 40 - 600.
    window->zoomSlider()->setValue(90);
    // 10 / 0.003 is 3333.3, cut to 3333 before the margin is added and the column width taken off.
    EXPECT_EQ(bar->maximum(), 2773);
    window->zoomSlider()->setValue(70);
    // Must follow the slider, whose move to 70 sets 0.0132. At 0.005 s per pixel the numbers below
    // come out even: 200 px is 1 s.
    timeline.setSecsPerPixel(0.005f);

    bar->setValue(200);
    EXPECT_FLOAT_EQ(timeline.timelineOffset(), 1.0f);

    // 1.2345 s is pixel 246.9: the bar shows 246, and the offset keeps its own value.
    timeline.setTimelineOffset(1.2345f);
    EXPECT_EQ(bar->value(), 246);
    // Writing the bar's whole pixel back would give 246 * 0.005 = 1.23 and lose part of the
    // offset.
    EXPECT_FLOAT_EQ(timeline.timelineOffset(), 1.2345f);
    // The bar still drives the offset afterwards.
    bar->setValue(100);
    EXPECT_FLOAT_EQ(timeline.timelineOffset(), 0.5f);
}

TEST_F(TimelineWindow, ThePanelShowsOneSelectedAnimationAndStepsAsideForTheWizard)
{
    buildScene({{"Slide", 0.0f, 4.0f}, {"Lift", 2.0f, 8.0f}});
    openWindow();
    VAnimationProperties* panel = window->animationProperties();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible()) << "hidden at the start";
    // Taken from the window's own tree; the fixture's tree is null in these tests.
    VFolderTimeline* folder = window->timelineTree()->createFolder(QStringLiteral("Doors"), nullptr, -1);
    ASSERT_NE(folder, nullptr);

    struct Step {
        const char* what;
        QList<VTimeline*> selection;
        bool shown;
        VNode_animation* node;
    };
    // When the panel hides after a selection change it also lets go of its node, so null is
    // expected together with false.
    const Step steps[] = {
        {"one bar", {bar("Slide")}, true, animation("Slide")},
        {"two bars", {bar("Slide"), bar("Lift")}, false, nullptr},
        {"the other bar", {bar("Lift")}, true, animation("Lift")},
        {"nothing", {}, false, nullptr},
        // The context announces the emptied selection before the folder.
        {"one folder", {folder}, false, nullptr},
    };
    for (const Step& s : steps) {
        timeline.setSelectedTimelines(s.selection);
        EXPECT_EQ(panel->isVisible(), s.shown) << s.what;
        EXPECT_EQ(panel->animationNode(), s.node) << s.what;
    }
    // A folder announced on its own leaves the panel as it was.
    panel->setAnimationNode(animation("Lift"));
    // The last step left the folder selected, so this signal arrives without the emptied selection
    // that setSelectedTimelines() announces first.
    emit timeline.timelineSelectionChanged();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->animationNode(), animation("Lift"));

    // While the wizard is open the panel stays hidden, even for one selected bar.
    window->wizardButton()->click();
    VAnimationWizard* wizard = window->animationWizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(wizard->isVisible());
    timeline.setSelectedTimelines({bar("Slide")});
    EXPECT_FALSE(panel->isVisible());
    // The hidden panel still follows the selection, so it holds the right animation when it comes
    // back at the end.
    EXPECT_EQ(panel->animationNode(), animation("Slide"));
    // A second click while the wizard is open leaves the same one in place.
    window->wizardButton()->click();
    EXPECT_EQ(window->animationWizard(), wizard) << "one wizard at a time";

    // A scene update ends it with 0; the panel returns.
    QSignalSpy finished(wizard, &QDialog::finished);
    emit context->sceneUpdated();
    // An ASSERT, since the argument is read from the first recorded signal.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.first().at(0).toInt(), 0);
    // The window has let go of the wizard, and the local pointer is not used from here on.
    EXPECT_EQ(window->animationWizard(), nullptr);
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(TimelineWindow, TransportButtonsMoveTheTimeAndPlayAndPauseSwap)
{
    buildScene({{"Slide", 0.0f, 4.0f}, {"Lift", 2.0f, 8.0f}});
    openWindow();
    ASSERT_DOUBLE_EQ(timeline.fps(), 30.0);
    // From 1 s (frame 30) at 30 frames per second over a work area of 0 to 10 s.
    struct Case {
        const char* button;
        float seconds;
    };
    // Rewind and Forward move by one frame, from frame 30 to 29 or 31, and the division by 30
    // turns that into seconds. End is where the last animation ends.
    const Case cases[] = {
        {"Start", 0.0f}, {"Rewind", 29.0f / 30.0f}, {"Forward", 31.0f / 30.0f}, {"End", 10.0f}};
    for (const Case& c : cases) {
        // Set again for each case, because every button moves the time.
        timeline.setCurrentSec(1.0f);
        QToolButton* button = window->toolButton(QLatin1String(c.button));
        ASSERT_NE(button, nullptr) << c.button;
        button->click();
        EXPECT_NEAR(timeline.currentSec(), c.seconds, 1e-5) << c.button;
    }

    QToolButton* loop = window->toolButton(QStringLiteral("Loop"));
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->isChecked());
    // Looping is on at the start, so one click turns it off.
    loop->click();
    EXPECT_FALSE(timeline.loop());

    // Play and pause are two separate actions, and just one of them is visible at a time.
    EXPECT_TRUE(window->playAction()->isVisible());
    EXPECT_FALSE(window->pauseAction()->isVisible());
    // The End case left the time at 10 s, the end of the work area, and looping is now off, so
    // playback gets a start with time ahead of it.
    timeline.setCurrentSec(0.0f);
    window->toolButton(QStringLiteral("Play"))->click();
    ASSERT_TRUE(timeline.playing());
    EXPECT_FALSE(window->playAction()->isVisible());
    EXPECT_TRUE(window->pauseAction()->isVisible());
    window->toolButton(QStringLiteral("Pause"))->click();
    EXPECT_FALSE(timeline.playing());
    EXPECT_TRUE(window->playAction()->isVisible());
    EXPECT_FALSE(window->pauseAction()->isVisible());
}

TEST_F(TimelineWindow, EveryToolbarButtonHasItsPictures)
{
    openWindow();
    // The buttons on the bar share one object name. The wizard button is not among them and is
    // added by hand, which makes 12 with the 11 found.
    QList<QToolButton*> buttons =
        window->toolBar()->findChildren<QToolButton*>(QStringLiteral("TimelineToolBar"));
    buttons << window->wizardButton();
    ASSERT_EQ(buttons.size(), 12);
    for (QToolButton* button : buttons) {
        // An icon without a hover picture of its own gives the normal one for QIcon::Active, so
        // comparing the images shows that both were set.
        const QIcon icon = button->icon();
        EXPECT_FALSE(icon.pixmap(20, QIcon::Normal).isNull()) << button->toolTip().toStdString();
        // The hover picture is a different image.
        EXPECT_NE(icon.pixmap(20, QIcon::Normal).toImage(), icon.pixmap(20, QIcon::Active).toImage())
            << button->toolTip().toStdString();
    }
}

TEST_F(TimelineWindow, WithoutStoredGeometryItIs800WideAtItsMinimumHeight)
{
    // The fixture has removed the stored keys, so loadGeometry() finds nothing and the defaults
    // remain.
    openWindow();
    EXPECT_EQ(window->width(), 800);
    EXPECT_EQ(window->height(), 240);
    EXPECT_EQ(window->timelineTree()->columnWidth(0), 150);
}

TEST_F(TimelineWindow, GeometryColumnWidthAndUnitComeBackFromTheSettings)
{
    buildScene({{"Slide", 0.0f, 4.0f}});
    openWindow();
    window->resize(900, 300);
    window->timelineTree()->setColumnWidth(0, 180);
    // Destroying the window is what stores its size and column width; 900 by 300 and 180 differ
    // from the defaults of 800 by 240 and 150.
    window.reset();

    // Written while no window is open and different from the timeline's unit, so a 1 at the end
    // can only have come from the settings.
    QSettings().setValue(QStringLiteral("VTimelineWindow.unit"), 1);
    timeline.setUnit(0);
    openWindow();
    EXPECT_EQ(window->size(), QSize(900, 300));
    EXPECT_EQ(window->timelineTree()->columnWidth(0), 180);

    EXPECT_EQ(timeline.unit(), 1);
}

TEST_F(TimelineWindow, PreviewWithoutAVisibleAnimationWarnsAndOpensNothing)
{
    buildScene({{"Slide", 0.0f, 4.0f}, {"Lift", 2.0f, 8.0f}});
    openWindow();
    animation("Slide")->hidden = 1;
    animation("Lift")->hidden = 1;
    timeline.setCurrentSec(0.0f);
    // Playback is started so that the check below can show that Preview stops it, even when no
    // animation can be previewed.
    timeline.beginPlayback();
    window->toolButton(QStringLiteral("Preview"))->click();
    EXPECT_FALSE(timeline.playing()) << "playback stops first";
    EXPECT_EQ(answers.log,
              QStringList{QStringLiteral("warning: Animation Preview: No animation is applied.\n"
                                         "Please create or activate an animation to use this feature.")});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // One visible animation: the preview dialog runs. This fixture's recording renderer has no
    // realtime view size, so the dialog itself refuses (its own message) and closes again.
    animation("Lift")->hidden = 0;
    answers.log.clear();
    // The click returns when the preview dialog has closed again, so no modal widget is left for
    // the check below.
    window->toolButton(QStringLiteral("Preview"))->click();
    EXPECT_EQ(answers.log,
              QStringList{QStringLiteral("warning: Animation Preview: The realtime view has no size yet.")});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(TimelineWindow, TheSettingsDialogStoresTheUnitEvenWhenCancelled)
{
    buildScene({{"Slide", 0.0f, 4.0f}});
    openWindow();
    QSignalSpy refreshed(&timeline, &VTimelineContext::currentSecChanged);
    struct Case {
        const char* what;
        int unitBefore;
        int chosen;
        bool accept;
        int unitAfter;
    };
    // The cancelled case chooses 0 but keeps 1; what is stored then is the timeline's unchanged
    // unit, not the choice.
    const Case cases[] = {
        {"cancelled", 1, 0, false, 1}, {"frames taken", 0, 1, true, 1}, {"seconds taken", 1, 0, true, 0}};
    for (const Case& c : cases) {
        timeline.setUnit(c.unitBefore);
        QSettings().remove(QStringLiteral("VTimelineWindow.unit"));
        // Cleared after setUnit(), so only signals that come from the dialog's run are counted.
        refreshed.clear();
        // The click does not return while the dialog is open, so it is operated from the timer
        // inside whileModal().
        whileModal([&] { window->toolButton(QStringLiteral("Timeline settings"))->click(); },
                   [&](QWidget* dialog) {
                       auto* settings = qobject_cast<VTimelineSettings*>(dialog);
                       if (!settings) {
                           ADD_FAILURE() << "the settings dialog runs";
                           // A dialog of another kind still has to be closed, or its event loop
                           // would keep the click from ever returning.
                           static_cast<QDialog*>(dialog)->reject();
                           return;
                       }
                       settings->unitBox()->setCurrentIndex(c.chosen);
                       if (c.accept)
                           settings->accept();
                       else
                           settings->reject();
                   });
        EXPECT_EQ(timeline.unit(), c.unitAfter) << c.what;
        // The key was removed before the click and -1 is no unit, so the value read must have been
        // written in this pass.
        EXPECT_EQ(QSettings().value(QStringLiteral("VTimelineWindow.unit"), -1).toInt(), c.unitAfter)
            << c.what;
        // One refresh in each case, the cancelled one included.
        EXPECT_EQ(refreshed.count(), 1) << c.what << ": the views show times in the unit";
    }
}

} // namespace
