// The output window without GL: the stop question and what each answer tells the driver, the
// end of a render, the status bar, animations, saving and the effects panel.
#include <gtest/gtest.h>

#include "VAccordionWidget.h"
#include "VColorSliderEdit.h"
#include "VDoubleSliderEdit.h"
#include "VEffectsPanel.h"
#include "VImageView.h"
#include "VOutputWindow.h"
#include "VRenderOutputObserver.h"
#include "VScriptedPromptService.h"
#include "api/tvk_engine.h"
#include "defs/tvk_options.h"
#include "output/VOutputImage.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_status.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace
{

// A window whose question about unsaved adjustments and whose file chooser answer from the test.
class ScriptedOutputWindow : public VOutputWindow
{
  public:
    using VOutputWindow::VOutputWindow;
    // A test that doesn't set an answer discards the adjustments, and no dialog opens to block the
    // run.
    int adjustmentAnswer = QDialogButtonBox::No;
    int adjustmentQuestions = 0;
    QString savePath;

  protected:
    int askSaveAdjustments() override
    {
        ++adjustmentQuestions;
        return adjustmentAnswer;
    }
    QString chooseSaveFile() override { return savePath; }
};

// Stands in for the engine's side of a render: a scene marked as rendering, an image published in
// the scene's repository, and a window on that same image. Questions go to the scripted service,
// and driverStopStatus reads back what a driver would report.
class OutputWindowTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Installed before the window exists and removed after it is gone, so a prompt raised at
        // any point of its life reaches the script.
        VPromptService::install(&prompts);
        engine = tvk_init(0);
        scene = engine->scene();
        // Marks the render as still running; closing the window raises the stop question only in
        // that state.
        tvk_rendering_done(scene, false);
        // The driver in driverStopStatus is given the scene but neither image nor window, so the
        // image's address is left in the scene's repository under this name.
        tvk_repository_open(scene, "VRenderOutputObserverWindowData");
        tvk_repository_set_pointer(scene, &image);
        tvk_repository_close(scene);
        window = std::make_unique<ScriptedOutputWindow>(nullptr, scene, nullptr, "Output", &image);
        // The image points back at the window, so this can be set only once the window has been
        // built.
        image.window = window.get();
    }
    void TearDown() override
    {
        // The window works on the scene, which comes from the engine, so it has to go before
        // tvk_exit.
        window.reset();
        tvk_exit(engine, 0);
        VPromptService::install(nullptr);
    }
    // The driver's answer to the engine's stop question (0: go on).
    int driverStopStatus()
    {
        VRenderOutputObserver driver;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(driver.open(scene, 8, 8, 0, "job", 0, 3));
        int status = 0;
        return driver.query_stop(&status) ? status : 0;
    }

    VScriptedPromptService prompts;
    tvkEngine* engine = nullptr;
    tvkScene* scene = nullptr;
    VOutputImage image;
    std::unique_ptr<ScriptedOutputWindow> window;
};

TEST_F(OutputWindowTest, StopQuestionAnswers)
{
    struct Case {
        VPromptService::Button answer;
        bool hidden;
        int status; // what the driver then tells the engine
    };
    const Case cases[] = {
        {VPromptService::No, false, 0}, // Continue
        {VPromptService::Yes, true, 4}, // Stop
        {VPromptService::Save, true, 5} // Save and stop
    };
    for (const Case& c : cases) {
        // The cases share one window, image and scene. A Stop answer leaves its request set, so
        // without these resets it would carry over into the next case.
        image.stopRequested = false;
        image.saveRequested = false;
        tvk_stop_request_clear(scene);
        // Shown again for each case, since the Stop answers hide the window.
        window->show();
        prompts.answers = {c.answer};
        prompts.log.clear();
        window->close();
        ASSERT_EQ(prompts.log.size(), 1) << prompts.log.join('\n').toStdString();
        EXPECT_TRUE(prompts.log[0].contains("Stop rendering now?"));
        EXPECT_EQ(window->isHidden(), c.hidden) << c.answer;
        EXPECT_EQ(tvk_stop_requested(scene), c.status != 0);
        // A newly opened driver must report the status, so the answer has to travel through the
        // shared scene and image rather than through the driver object.
        EXPECT_EQ(driverStopStatus(), c.status) << c.answer;
    }
}

TEST_F(OutputWindowTest, FinishedRenderClosesWithoutAStopQuestion)
{
    window->show();
    window->newRender("\"car\" [8 x 8]");
    EXPECT_EQ(window->stopAction->text(), "Stop");
    // The engine's flag is set first and updateProgress then called by hand, as the window's text
    // is read straight afterwards.
    tvk_rendering_done(scene, true);
    window->updateProgress();
    EXPECT_EQ(window->stopAction->text(), "Close");
    EXPECT_EQ(window->stopAction->toolTip(), "Close");
    window->close();
    EXPECT_TRUE(prompts.log.isEmpty()) << prompts.log.join('\n').toStdString();
    EXPECT_TRUE(window->isHidden());
}

TEST_F(OutputWindowTest, StatusBarTextAndNarrowWindow)
{
    // Not shown: the offscreen platform cannot flush a window holding a GL widget.
    window->newRender("\"car\" [8 x 8]");
    tvk_mode_set(scene, "Rendering");
    tvk_progress_set(scene, 0.4f);
    // Updates explicitly after each resize, so the result does not depend on a resize event
    // reaching a window that is not shown.
    const auto resizeTo = [this](int width) {
        window->resize(width, 500);
        window->updateProgress();
    };
    resizeTo(1400);
    // Only the start is compared; what follows the parenthesis is left open.
    EXPECT_TRUE(window->statusLabel->text().startsWith("Rendering 40% ("));
    EXPECT_EQ(window->windowTitle(), "\"car\" [8 x 8] (Rendering 40%)");
    // isHidden tells whether the label itself was hidden. isVisible would be false throughout,
    // because the window is never shown.
    EXPECT_FALSE(window->zoomLabel->isHidden());
    resizeTo(260);
    EXPECT_TRUE(window->zoomLabel->isHidden()) << "a narrow window hides the zoom label";
    resizeTo(1400);
    EXPECT_FALSE(window->zoomLabel->isHidden());
}

TEST_F(OutputWindowTest, AnimationHidesTheEffectsAndKeepsThePanelSetting)
{
    // A marker that is not a boolean: a panel state stored by the window, true or false, would
    // replace it and be noticed.
    QSettings().setValue("VOutputWindow.effects_panel_visible", "untouched");
    scene->options()->animation_mode = 1;
    window->newRender("Frame");
    EXPECT_FALSE(window->effectsAction->isVisible());
    EXPECT_FALSE(window->effectsAction->isEnabled());
    EXPECT_TRUE(window->effectsPanel->isHidden());
    // Destroyed before the setting is read, so that a write made on destruction would be caught
    // too.
    window.reset();
    EXPECT_EQ(QSettings().value("VOutputWindow.effects_panel_visible").toString(), "untouched")
        << "an animation's window stores no panel state";

    // A still's window keeps the user's choice, although it is hidden before it goes.
    for (const bool shown : {true, false}) {
        scene->options()->animation_mode = 0;
        window = std::make_unique<ScriptedOutputWindow>(nullptr, scene, nullptr, "Output", &image);
        window->newRender("Still");
        window->effectsAction->setChecked(shown);
        ASSERT_EQ(window->effectsAction->isChecked(), shown);
        // Hiding first matters for the true case: a state taken from the panel's visibility at
        // destruction would then read false, while the action's check mark still holds the choice.
        window->hide();
        window.reset();
        QSettings settings;
        settings.sync();
        EXPECT_EQ(settings.value("VOutputWindow.effects_panel_visible").toBool(), shown);
    }
}

TEST_F(OutputWindowTest, AdjustedImageIsOfferedForSavingAfterTheRender)
{
    QTemporaryDir folder;
    struct Case {
        const char* name;
        int answer;
        QString savePath; // empty: the file chooser is cancelled
        bool closes;
    } cases[] = {
        {"Cancel keeps the window", QDialogButtonBox::Cancel, {}, false},
        {"Yes, then the chooser cancelled, keeps the window", QDialogButtonBox::Yes, {}, false},
        {"Yes, then a failed save, keeps the window", QDialogButtonBox::Yes, folder.filePath("no/such/a.png"),
         false},
        {"Yes, then saved, closes", QDialogButtonBox::Yes, folder.filePath("saved.png"), true},
        {"No closes", QDialogButtonBox::No, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.log.clear();
        // The window owns the image once the render is over.
        auto* owned = new VOutputImage;
        ASSERT_TRUE(owned->allocate(4, 2, 3));
        ScriptedOutputWindow finished(nullptr, scene, nullptr, "Output", owned);
        finished.show();
        finished.newRender("\"car\" [4 x 2]");
        // From here the window owns the image, which is why this test allocates it with new
        // instead of using the fixture's member.
        ASSERT_TRUE(finished.takeImage());
        // Marks the picture as adjusted without changing a parameter, which is enough to raise the
        // saving question on close.
        finished.view->effectsChanged();
        ASSERT_TRUE(finished.view->adjusted);
        finished.adjustmentAnswer = c.answer;
        finished.savePath = c.savePath;
        finished.close();
        EXPECT_EQ(finished.adjustmentQuestions, 1);
        EXPECT_EQ(finished.isHidden(), c.closes);
        // Only a successful save clears the mark. A window that stays keeps it, and No closes
        // without clearing it: for Yes with a saved file both sides of the condition are false.
        EXPECT_EQ(finished.view->adjusted, !c.closes || c.answer == QDialogButtonBox::No);
        if (c.closes && c.answer == QDialogButtonBox::Yes) {
            EXPECT_EQ(QImage(c.savePath).size(), QSize(4, 2));
        }
        // Yes without closing is left out, since a failed save puts its own warning into the log.
        if (c.answer != QDialogButtonBox::Yes || c.closes) {
            EXPECT_TRUE(prompts.log.isEmpty()) << "no stop question once the render is over";
        }
        // This window lives on the stack, so a deferred delete still queued for it must not run:
        // it would delete an object that did not come from new.
        QCoreApplication::removePostedEvents(&finished, QEvent::DeferredDelete);
    }
}

TEST_F(OutputWindowTest, SavingWritesTheAdjustedPictureOrWarns)
{
    ASSERT_TRUE(image.allocate(4, 2, 3));
    for (int i = 0; i < 4 * 2 * 3; ++i)
        image.data[i] = 0.25f;
    // Rows are stored from the bottom, so row 1 of 2 is the top one and is expected in row 0 of
    // the saved file. This single red value reveals a flipped picture.
    image.pixel(0, 1)[0] = 1.0f; // top left: red channel full
    window->newRender("\"car\" [4 x 2]");
    window->view->params.gamma = 2.0f;
    window->view->params.brightness = 1.0f;
    window->view->effectsChanged();

    QTemporaryDir folder;
    // The parent folders do not exist, so the write fails and the warning has to name this path.
    window->savePath = folder.filePath("missing/folder/picture.png");
    window->saveImage();
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_TRUE(prompts.log[0].contains("Could not save the image to " + window->savePath));
    EXPECT_TRUE(window->view->adjusted) << "a failed save keeps the adjustments unsaved";

    window->savePath = folder.filePath("picture.png");
    // The second save uses the same window and adjustments, showing that the earlier failure
    // leaves it able to save.
    window->saveImage();
    EXPECT_FALSE(window->view->adjusted);
    const QImage saved(window->savePath);
    ASSERT_EQ(saved.size(), QSize(4, 2));
    // 0.25 at gamma 2: sqrt(0.25) * 255 = 127.5, truncated to 127; the stored top row is on top.
    EXPECT_EQ(saved.pixelColor(1, 1), QColor(127, 127, 127));
    // Full red stays full, as sqrt(1) * 255 = 255, while green and blue follow the 127 of the
    // other pixels.
    EXPECT_EQ(saved.pixelColor(0, 0), QColor(255, 127, 127));
    EXPECT_EQ(saved.pixelColor(0, 1), QColor(127, 127, 127));
}

TEST(OutputWindowPictures, EveryToolbarPictureIsServed)
{
    // The list mixes the forms ":/ui" and ":ui", so both spellings have to resolve. A path that is
    // not found or cannot be decoded gives a null image.
    for (const char* path :
         {":/ui/x.png", ":ui/x.png", ":/ui/check.png", ":/ui/output/save-icon-inactive.png",
          ":/ui/output/save-icon-hover.png", ":/ui/output/image_editor_icon_inactive.png",
          ":/ui/output/image_editor_icon_hover.png", ":/ui/output/image_editor_icon_active.png",
          ":/ui/output/zoom_to_fit_icon_inactive.png", ":/ui/output/zoom_to_fit_icon_hover.png",
          ":ui/output/zoom_to_100_icon_inactive.png", ":ui/output/zoom_to_100_icon_hover.png",
          ":/ui/output/animation_zoom_in_icon_inactive.png", ":/ui/output/animation_zoom_in_icon_hover.png",
          ":/ui/output/animation_zoom_out_icon_inactive.png",
          ":/ui/output/animation_zoom_out_icon_hover.png"})
        EXPECT_FALSE(QImage(QString::fromLatin1(path)).isNull()) << path;
}

TEST(EffectsPanelTest, ControlsEditTheViewParameters)
{
    VImageView view;
    VEffectsPanel panel(&view, true);
    QSignalSpy changes(&panel, &VEffectsPanel::effectParameterChanged);
    // The sliders work in percent and degrees, the parameters in fractions: 50 becomes 0.5, and 90
    // of 360 becomes 0.25. Each setValue must announce exactly one change.
    panel.saturationSlider->setValue(50);
    panel.hueSlider->setValue(90);
    EXPECT_FLOAT_EQ(view.params.saturation, 0.5f);
    EXPECT_FLOAT_EQ(view.params.hue, 0.25f);
    EXPECT_EQ(changes.count(), 2);

    // Written straight into the view without telling the panel, so switching bloom on and off must
    // not copy the edit's older value over it.
    view.params.bloomRadius = 7.0f;
    panel.bloomCheck->setChecked(true);
    EXPECT_TRUE(view.params.bloomEnabled);
    EXPECT_TRUE(panel.bloomRadiusEdit->isEnabled());
    panel.bloomCheck->setChecked(false);
    EXPECT_FALSE(view.params.bloomEnabled);
    for (VDoubleSliderEdit* edit :
         {panel.bloomIntensityEdit, panel.bloomRadiusEdit, panel.bloomThresholdEdit})
        EXPECT_FALSE(edit->isEnabled());
    EXPECT_FLOAT_EQ(view.params.bloomRadius, 7.0f) << "turning bloom off keeps its values";

    // A new render shows the view's values without announcing a change.
    view.params.saturation = 0.3f;
    view.params.hue = 0.5f;
    view.params.bloomEnabled = true;
    // Drops the signals counted so far, so that the zero below speaks for updateEffectsGUI alone.
    changes.clear();
    panel.updateEffectsGUI();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(panel.saturationSlider->value(), 30);
    EXPECT_EQ(panel.hueSlider->value(), 180);
    EXPECT_TRUE(panel.bloomCheck->isChecked());
    // Setting the slider to 30 must not write back into the view, or the parameter could drift on
    // each refresh.
    EXPECT_FLOAT_EQ(view.params.saturation, 0.3f);
}

TEST(EffectsPanelTest, EightBitPathOffersExposureOnly)
{
    VImageView view;
    // Both starting states are built and then switched to the other, so hiding and showing the
    // groups are each checked at construction and through setFloatPath.
    for (const bool floatPath : {true, false}) {
        VEffectsPanel panel(&view, floatPath);
        EXPECT_FALSE(panel.exposureGroup->isHidden());
        EXPECT_EQ(panel.colorGroup->isHidden(), !floatPath);
        EXPECT_EQ(panel.effectsGroup->isHidden(), !floatPath);
        panel.setFloatPath(!floatPath);
        // After the switch the expectation is reversed: a panel that started on the float path now
        // hides its colour group.
        EXPECT_EQ(panel.colorGroup->isHidden(), floatPath);
    }
}

} // namespace
