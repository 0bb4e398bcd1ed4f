// The Quality page: the three modes read from and written into the record, the per-frame and
// total times, and the realtime settings it follows.
#include "RenderPagesTestSupport.h"
#include "VRenderQualityTab.h"

#include "VDoubleSliderEdit.h"
#include "VIntegerSliderEdit.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QSpinBox>

namespace
{

// Checks the Quality page against two pieces of state it works from: the render record, which it
// reads and writes, and the realtime settings of the recording render API. A test fills these
// first and then builds the page, since construction and showing are when the page reads them.
// After that, edits and mode clicks write straight to the record, and signals of the render
// context adjust both record and controls. A record changed from outside reaches the page through
// refresh().
class RenderQualityPage : public RenderPagesTest
{
  protected:
    static std::vector<int> boxes(const VRenderQualityTab& page, bool perFrame)
    {
        std::vector<int> values;
        // The per-frame time has four boxes and the total three, as the total has no milliseconds.
        // In both, minutes stand at index 1 and seconds at index 2, so {0, 1, 15, 0} reads as 1
        // min 15 s.
        for (int i = 0; i < (perFrame ? 4 : 3); ++i)
            values.push_back(perFrame ? page.perFrameBox(i)->value() : page.totalBox(i)->value());
        return values;
    }
    // The number field of a slider edit.
    static QString shownValue(QWidget* edit) { return edit->findChild<QLineEdit*>()->text(); }
};

} // namespace

TEST_F(RenderQualityPage, TheModeFollowsTheRecordWhenShown)
{
    // Two fields of the record encode the mode. Without the realtime renderer it is
    // AdvancedControl, whatever the time says; with it, a time above zero means MaximumTime, and
    // zero or less means MaximumSamples.
    struct Case {
        const char* name;
        bool realtime;
        float time;
        int mode;
        bool timeShown, samplesShown, advancedShown;
        // Showing the page also writes the time back: 2.0004 s is cut to 2000 ms and stored as
        // 2.0, while a negative time, or one left over in advanced mode, becomes 0.
        float timeAfter;
    } cases[] = {
        {"time", true, 2.5f, VRenderQualityTab::MaximumTime, true, false, false, 2.5f},
        // Whole milliseconds only.
        {"time below a millisecond", true, 2.0004f, VRenderQualityTab::MaximumTime, true, false, false, 2.0f},
        {"samples", true, 0.0f, VRenderQualityTab::MaximumSamples, false, true, false, 0.0f},
        {"negative time", true, -3.0f, VRenderQualityTab::MaximumSamples, false, true, false, 0.0f},
        {"advanced", false, 4.0f, VRenderQualityTab::AdvancedControl, false, false, true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record->use_realtime_renderer = c.realtime;
        record->max_render_time = c.time;
        VRenderQualityTab page(context);
        // The visibility checks below need a shown page, since children of a hidden one count as
        // not visible.
        page.show();
        EXPECT_EQ(page.qualityMode(), c.mode);
        EXPECT_EQ(page.isMaximumTime(), c.mode == VRenderQualityTab::MaximumTime);
        EXPECT_EQ(page.timeArea()->isVisible(), c.timeShown);
        EXPECT_EQ(page.samplesArea()->isVisible(), c.samplesShown);
        EXPECT_EQ(page.advancedArea()->isVisible(), c.advancedShown);
        EXPECT_EQ(record->use_realtime_renderer, c.realtime);
        EXPECT_FLOAT_EQ(record->max_render_time, c.timeAfter);
    }
}

TEST_F(RenderQualityPage, ChoosingAModeWritesTheRecord)
{
    record->use_realtime_renderer = true;
    record->max_render_time = 0.0f;
    VRenderQualityTab page(context);
    page.show();
    ASSERT_EQ(page.qualityMode(), VRenderQualityTab::MaximumSamples);
    // No time set: one second.
    page.modeButton(VRenderQualityTab::MaximumTime)->click();
    EXPECT_FLOAT_EQ(record->max_render_time, 1.0f);
    // The one second is in the boxes as well as in the record, at the seconds' index.
    EXPECT_EQ(boxes(page, true), (std::vector<int>{0, 0, 1, 0}));
    EXPECT_TRUE(record->use_realtime_renderer);

    page.modeButton(VRenderQualityTab::AdvancedControl)->click();
    EXPECT_FALSE(record->use_realtime_renderer);
    EXPECT_FLOAT_EQ(record->max_render_time, 0.0f);
    // Reads the mode again from the record, which shows that what the click wrote is enough to
    // recover it.
    page.refresh();
    EXPECT_EQ(page.qualityMode(), VRenderQualityTab::AdvancedControl);

    // From advanced to samples the realtime flag comes back, and the time stays 0; a time above
    // zero would make the next read choose MaximumTime.
    page.modeButton(VRenderQualityTab::MaximumSamples)->click();
    EXPECT_TRUE(record->use_realtime_renderer);
    EXPECT_FLOAT_EQ(record->max_render_time, 0.0f);
    page.setMaximumTimeEnabled(false);
    EXPECT_FALSE(page.modeButton(VRenderQualityTab::MaximumTime)->isEnabled());
}

TEST_F(RenderQualityPage, SecondsBeyondAMinuteAreCarriedAtTheNextShow)
{
    record->use_realtime_renderer = true;
    record->max_render_time = 1.0f;
    record->animation_rendering = false;
    VRenderQualityTab page(context);
    page.show();
    // The boxes keep 75 as typed while the record already holds 75 s. The refresh then splits it
    // into 1 min 15 s, and the stored time is unchanged by that.
    page.perFrameBox(VRenderQualityTab::Seconds)->setValue(75);
    EXPECT_FLOAT_EQ(record->max_render_time, 75.0f);
    EXPECT_EQ(boxes(page, true), (std::vector<int>{0, 0, 75, 0}));
    page.refresh();
    EXPECT_EQ(boxes(page, true), (std::vector<int>{0, 1, 15, 0}));
    EXPECT_FLOAT_EQ(record->max_render_time, 75.0f);
}

TEST_F(RenderQualityPage, ATotalDurationIsSharedByTheFrames)
{
    record->use_realtime_renderer = true;
    record->max_render_time = 2.0f;
    record->animation_rendering = true;
    record->frame_count = 10;
    VRenderQualityTab page(context);
    page.show();
    EXPECT_TRUE(page.totalArea()->isVisible());
    // 10 frames of 2 s each make 20 s in total.
    EXPECT_EQ(boxes(page, false), (std::vector<int>{0, 0, 20}));
    {
        // One minute in the total boxes.
        page.totalBox(VRenderQualityTab::Seconds)->setValue(0);
        page.totalBox(VRenderQualityTab::Minutes)->setValue(1);
    }
    // The 60 s are divided by the 10 frames, so each gets 6 s, and the per-frame boxes follow.
    EXPECT_FLOAT_EQ(record->max_render_time, 6.0f);
    EXPECT_EQ(boxes(page, true), (std::vector<int>{0, 0, 6, 0}));
    // A per-frame edit rewrites the total: 10 x 1.5 s.
    page.perFrameBox(VRenderQualityTab::Milliseconds)->setValue(500);
    // Each edit takes effect at once, so between these two lines the per-frame time is 6.5 s. The
    // checks look at the state after both, 1.5 s.
    page.perFrameBox(VRenderQualityTab::Seconds)->setValue(1);
    EXPECT_FLOAT_EQ(record->max_render_time, 1.5f);
    EXPECT_EQ(boxes(page, false), (std::vector<int>{0, 0, 15}));
}

TEST_F(RenderQualityPage, WithoutFramesATotalLeavesTheTimeAlone)
{
    record->use_realtime_renderer = true;
    record->max_render_time = 3.0f;
    record->animation_rendering = true;
    // With no frames there is nothing to divide a total by, so the 2 minutes entered below are put
    // back to zero and the 3 s per frame stay.
    record->frame_count = 0;
    VRenderQualityTab page(context);
    page.show();
    EXPECT_EQ(boxes(page, false), (std::vector<int>{0, 0, 0}));
    page.totalBox(VRenderQualityTab::Minutes)->setValue(2);
    EXPECT_FLOAT_EQ(record->max_render_time, 3.0f);
    EXPECT_EQ(boxes(page, false), (std::vector<int>{0, 0, 0}));
}

TEST_F(RenderQualityPage, RealtimeChangesRaiseTheFinalRendersBouncesAndShadows)
{
    record->ray_bounces = 6;
    record->shadow_quality = 3.0f;
    // The page is not shown in this test: it follows the context's signals from its construction
    // on.
    VRenderQualityTab page(context);
    struct Bounce {
        int value;
        bool useInRenderDialog;
        // The record carries over from row to row, so their order matters. Starting at 6, a
        // realtime value of 4 leaves 6 and a value of 8 raises it to 8. With the flag set, 4 is
        // taken over even though it is lower, and the last row finds 4 already there.
        int after;
    } bounces[] = {{4, false, 6}, {8, false, 8}, {4, true, 4}, {4, false, 4}};
    for (const Bounce& b : bounces) {
        emit render->rayBounceUpdated(b.value, b.useInRenderDialog);
        EXPECT_EQ(record->ray_bounces, b.after) << b.value << " " << b.useInRenderDialog;
        EXPECT_EQ(shownValue(page.rayBounceEdit()), QString::number(b.after));
    }
    // Shadow quality follows the same raising rule: 2 is below the stored 3 and is ignored, 5 is
    // above it and is taken.
    render->emitShadowQualityUpdated(2.0f);
    EXPECT_FLOAT_EQ(record->shadow_quality, 3.0f);
    render->emitShadowQualityUpdated(5.0f);
    EXPECT_FLOAT_EQ(record->shadow_quality, 5.0f);
    render->emitCausticsChanged(false);
    EXPECT_FALSE(page.causticsEdit()->isEnabled());
    render->emitCausticsChanged(true);
    EXPECT_TRUE(page.causticsEdit()->isEnabled());
}

TEST_F(RenderQualityPage, ShowingReadsTheRealtimeSettingsAndTheRecord)
{
    // Set before the page is built, because the checks right after construction expect it to have
    // been read without a show() or refresh().
    api->focusedCaustics = true;
    record->no_gi_cache = true;
    record->sharp_shadows = false;
    VRenderQualityTab page(context);
    EXPECT_FALSE(page.globalIlluminationEdit()->isEnabled()) << "no GI cache";
    EXPECT_TRUE(page.causticsEdit()->isEnabled());
    EXPECT_FALSE(page.cacheBox()->isChecked());
    EXPECT_FALSE(page.dofEdit()->isEnabled()) << "no camera with depth of field";

    // The box states the opposite of the record's field: checked means that no_gi_cache is false.
    page.cacheBox()->click();
    EXPECT_FALSE(record->no_gi_cache);
    EXPECT_TRUE(page.globalIlluminationEdit()->isEnabled()) << "soft shadows gather through the cache";

    // A scene load changed the record behind the page.
    record->caustics_quality = 7.0f;
    record->samples = 128;
    record->sharp_shadows = true;
    // Assigning to the record sends no signal, so the page keeps its old state until this call.
    page.refresh();
    EXPECT_FALSE(page.globalIlluminationEdit()->isEnabled()) << "sharp shadows take no records";
    // Compared as a number, so it does not matter how many decimals the field shows.
    EXPECT_EQ(shownValue(page.causticsEdit()).toDouble(), 7.0);
}

// The "Global illumination" quality is how densely the GI cache's records lie: it can be set
// whenever the still gathers through that cache (soft shadows, a scene with photon GI, an
// indirect trace level of a bounce or more), never without the cache, and the realtime GI
// switch, which does nothing in a still, has no say.
TEST_F(RenderQualityPage, TheGlobalIlluminationQualityIsThereWheneverTheStillUsesTheCache)
{
    struct Case {
        const char* name;
        bool sharp, cache, photonGi;
        int indirect;
        // In the first four rows realtimeGi is the opposite of the expected result, so a page that
        // followed the realtime switch would fail there.
        bool realtimeGi, enabled;
    } cases[] = {
        {"sharp shadows", true, true, false, 0, true, false},
        {"soft shadows", false, true, false, 0, false, true},
        {"soft shadows without the cache", false, false, false, 0, true, false},
        {"photon GI", true, true, true, 0, false, true},
        {"photon GI without the cache", true, false, true, 0, false, false},
        {"an indirect trace level", true, true, false, 1, false, true},
        {"an indirect trace level of 0", true, true, false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record->sharp_shadows = c.sharp;
        // The table says whether the cache is used and the record says whether it is not, hence
        // the negation.
        record->no_gi_cache = !c.cache;
        api->photonGi = c.photonGi;
        api->indirectBounces = c.indirect;
        api->state.global_illumination = c.realtimeGi;
        VRenderQualityTab page(context);
        EXPECT_EQ(page.globalIlluminationEdit()->isEnabled(), c.enabled);
        // Announces the switch in its other position; the control has to stay as it was.
        emit render->globalIlluminationChanged(!c.realtimeGi);
        EXPECT_EQ(page.globalIlluminationEdit()->isEnabled(), c.enabled) << "the realtime switch";
    }
}

TEST_F(RenderQualityPage, WhileAFinalRenderRunsShowingChangesNothing)
{
    record->use_realtime_renderer = true;
    record->max_render_time = 5.0f;
    api->photonGi = true;
    VRenderQualityTab page(context);
    page.show();
    ASSERT_EQ(page.qualityMode(), VRenderQualityTab::MaximumTime);
    // Both starting states are asserted first, since the checks at the end are about these very
    // states staying put.
    ASSERT_TRUE(page.globalIlluminationEdit()->isEnabled());

    // Raised before the record and the API are altered. Hiding and showing the page would
    // otherwise read use_realtime_renderer as false and move it to AdvancedControl.
    context->setFinalRendering(true);
    record->use_realtime_renderer = false;
    api->photonGi = false;
    page.hide();
    page.show();
    EXPECT_EQ(page.qualityMode(), VRenderQualityTab::MaximumTime);
    EXPECT_TRUE(page.globalIlluminationEdit()->isEnabled());
    // The page does not write either: its MaximumTime mode does not turn the flag back on, and the
    // 5 s are not cleared.
    EXPECT_FALSE(record->use_realtime_renderer);
    EXPECT_FLOAT_EQ(record->max_render_time, 5.0f);
    context->setFinalRendering(false);
}

TEST_F(RenderQualityPage, TheModesSampleCountStartsFromTheRecord)
{
    // A stored count below 1 is replaced by 32, while 1 and above are taken as they are. The page
    // reads the count in its constructor, as it is not shown here.
    const std::pair<int, int> cases[] = {{0, 32}, {-4, 32}, {1, 1}, {500, 500}};
    for (const auto& [stored, expected] : cases) {
        record->max_samples = stored;
        VRenderQualityTab page(context);
        EXPECT_EQ(page.maximumSamples(), expected) << stored;
    }
}
