// The stereoscopic settings: the mode's restart notice, switching stereo off at once, and
// what OK and Cancel leave in the configuration.
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VDoubleSliderEdit.h"
#include "VRenderContext.h"
#include "VScriptedPromptService.h"
#include "VStereoscopicDialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace
{

// The members are built in this order and destroyed in reverse: the prompts exist before the guard
// that points to them, and the configuration and render context outlive each dialog made in a
// test.
class StereoscopicDialog : public ::testing::Test
{
  protected:
    // A known starting distance, against which the Cancel test checks that the value came back.
    StereoscopicDialog() { configuration.stereoEyeDistance = 0.25f; }
    // Sets the eye distance as the user would type it.
    static void typeEyeDistance(VStereoscopicDialog& dialog, const char* text)
    {
        // Setting the text from code does not emit editingFinished, so the signal is sent by hand.
        // The assertion leaves just this helper, not the test that called it.
        auto* field = dialog.eyeDistanceEdit()->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        field->setText(QString::fromLatin1(text));
        emit field->editingFinished();
    }

    VScriptedPromptService prompts;
    VPromptServiceGuard guard{&prompts};
    VConfigurationContext configuration{5, QString()};
    VRenderContext render{VContext::instance()};
};

TEST_F(StereoscopicDialog, EnablingTheModeOnlyAsksForARestart)
{
    VStereoscopicDialog dialog(&configuration, &render);
    EXPECT_FALSE(dialog.modeBox()->isChecked());
    // setChecked does not emit clicked, so the handler is called explicitly after it.
    dialog.modeBox()->setChecked(true);
    dialog.stereoClicked();
    // ASSERT, because last() must not be called on an empty log.
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_EQ(prompts.log.last(),
              QStringLiteral(
                  "information: Restart Vistrel: Please restart Vistrel to enable stereoscopic rendering."));
    // The notice is all that happens: neither the render context nor the rendering box changes
    // before the restart.
    EXPECT_FALSE(render.stereo());
    EXPECT_FALSE(dialog.renderingBox()->isChecked());
}

// The view cannot show stereo in this build: the dialog says so beside the mode, right under
// its box, whether the mode is on or off.
TEST_F(StereoscopicDialog, BesideTheModeTheDialogSaysTheViewShowsOneEye)
{
    for (const bool on : {false, true}) {
        configuration.stereoModeEnable = on;
        // A new dialog for each pass, since the mode is set in the configuration before it is
        // built.
        VStereoscopicDialog dialog(&configuration, &render);
        // isVisible is true only when the parent window is shown as well.
        dialog.show();
        QLabel* note = dialog.oneEyeNote();
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->text(), QStringLiteral("This build shows the realtime view in one eye (the left); a "
                                               "screenshot holds both eyes side by side."));
        EXPECT_TRUE(note->isVisible()) << on;
        EXPECT_TRUE(note->isEnabled()) << on;
        QLayout* layout = dialog.layout();
        EXPECT_EQ(layout->indexOf(note), layout->indexOf(dialog.modeBox()) + 1);
    }
}

TEST_F(StereoscopicDialog, DisablingTheModeSwitchesStereoOffAtOnce)
{
    // Both values are set before the dialog is built, so its rendering box starts out checked.
    configuration.stereoModeEnable = true;
    configuration.stereoRendering = true;
    VStereoscopicDialog dialog(&configuration, &render);
    // click() acts as the user would and emits clicked, unlike setChecked. The pair ends with the
    // box checked and the render context in stereo, so that switching it off below is a real
    // change.
    dialog.renderingBox()->click(); // off
    dialog.renderingBox()->click(); // on again: applied at once
    EXPECT_TRUE(render.stereo());

    dialog.modeBox()->setChecked(false);
    dialog.stereoClicked();
    EXPECT_FALSE(dialog.renderingBox()->isChecked());
    EXPECT_FALSE(render.stereo());
    // Switching the mode off asks for no restart, unlike switching it on.
    EXPECT_TRUE(prompts.log.isEmpty());
    // Nothing reaches the configuration before OK.
    EXPECT_TRUE(configuration.stereoRendering);
    EXPECT_TRUE(configuration.stereoModeEnable);
}

TEST_F(StereoscopicDialog, OkStoresTheValuesAndCancelRestoresTheEyeDistance)
{
    {
        // The typed 0.5 must not survive reject: the configuration is back at the fixture's 0.25.
        // The scope ends this dialog before the second one reads the configuration.
        VStereoscopicDialog dialog(&configuration, &render);
        typeEyeDistance(dialog, "0.5");
        dialog.reject();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FLOAT_EQ(configuration.stereoEyeDistance, 0.25f);
    }
    VStereoscopicDialog dialog(&configuration, &render);
    dialog.modeBox()->setChecked(true);
    dialog.renderingBox()->setChecked(true);
    typeEyeDistance(dialog, "0.75");
    // Accepting stores all three values together: the mode, the rendering and the distance.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(configuration.stereoModeEnable);
    EXPECT_TRUE(configuration.stereoRendering);
    EXPECT_FLOAT_EQ(configuration.stereoEyeDistance, 0.75f);
}

} // namespace
