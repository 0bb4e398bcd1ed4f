// The camera page's effects section over a real render context with a recording render API:
// what a show reads, when the effects may be switched on, one undo step per burst of changes
// and what an undo gives back.
#include "RenderContextTestSupport.h"
#include "VCameraPage.h"
#include "VConfigurationContext.h"
#include "VDoubleSliderEdit.h"
#include "VRenderContext.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

#include <QCheckBox>
#include <QLineEdit>

#include <memory>

namespace
{

// setText() alone does not emit editingFinished, so it is emitted by hand to make the edit take
// the text. A failed ASSERT leaves only this helper; the calling test goes on.
void typeInto(VDoubleSliderEdit* edit, const QString& text)
{
    auto* field = edit->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setText(text);
    emit field->editingFinished();
}

class CameraEffectsTest : public RenderContextTest
{
  protected:
    void SetUp() override
    {
        RenderContextTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is checked here
        // before `api` is used.
        if (HasFatalFailure())
            return;
        api->state.camera_effects = 0;
        api->state.bloom_intensity = 0.5f;
        api->state.bloom_radius = 4.0f;
        api->state.vignetting = 0.25f;
    }
    void TearDown() override
    {
        // The page was built on the base fixture's context, so it goes before the base takes that
        // down.
        page.reset();
        RenderContextTest::TearDown();
    }
    VCameraPage& make()
    {
        page = std::make_unique<VCameraPage>(context);
        return *page;
    }

    std::unique_ptr<VCameraPage> page;
};

} // namespace

TEST_F(CameraEffectsTest, AShowReadsTheEffectsAndTheSwitchNeedsGraphicsEffectsAndAFloatDisplay)
{
    VCameraPage& camera = make();
    // Changed after the page was built, so 0.8 can reach the edit only through the read on show.
    api->state.camera_effects = 1;
    api->state.bloom_intensity = 0.8f;
    struct Case {
        bool enableGpu;
        bool floatDisplay;
        bool switchable;
    };
    for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        configuration.enableGpu = c.enableGpu;
        context->setGpuDisplayActive(c.floatDisplay);
        camera.show();
        EXPECT_EQ(camera.effectsBox()->isEnabled(), c.switchable) << c.enableGpu << c.floatDisplay;
        camera.hide();
    }
    // The last case left the box disabled, yet the panel is enabled: it follows the check mark and
    // not whether the box can be switched.
    EXPECT_TRUE(camera.effectsBox()->isChecked());
    EXPECT_TRUE(camera.effectsPanel()->isEnabled());
    EXPECT_FLOAT_EQ(camera.bloomIntensityEdit()->value(), 0.8f);
    EXPECT_FLOAT_EQ(camera.savedSettings().bloom_intensity, 0.8f);
    context->setGpuDisplayActive(false);
}

TEST_F(CameraEffectsTest, ABurstOfChangesIsOneUndoStepThatGivesTheFirstValuesBack)
{
    configuration.enableGpu = true;
    context->setGpuDisplayActive(true);
    VCameraPage& camera = make();
    camera.show();
    ASSERT_FALSE(camera.effectsBox()->isChecked());
    EXPECT_FALSE(camera.effectsPanel()->isEnabled());

    camera.effectsBox()->click();
    EXPECT_EQ(api->state.camera_effects, 1);
    EXPECT_TRUE(camera.effectsPanel()->isEnabled());
    typeInto(camera.bloomIntensityEdit(), "0.9");
    typeInto(camera.vignettingEdit(), "0.6");
    EXPECT_FLOAT_EQ(api->state.bloom_intensity, 0.9f);
    EXPECT_FLOAT_EQ(api->state.vignetting, 0.6f);
    // The click and the two typed values make one step, so a single undo restores all three:
    // effects 0, bloom 0.5 and vignetting 0.25, as set in SetUp.
    ASSERT_EQ(undo->count(), 1);
    EXPECT_EQ(undo->topType(), int(UndoEffects));

    undo->undo();
    EXPECT_EQ(api->state.camera_effects, 0);
    EXPECT_FLOAT_EQ(api->state.bloom_intensity, 0.5f);
    EXPECT_FLOAT_EQ(api->state.vignetting, 0.25f);
    EXPECT_FALSE(camera.effectsBox()->isChecked());
    EXPECT_FALSE(camera.effectsPanel()->isEnabled());
    EXPECT_FLOAT_EQ(camera.bloomIntensityEdit()->value(), 0.5f);
    EXPECT_FLOAT_EQ(camera.vignettingEdit()->value(), 0.25f);
    EXPECT_FLOAT_EQ(camera.savedSettings().vignetting, 0.25f) << "the next step starts from here";
    context->setGpuDisplayActive(false);
}
