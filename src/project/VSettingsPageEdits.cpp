// The settings page's edits: the settings-edit pattern with its undo, the settings applied
// without undo, resolution and presets, and what the render context announces.
#include "VSettingsPage.h"

#include "VCheckBox.h"
#include "VColorGamma.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VDoubleSliderEdit.h"
#include "VIntegerSliderEdit.h"
#include "VPlugin.h"
#include "VPluginContext.h"
#include "VPluginInfo.h"
#include "VPluginInterface.h"
#include "VRenderContext.h"
#include "VResolutionPreset.h"
#include "VUndo.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QRadioButton>

namespace
{

// Works on a copy of the font, because QWidget::font() gives read-only access. Only the weight
// changes, so family and size stay as the button had them.
void setBold(QRadioButton* button, bool bold)
{
    QFont font = button->font();
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    button->setFont(font);
}

} // namespace

// Callers change the edited copy or the flags first and leave the engine alone until this runs:
// the old values for the undo step are read back from the engine here, so an engine already
// holding the new value would leave nothing to undo. Extra settings are left out of that read,
// since they need a code as well as a mask.
void VSettingsPage::applySettings(uint32_t mask)
{
    // The check boxes write to the bools in flags, not to the copy. Without this step a tick would
    // be applied with the byte from before the click.
    storeFlags();
    // The undo step keeps what the renderer holds now. The page's saved copy is read when the
    // page is shown, and the Settings menu edits through a hidden page too: a copy from an
    // earlier scene would make the undo set that scene's value.
    if (tvkRT_api* api = context->realtimeApi(); api && !(mask & RTSET_EXTRA))
        api->get_settings(saved.get(), tvkRT_settings_mask(mask), RTX_NONE);
    if (VRenderContext* render = context->renderContext())
        render->applySettingsEdit(UndoSettings, mask, *edited, *saved);
}

// The plugins get the addresses of the fields in the edited copy, so the copy must already hold
// the new gamma and brightness when this is called.
void VSettingsPage::tellEnvironmentPlugins()
{
    VPluginContext* plugins = context->plugins();
    if (!plugins)
        return;
    for (VPlugin* plugin : plugins->pluginsOfType(PluginTypeEnvironment, true)) {
        // A plugin that is not loaded counts as having no interface and is passed over.
        VPluginInterface* target = plugin->isLoaded() ? plugin->interfaceObject() : nullptr;
        if (!target)
            continue;
        target->setValue(VPluginInterface::SetImageGamma, &edited->gamma);
        target->setValue(VPluginInterface::SetImageBrightness, &edited->brightness);
    }
}

// Sets one extra value past the edit pattern: no undo step, and neither settings copy changes. A
// zeroed scratch block will do, because the mask limits the write to the extra value and the code
// says which setting it belongs to.
void VSettingsPage::writeExtra(int code, bool value)
{
    tvkRT_settings extra{};
    extra.extra.b = value;
    if (tvkRT_api* api = context->realtimeApi())
        api->set_settings(&extra, tvkRT_settings_mask(RTSET_EXTRA), code);
}

// ---------------------------------------------------------------- through the edit pattern

void VSettingsPage::intensityUpdated()
{
    // VCOLOR holds a gamma of its own beside the engine's. It has to be told wherever gamma
    // changes, which is here, in the overload that takes values and in undo().
    VCOLOR::setGamma(edited->gamma);
    applySettings(RTSET_IMAGE_ADJUST);
    tellEnvironmentPlugins();
}

void VSettingsPage::shadowQualityUpdated()
{
    // Applied first and announced second, so that the announcement goes out after the edit has
    // been handed on.
    applySettings(RTSET_SHADOW_QUALITY);
    if (VRenderContext* render = context->renderContext())
        render->emitShadowQualityUpdated(edited->shadow_quality);
}

void VSettingsPage::rayBounceUpdated()
{
    applySettings(RTSET_RAY_BOUNCES);
    if (VRenderContext* render = context->renderContext())
        render->emitRayBounceUpdated(edited->ray_bounces);
}

void VSettingsPage::detailedShadowsUpdated()
{
    applySettings(RTSET_SHARP_SHADOWS);
}

void VSettingsPage::detailedIndirectIlluminationUpdated()
{
    // The value comes from flags and not from the edited copy, because the copy only receives it
    // when applySettings() calls storeFlags() below.
    if (VRenderContext* render = context->renderContext())
        emit render->globalIlluminationChanged(flags.globalIllumination);
    applySettings(RTSET_GLOBAL_ILLUMINATION);
}

void VSettingsPage::groundIndirectIlluminationUpdated()
{
    applySettings(RTSET_GROUND_ILLUMINATION);
}

void VSettingsPage::setDetailedShadows(bool on)
{
    // The order matters in these setters: the box displays the bound bool, so the bool changes
    // first, then updateValue() shows it, then the edit is applied. With on = true, the flag
    // becomes true, the box is ticked, storeFlags() puts it in the edited copy, and only the sharp
    // shadows bit is sent.
    flags.sharpShadows = on;
    selfShadows->updateValue();
    detailedShadowsUpdated();
}

void VSettingsPage::setGlobalIllumination(bool on)
{
    // Same steps as for shadows, but the slot called last also emits globalIlluminationChanged.
    flags.globalIllumination = on;
    globalIllumination->updateValue();
    detailedIndirectIlluminationUpdated();
}

void VSettingsPage::setGroundIllumination(bool on)
{
    flags.groundIllumination = on;
    groundIllumination->updateValue();
    groundIndirectIlluminationUpdated();
}

void VSettingsPage::sharpShadowsUpdated(bool on)
{
    flags.sharpShadows = on;
    selfShadows->updateValue();
    applySettings(RTSET_SHARP_SHADOWS);
}

// Differs from the overload without an argument in that it does not emit
// globalIlluminationChanged, so a value reported by the render context is not announced back
// through it.
void VSettingsPage::detailedIndirectIlluminationUpdated(bool on)
{
    flags.globalIllumination = on;
    globalIllumination->updateValue();
    applySettings(RTSET_GLOBAL_ILLUMINATION);
}

// ---------------------------------------------------------------- without undo

void VSettingsPage::keepAspectUpdated()
{
    // This path does not pass through applySettings(), so the flag has to be copied here before
    // set_settings() reads the edited copy.
    storeFlags();
    if (tvkRT_api* api = context->realtimeApi())
        api->set_settings(edited.get(), tvkRT_settings_mask(RTSET_KEEP_ASPECT), RTX_NONE);
    // The choice goes to three places: the engine above, the context, whose value
    // resolutionUpdated() consults, and the configuration, as the default.
    context->setKeepAspect(flags.keepAspect);
    if (VConfigurationContext* configuration = context->configuration())
        configuration->set(&VConfigurationContext::defaultKeepAspectRatio, flags.keepAspect);
    // The ratio is height over width: 1920 x 1080 gives 0.5625. It is taken only when the lock
    // goes on, and a width of 0 is skipped because it would be the divisor.
    VRenderContext* render = context->renderContext();
    if (flags.keepAspect && render && render->realtimeWidth() > 0)
        context->setAspectRatio(double(render->realtimeHeight()) / double(render->realtimeWidth()));
}

void VSettingsPage::setKeepAspectRatio(bool on)
{
    flags.keepAspect = on;
    lockAspect->updateValue();
    keepAspectUpdated();
}

void VSettingsPage::lockResolutionUpdated()
{
    storeFlags();
    // The lock is an extra setting, so the mask alone does not identify it; the RTX code does.
    if (tvkRT_api* api = context->realtimeApi())
        api->set_settings(edited.get(), tvkRT_settings_mask(RTSET_EXTRA), RTX_LOCK_RESOLUTION);
    context->setResolutionLocked(flags.lockResolution);
    if (VConfigurationContext* configuration = context->configuration())
        configuration->set(&VConfigurationContext::defaultLockResolution, flags.lockResolution);
    // Emitted last, so that receivers find the engine, the context and the configuration already
    // on the new state.
    emit resolutionLocked(flags.lockResolution);
}

void VSettingsPage::setLockResolution(bool on)
{
    flags.lockResolution = on;
    lockResolution->updateValue();
    lockResolutionUpdated();
}

// The bounce count is a plain int beside the settings copies, so it travels in the extra field of
// a zeroed scratch block. No undo step is made.
void VSettingsPage::indirectBounceUpdated()
{
    tvkRT_settings bounces{};
    bounces.extra.i = indirectBounceCount;
    if (tvkRT_api* api = context->realtimeApi())
        api->set_settings(&bounces, tvkRT_settings_mask(RTSET_EXTRA), RTX_INDIRECT_BOUNCES);
}

// An extra setting like the resolution lock: it is written directly, without an undo element, and
// then announced through the render context.
void VSettingsPage::focusedCausticsUpdated()
{
    storeFlags();
    if (tvkRT_api* api = context->realtimeApi())
        api->set_settings(edited.get(), tvkRT_settings_mask(RTSET_EXTRA), RTX_FOCUSED_CAUSTICS);
    if (VRenderContext* render = context->renderContext())
        render->emitCausticsChanged(flags.focusedCaustics);
}

void VSettingsPage::setFocusedCaustics(bool on)
{
    flags.focusedCaustics = on;
    focusedCaustics->updateValue();
    focusedCausticsUpdated();
}

// Neither settings copy holds motion blur for this page; the value goes straight to the engine and
// to the box. setChecked() does not emit clicked(), so showing the value does not count as another
// click.
void VSettingsPage::setMotionBlur(bool on)
{
    writeExtra(RTX_MOTION_BLUR, on);
    motionBlur->setChecked(on);
}

void VSettingsPage::onMotionBlurClicked()
{
    setMotionBlur(motionBlur->isChecked());
}

void VSettingsPage::setRenderNurbs(bool on)
{
    // The render context answers with what it applied (off without NURBS data), and the box
    // follows that answer rather than the request.
    if (VRenderContext* render = context->renderContext())
        render->setNURBSRendering(on);
    else
        renderNurbs->setChecked(on);
}

// The click has already changed the box when this runs. With a render context, the tick is then
// only a request, and updateNurbsCheck() may turn it back.
void VSettingsPage::checkNurbsRender()
{
    setRenderNurbs(renderNurbs->isChecked());
}

// Only shows the state. Calling setRenderNurbs() from here would send the answer back as a new
// request.
void VSettingsPage::updateNurbsCheck(bool on)
{
    renderNurbs->setChecked(on);
}

// Only asks for the mode. The buttons' bold type and the enabled state of the controls change in
// performanceModeUpdated(). If neither button is checked, nothing is sent.
void VSettingsPage::qualityUpdated()
{
    VRenderContext* render = context->renderContext();
    if (!render)
        return;
    if (performance->isChecked())
        render->setPerformanceMode(true);
    else if (quality->isChecked())
        render->setPerformanceMode(false);
}

// ---------------------------------------------------------------- from the render context

void VSettingsPage::performanceModeUpdated(bool on)
{
    // Both buttons are set because a checked radio button in an exclusive group cannot be cleared
    // with setChecked(false); checking the other one is what moves the mark.
    performance->setChecked(on);
    quality->setChecked(!on);
    setBold(performance, on);
    setBold(quality, !on);

    // The render context swapped its quality settings: show what the engine now uses.
    if (tvkRT_api* api = context->realtimeApi()) {
        // Only the edited copy is read here. The saved copy can wait, since applySettings() reads
        // the fields it needs before each masked edit.
        api->get_settings(edited.get(),
                          tvkRT_settings_mask(RTSET_RAY_BOUNCES | RTSET_SHADOW_QUALITY | RTSET_SHARP_SHADOWS |
                                              RTSET_GLOBAL_ILLUMINATION | RTSET_GROUND_ILLUMINATION),
                          RTX_NONE);
        // Focused caustics is an extra setting, so it needs a call of its own with its code.
        api->get_settings(edited.get(), tvkRT_settings_mask(RTSET_EXTRA), RTX_FOCUSED_CAUSTICS);
        // Must follow both reads and come before the updateValue() calls, because the boxes show
        // the bools and not the bytes in the copy.
        loadFlags();
    }
    groundIllumination->updateValue();
    globalIllumination->updateValue();
    selfShadows->updateValue();
    rayBounces->updateValue();
    focusedCaustics->updateValue();
    // These quality controls are locked while performance mode is on and open again in quality
    // mode. The casts give the list one element type, which a braced list in a range-based for
    // needs.
    for (QWidget* control :
         {static_cast<QWidget*>(groundIllumination), static_cast<QWidget*>(globalIllumination),
          static_cast<QWidget*>(selfShadows), static_cast<QWidget*>(rayBounces),
          static_cast<QWidget*>(focusedCaustics), static_cast<QWidget*>(shadowQuality)})
        control->setEnabled(!on);
}

void VSettingsPage::intensityUpdated(float gammaValue, float brightnessValue)
{
    // The render context applied and recorded the change already.
    edited->gamma = gammaValue;
    edited->brightness = brightnessValue;
    brightness->updateValue();
    gamma->updateValue();
    *saved = *edited;
    VCOLOR::setGamma(gammaValue);
}

void VSettingsPage::resolutionChanged()
{
    VRenderContext* render = context->renderContext();
    if (!render)
        return;
    // The edited size and the two texts change together. resolutionUpdated() compares them, so
    // once they agree it takes a finished edit without a new number as no change and returns.
    edited->width = render->realtimeWidth();
    edited->height = render->realtimeHeight();
    widthField->setText(QString::number(edited->width));
    heightField->setText(QString::number(edited->height));
}

// Sends no settings to the engine; it only brings the page level with a step already undone. A
// null element or one of another type leaves the controls alone.
void VSettingsPage::undo(VUndo_elem* element)
{
    if (element && element->type == UndoResolution) {
        // The undo manager gave the engine and the context the aspect lock back; the tick
        // follows.
        flags.keepAspect = element->keepAspect;
        lockAspect->updateValue();
        storeFlags();
        *saved = *edited;
        return;
    }
    // The mask tells which fields of the element take part in the step. The others must not be
    // copied, or undoing a gamma change could also move the ray bounces.
    if (element && element->type == UndoSettings) {
        const uint32_t mask = element->mask;
        const tvkRT_settings& old = element->settings;
        if (mask & RTSET_IMAGE_ADJUST) {
            edited->brightness = old.brightness;
            edited->gamma = old.gamma;
            brightness->updateValue();
            gamma->updateValue();
            VCOLOR::setGamma(edited->gamma);
        }
        if (mask & RTSET_SHADOW_QUALITY) {
            edited->shadow_quality = old.shadow_quality;
            shadowQuality->updateValue();
        }
        if (mask & RTSET_RAY_BOUNCES) {
            edited->ray_bounces = old.ray_bounces;
            rayBounces->updateValue();
        }
        // Pairs each mask bit with its bool, the old byte and the box that shows it. Bits are
        // tested one by one, so a mask with sharp shadows and ground illumination restores both
        // and leaves the other two rows alone.
        const struct {
            uint32_t bit;
            bool* flag;
            uint8_t value;
            VCheckBox* box;
        } restored[] = {
            {RTSET_SHARP_SHADOWS, &flags.sharpShadows, old.sharp_shadows, selfShadows},
            {RTSET_GLOBAL_ILLUMINATION, &flags.globalIllumination, old.global_illumination,
             globalIllumination},
            {RTSET_GROUND_ILLUMINATION, &flags.groundIllumination, old.ground_illumination,
             groundIllumination},
            {RTSET_KEEP_ASPECT, &flags.keepAspect, old.keep_aspect, lockAspect},
        };
        for (const auto& field : restored) {
            if (!(mask & field.bit))
                continue;
            *field.flag = field.value != 0;
            field.box->updateValue();
        }
        // The loop changed only the bools; this carries them into the edited copy before it
        // becomes the saved one.
        storeFlags();
    }
    *saved = *edited;
}

// ---------------------------------------------------------------- resolution

void VSettingsPage::requestResolution(int width, int height)
{
    // Held while the window resizes itself around the new size.
    const bool locked = context->resolutionLocked();
    // The earlier state is put back afterwards, so a lock the user had set survives. This relies
    // on the receivers running inside the emit, as with direct connections. Both callers check
    // that width and height are above 0, which the division below needs.
    context->setResolutionLocked(true);
    emit changeResolution(width, height);
    context->setResolutionLocked(locked);
    // Taken after the change, whose undo step keeps the aspect the view had before it.
    context->setAspectRatio(double(height) / double(width));
}

// A minimum size left on the central widget would stop the window from shrinking below it. With
// the resolution locked, the minimum stays.
void VSettingsPage::releaseViewMinimumSize()
{
    if (context->resolutionLocked())
        return;
    auto* window = qobject_cast<QMainWindow*>(context->mainWindow());
    if (QWidget* view = window ? window->centralWidget() : nullptr)
        view->setMinimumSize(0, 0);
}

void VSettingsPage::resolutionUpdated()
{
    // Both size fields share this slot, and sender() tells which one was edited. A plain call has
    // no sender and ends in the return below.
    const QObject* source = sender();
    const double aspect = context->aspectRatio();
    int width = edited->width;
    int height = edited->height;
    // The edited field leads and the other follows when the aspect is kept: with a ratio of
    // 0.5625, typing width 1280 gives height 720, and typing height 1080 gives width 1920. Without
    // the lock, the other field's own text is used.
    if (source == widthField && widthField->text().toInt() != edited->width) {
        width = widthField->text().toInt();
        height = context->keepAspect() ? qRound(width * aspect) : heightField->text().toInt();
    } else if (source == heightField && heightField->text().toInt() != edited->height) {
        height = heightField->text().toInt();
        width = context->keepAspect() && aspect > 0.0 ? qRound(height / aspect) : widthField->text().toInt();
    } else {
        return;
    }
    // Text that is not a number converts to 0 and stops here, with the edited size unchanged.
    if (width <= 0 || height <= 0)
        return;
    // The edit fields follow the render context's report of the applied size.
    edited->width = width;
    // Stored before the request, because resolutionChanged() may run during it and write the size
    // really applied; storing afterwards would overwrite that.
    edited->height = height;
    requestResolution(width, height);
    releaseViewMinimumSize();
}

void VSettingsPage::resolutionPresetAction(QAction* action)
{
    // Presets are matched by the action's text, so an action from either menu works. Text that
    // names no preset is ignored.
    const VResolutionPreset* row = action ? VResolutionPreset::find(action->text()) : nullptr;
    if (!row)
        return;
    // The current width is passed in, so a preset can derive its size from it.
    const QSize size = row->sizeFor(edited->width);
    if (size.width() <= 0 || size.height() <= 0)
        return;
    widthField->setText(QString::number(size.width()));
    heightField->setText(QString::number(size.height()));
    // Sent while the context still has its old aspect lock; the lock is switched on only
    // afterwards.
    requestResolution(size.width(), size.height());

    // A preset turns the aspect lock on, so a width typed later keeps the preset's shape. The
    // ratio needs no work here, since requestResolution() has just set it.
    flags.keepAspect = true;
    lockAspect->updateValue();
    storeFlags();
    if (tvkRT_api* api = context->realtimeApi())
        api->set_settings(edited.get(), tvkRT_settings_mask(RTSET_KEEP_ASPECT), RTX_NONE);
    context->setKeepAspect(true);
    if (VConfigurationContext* configuration = context->configuration())
        configuration->set(&VConfigurationContext::defaultKeepAspectRatio, true);
    releaseViewMinimumSize();
}
