/*
 * Lets the user choose how long or how finely a final render works, and writes the choice into the
 * render record as it is made. The bound controls edit the copy `shown`, and each edit passes its
 * one field on to the record; the time boxes write max_render_time directly. The mode has no field
 * of its own: radioClicked() encodes it in use_realtime_renderer and max_render_time, and
 * refresh() decodes it from them. refresh() copies the record into the controls and ends by
 * applying the mode, so it writes as well as reads.
 */
#include "VRenderQualityTab.h"

#include "VCameraContext.h"
#include "VCheckBox.h"
#include "VContext.h"
#include "VDoubleSliderEdit.h"
#include "VIntegerSliderEdit.h"
#include "VRenderContext.h"
#include "VRenderRecord.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace
{

// Times per frame smaller than this count as no time set when "Maximum time" is chosen.
constexpr float kNoTime = 0.00001f;

QSpinBox* timeBox(int maximum)
{
    auto* box = new QSpinBox;
    box->setRange(0, maximum);
    // The value is reported when typing is finished, not per keystroke, so a half-typed number
    // does not recompute the other boxes.
    box->setKeyboardTracking(false);
    return box;
}

// A grid of spin boxes with their labels centred below and a title centred above.
QWidget* timeGrid(const QString& title, QLabel* titleLabel, QSpinBox* const* boxes, const QStringList& labels)
{
    // `boxes` must hold at least as many entries as `labels`. The layout hands the boxes and
    // labels to `area` as their parent; the title label is created by the caller, which can keep
    // it to hide it later.
    auto* area = new QWidget;
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    titleLabel->setText(title);
    grid->addWidget(titleLabel, 0, 0, 1, 3, Qt::AlignHCenter);
    for (int i = 0; i < labels.size(); ++i) {
        grid->addWidget(boxes[i], 1, i);
        grid->addWidget(new QLabel(labels[i]), 2, i, Qt::AlignHCenter);
    }
    return area;
}

} // namespace

VRenderQualityTab::VRenderQualityTab(VContext* owner, QWidget* parent)
    : QWidget(parent), context(owner), shown(renderSettings(owner))
{
    // A record without a usable count leaves the default of 32.
    if (shown.max_samples >= 1)
        samplesForMode = shown.max_samples;
    modes = new QButtonGroup(this);
    const QString titles[] = {tr("Maximum time"), tr("Maximum samples"), tr("Advanced control")};
    // The ids are the Mode values, so the order of the titles must follow the enum.
    for (int id = 0; id < 3; ++id)
        modes->addButton(new QRadioButton(titles[id]), id);

    samplesWidgets = new QWidget;
    auto* samplesLayout = new QVBoxLayout(samplesWidgets);
    // Edits samplesForMode directly instead of `shown`, so the count is not written to the record
    // here; it is available through maximumSamples().
    modeSamples = new VIntegerSliderEdit(tr("Samples"), 1, 256, &samplesForMode, 1, INT_MAX);
    samplesLayout->addWidget(modeSamples);

    auto* page = new QVBoxLayout(this);
    page->addWidget(modeButton(MaximumTime));
    page->addWidget(buildTimeArea());
    page->addWidget(modeButton(MaximumSamples));
    page->addWidget(samplesWidgets);
    page->addWidget(modeButton(AdvancedControl));
    page->addWidget(buildAdvancedArea());
    page->addStretch();

    // Connected after both build functions have run, since they create the boxes and switches used
    // here.
    connect(modes, &QButtonGroup::idClicked, this, &VRenderQualityTab::radioClicked);
    for (QSpinBox* box : perFrame)
        connect(box, &QSpinBox::valueChanged, this, &VRenderQualityTab::timeChanged);
    for (QSpinBox* box : total)
        connect(box, &QSpinBox::valueChanged, this, &VRenderQualityTab::timeChanged);
    connect(giCache, &QCheckBox::clicked, this, &VRenderQualityTab::checkGlobalIlluminationCache);
    // bound() connected this signal first, and slots run in the order of connection, so the record
    // already holds the new sharp_shadows when the slot reads it.
    connect(sharpShadows, &VCheckBox::valueUpdated, this,
            &VRenderQualityTab::enableGlobalIlluminationQuality);
    connectContext();
    refresh();
}

QWidget* VRenderQualityTab::buildTimeArea()
{
    // Indexed by TimeBox; the total uses the first three. Minutes and seconds may go past 59: 90
    // minutes count as 5400 s and appear as 1 h 30 min once the boxes are refilled.
    const int perFrameLimits[] = {9999, 99, 99, 999};
    for (int i = 0; i < 4; ++i)
        perFrame[i] = timeBox(perFrameLimits[i]);
    for (int i = 0; i < 3; ++i)
        total[i] = timeBox(perFrameLimits[i]);
    perFrameLabel = new QLabel;
    QWidget* perFrameArea = timeGrid(tr("Per frame"), perFrameLabel, perFrame,
                                     {tr("Hours"), tr("Minutes"), tr("Seconds"), tr("Milliseconds")});
    totalWidgets =
        timeGrid(tr("Total duration"), new QLabel, total, {tr("Hours"), tr("Minutes"), tr("Seconds")});
    timeWidgets = new QWidget;
    auto* row = new QHBoxLayout(timeWidgets);
    row->addWidget(perFrameArea);
    row->addStretch();
    row->addWidget(totalWidgets);
    return timeWidgets;
}

template <typename Control, typename T>
Control* VRenderQualityTab::bound(Control* control, T VRender_parm::*field)
{
    // Relies on the control having stored its new value in `shown` before it signals. Only this
    // field is sent, so other fields of the record are not overwritten with older copies.
    connect(control, &Control::valueUpdated, this,
            [this, field] { setRenderSetting(context, field, shown.*field); });
    return control;
}

QWidget* VRenderQualityTab::buildAdvancedArea()
{
    using P = VRender_parm;
    // Here and below, the address in `shown` and the member pointer must name the same field, or
    // an edit would write another setting.
    samples =
        bound(new VIntegerSliderEdit(tr("Samples"), 4, 256, &shown.samples, -INT_MAX, INT_MAX), &P::samples);
    rayBounces =
        bound(new VIntegerSliderEdit(tr("Ray Bounces"), 0, 64, &shown.ray_bounces, -INT_MAX, INT_MAX),
              &P::ray_bounces);
    antiAliasing =
        bound(new VIntegerSliderEdit(tr("Anti aliasing"), 1, 8, &shown.anti_aliasing, -INT_MAX, INT_MAX),
              &P::anti_aliasing);
    shadow =
        bound(new VDoubleSliderEdit(tr("Shadow"), 1, 10, &shown.shadow_quality, 1, 10), &P::shadow_quality);
    globalIllumination = bound(
        new VDoubleSliderEdit(tr("Global illumination"), 1, 5, &shown.gi_quality, 1, 25), &P::gi_quality);
    globalIllumination->setObjectName(QStringLiteral("GlobalIlluminationQuality"));
    pixelBlur = bound(new VDoubleSliderEdit(tr("Pixel blur"), 1, 3, &shown.pixel_blur, 1, 3), &P::pixel_blur);
    dof = bound(new VDoubleSliderEdit(tr("DOF"), 1, 10, &shown.dof_quality, 1, 10), &P::dof_quality);
    caustics = bound(new VDoubleSliderEdit(tr("Caustics"), 1, 10, &shown.caustics_quality, 1, 500),
                     &P::caustics_quality);
    sharpShadows = bound(new VCheckBox(tr("Sharp shadows"), &shown.sharp_shadows), &P::sharp_shadows);
    sharperTextures = bound(new VCheckBox(tr("Sharper texture filtering"), &shown.sharper_texture_filtering),
                            &P::sharper_texture_filtering);
    // A plain check box, not a bound one, because the record holds the opposite sense,
    // no_gi_cache.
    giCache = new QCheckBox(tr("Global illumination cache"));
    // What each switch costs a final render (bench/README.md has the figures).
    sharpShadows->setToolTip(
        tr("On: lit as the path tracer lights it, the fastest for a given noise.\n"
           "Off: indirect light from cached records, smoother at few samples; the records cost "
           "seconds, under a studio sky several times the time for the same noise."));
    globalIllumination->setToolTip(
        tr("How densely the cached records lie (soft shadows, photon GI): lower is faster and blurrier."));
    giCache->setToolTip(
        tr("Off: no records; a few gathering rays at every hit seen (soft shadows, photon GI)."));

    advancedWidgets = new QWidget;
    auto* grid = new QGridLayout(advancedWidgets);
    QWidget* const left[] = {samples, rayBounces, antiAliasing, shadow};
    QWidget* const right[] = {globalIllumination, pixelBlur, dof, caustics};
    for (int row = 0; row < 4; ++row) {
        grid->addWidget(left[row], row, 0);
        grid->addWidget(right[row], row, 1);
    }
    grid->addWidget(sharpShadows, 4, 0);
    grid->addWidget(sharperTextures, 5, 0);
    grid->addWidget(giCache, 6, 0);
    return advancedWidgets;
}

const VRender_parm& VRenderQualityTab::settings() const
{
    return renderSettings(context);
}

void VRenderQualityTab::connectContext()
{
    // Called once, from the constructor, after `dof` exists; rebind() does not repeat it. A
    // missing render context or camera just means its signals are not followed.
    if (VRenderContext* render = context->renderContext()) {
        connect(render, &VRenderContext::rayBounceUpdated, this, &VRenderQualityTab::rayBounceUpdated);
        connect(render, &VRenderContext::shadowQualityUpdated, this,
                &VRenderQualityTab::shadowQualityUpdated);
        connect(render, &VRenderContext::causticsChanged, this, &VRenderQualityTab::causticsUpdated);
    }
    if (VCameraContext* camera = context->camera())
        connect(camera, &VCameraContext::enableDOF, dof, &QWidget::setEnabled);
}

QRadioButton* VRenderQualityTab::modeButton(int mode) const
{
    // The cast holds because the group contains only radio buttons; an id outside Mode gives null.
    return static_cast<QRadioButton*>(modes->button(mode));
}

int VRenderQualityTab::qualityMode() const
{
    return modes->checkedId();
}

void VRenderQualityTab::setMaximumTimeEnabled(bool enabled)
{
    modeButton(MaximumTime)->setEnabled(enabled);
}

float VRenderQualityTab::perFrameSeconds() const
{
    // Whole seconds are summed as integers and the milliseconds added last: 1 min 30 s 250 ms
    // gives 90.25.
    return float((perFrame[Hours]->value() * 60 + perFrame[Minutes]->value()) * 60 +
                 perFrame[Seconds]->value()) +
           float(perFrame[Milliseconds]->value()) * 0.001f;
}

void VRenderQualityTab::setTimeBoxes(QSpinBox* const* boxes, const int* values, int count)
{
    for (int i = 0; i < count; ++i) {
        // A rewrite must not come back as an edit.
        const QSignalBlocker blocker(boxes[i]);
        boxes[i]->setValue(values[i]);
    }
}

void VRenderQualityTab::showPerFrame(float seconds)
{
    // Splits by truncation: 3725.5 s gives 1 h, 2 min, 5 s and 500 ms.
    const int whole = int(seconds);
    const int values[] = {whole / 3600, (whole % 3600) / 60, whole % 60,
                          int((seconds - float(whole)) * 1000.0f)};
    setTimeBoxes(perFrame, values, 4);
}

void VRenderQualityTab::showTotal(int seconds)
{
    // A total beyond the 9999 hours of the box is clamped by the spin box.
    const int values[] = {seconds / 3600, (seconds % 3600) / 60, seconds % 60};
    setTimeBoxes(total, values, 3);
}

void VRenderQualityTab::timeChanged(int /*value*/)
{
    // One slot serves both sets of boxes; the sender tells which one was edited, and the other set
    // is recomputed from it. It therefore has to be reached through a signal.
    const QObject* from = sender();
    if (from == total[Hours] || from == total[Minutes] || from == total[Seconds]) {
        // Without frames there is no time per frame to take from a total.
        if (settings().frame_count <= 0) {
            // The typed total is wiped and the record stays as it was.
            showTotal(0);
            return;
        }
        const int seconds =
            (total[Hours]->value() * 60 + total[Minutes]->value()) * 60 + total[Seconds]->value();
        // A total of 100 s over 40 frames stores 2.5 s per frame, shown as 2 s 500 ms. The total
        // boxes keep what was typed.
        setRenderSetting(context, &VRender_parm::max_render_time,
                         float(double(seconds) / double(settings().frame_count)));
        showPerFrame(settings().max_render_time);
        return;
    }
    setRenderSetting(context, &VRender_parm::max_render_time, perFrameSeconds());
    // The reverse direction: 2.5 s for 40 frames shows a total of 1 min 40 s, with fractions of a
    // second cut.
    showTotal(int(float(settings().frame_count) * settings().max_render_time));
}

void VRenderQualityTab::radioClicked(int i)
{
    // Runs for a user's click and as the last step of refresh(). The total and the "Per frame"
    // title make sense only for an animation, so they need both that and the time mode.
    const bool animation = settings().animation_rendering;
    timeWidgets->setVisible(i == MaximumTime);
    totalWidgets->setVisible(animation && i == MaximumTime);
    perFrameLabel->setVisible(animation && i == MaximumTime);
    samplesWidgets->setVisible(i == MaximumSamples);
    advancedWidgets->setVisible(i == AdvancedControl);
    // Time and samples modes both use the realtime renderer; only the advanced mode turns it off.
    setRenderSetting(context, &VRender_parm::use_realtime_renderer, i != AdvancedControl);
    if (i != MaximumTime) {
        // Zero is what marks the samples mode: refresh() would read a leftover time as "Maximum
        // time".
        setRenderSetting(context, &VRender_parm::max_render_time, 0.0f);
        return;
    }
    // Entering the time mode without a time starts from one second in the seconds box; a stored
    // zero would come back as "Maximum samples" at the next refresh. The blocker keeps this change
    // from running timeChanged() before the write below.
    if (std::fabs(settings().max_render_time) < kNoTime) {
        const QSignalBlocker blocker(perFrame[Seconds]);
        perFrame[Seconds]->setValue(1);
    }
    setRenderSetting(context, &VRender_parm::max_render_time, perFrameSeconds());
    showTotal(int(float(settings().frame_count) * settings().max_render_time));
}

void VRenderQualityTab::rayBounceUpdated(int value, bool use_in_render_dialog)
{
    // Without the flag the value can only raise the setting: with 8 in the record, 5 is ignored
    // and 12 is taken. With the flag it is taken either way.
    if (!use_in_render_dialog && settings().ray_bounces >= value)
        return;
    setRenderSetting(context, &VRender_parm::ray_bounces, value);
    // `shown` has to follow the record, because the edit takes its value from there.
    shown.ray_bounces = value;
    rayBounces->updateValue();
}

void VRenderQualityTab::shadowQualityUpdated(float value)
{
    // Only raises the quality; a lower or equal value leaves the user's setting alone.
    if (value <= settings().shadow_quality)
        return;
    setRenderSetting(context, &VRender_parm::shadow_quality, value);
    shown.shadow_quality = value;
    shadow->updateValue();
}

void VRenderQualityTab::causticsUpdated(bool val)
{
    caustics->setEnabled(val);
}

void VRenderQualityTab::checkGlobalIlluminationCache()
{
    // Stored inverted, and before the call below, which reads it back from the record.
    setRenderSetting(context, &VRender_parm::no_gi_cache, !giCache->isChecked());
    enableGlobalIlluminationQuality();
}

void VRenderQualityTab::enableGlobalIlluminationQuality()
{
    // The quality is how densely the cache's records lie: it counts with soft shadows and
    // wherever the scene gathers through the cache, and not at all without the cache. The
    // realtime GI switch does nothing in a still.
    const VRender_parm& record = settings();
    // With the cache on, soft shadows enable the edit; sharp shadows enable it only if
    // sceneGathers is set. With the cache off it is disabled in both cases.
    globalIllumination->setEnabled(!record.no_gi_cache && (!record.sharp_shadows || sceneGathers));
}

void VRenderQualityTab::readRealtimeSettings()
{
    VRenderContext* render = context->renderContext();
    tvkRT_api* api = render ? render->currentApi() : nullptr;
    // Without an API, sceneGathers and the state of the caustics edit stay as last read.
    if (!api)
        return;
    tvkRT_settings photonGi{}, indirect{};
    api->get_settings(&photonGi, tvkRT_settings_mask(RTSET_EXTRA), RTX_PHOTON_GI);
    api->get_settings(&indirect, tvkRT_settings_mask(RTSET_EXTRA), RTX_INDIRECT_BOUNCES);
    // Either source is enough: photon GI switched on, or an indirect bounce count of at least 1.
    sceneGathers = photonGi.extra.b != 0 || indirect.extra.i >= 1;
    tvkRT_settings extra{};
    api->get_settings(&extra, tvkRT_settings_mask(RTSET_EXTRA), RTX_FOCUSED_CAUSTICS);
    caustics->setEnabled(extra.extra.b != 0);
}

void VRenderQualityTab::refresh()
{
    // Skipped during a final render, since the mode step at the end would write to the record in
    // use.
    if (context->finalRendering())
        return;
    // Must come before the updateValue() calls, which show what `shown` holds.
    shown = settings();
    // Sets sceneGathers, which enableGlobalIlluminationQuality() needs further down.
    readRealtimeSettings();
    for (VIntegerSliderEdit* edit : {samples, rayBounces, antiAliasing})
        edit->updateValue();
    // Caustics too: a scene load may have changed it since the page was last shown.
    for (VDoubleSliderEdit* edit : {shadow, globalIllumination, pixelBlur, dof, caustics})
        edit->updateValue();
    const VCameraContext* camera = context->camera();
    // Sets the starting state; the camera's enableDOF signal keeps it current afterwards. Without
    // a camera the edit is disabled.
    dof->setEnabled(camera && camera->depthOfField());
    sharpShadows->updateValue();
    sharperTextures->updateValue();
    giCache->setChecked(!settings().no_gi_cache);
    enableGlobalIlluminationQuality();

    const bool animation = settings().animation_rendering;
    totalWidgets->setVisible(animation);
    perFrameLabel->setVisible(animation);
    modeSamples->setLabel(animation ? tr("Samples per frame") : tr("Samples"));
    // The boxes must be filled before radioClicked() below: in the time mode it reads them and
    // writes the result back as max_render_time, so stale boxes would replace the record's time.
    showPerFrame(settings().max_render_time);
    showTotal(int(float(settings().frame_count) * settings().max_render_time));

    // The realtime renderer with 2.5 s per frame gives MaximumTime, with 0 s MaximumSamples;
    // without that renderer it is AdvancedControl whatever the time.
    int mode = AdvancedControl;
    if (settings().use_realtime_renderer)
        mode = settings().max_render_time > 0.0f ? MaximumTime : MaximumSamples;
    modeButton(mode)->setChecked(true);
    // Called directly because setChecked() does not emit idClicked.
    radioClicked(mode);
}

void VRenderQualityTab::rebind()
{
    // Done here and not in refresh(), so a sample count entered on the page survives hiding and
    // showing it, while a new record brings its own. A count below 1 keeps the current one.
    if (settings().max_samples >= 1)
        samplesForMode = settings().max_samples;
    modeSamples->updateValue();
    refresh();
}

void VRenderQualityTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Other pages or a scene load may have changed the record while this page was hidden.
    refresh();
}
