// The realtime camera effects of the camera page (bloom and vignetting): realtime settings,
// not camera data, edited with the settings-edit pattern (an edited and a saved copy, an undo
// element holding the saved copy, the edited copy applied with its mask).
#include "VCameraPage.h"

#include "VConfigurationContext.h"
#include "VCheckBox.h"
#include "VContext.h"
#include "VDoubleSliderEdit.h"
#include "VRenderContext.h"
#include "VUndo.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"

#include <QCheckBox>

namespace
{

} // namespace

void VCameraPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshEffects();
}

void VCameraPage::reload()
{
    if (isVisible())
        refreshEffects();
}

void VCameraPage::refreshEffects()
{
    groundGrid->updateValue();
    auto* configuration = context->configuration();
    // Effects need float frames on the graphics card; the display is asked only when the
    // graphics effects are on.
    effects->setEnabled(configuration && configuration->enableGpu && context->gpuDisplayActive());
    if (tvkRT_api* api = context->realtimeApi())
        api->get_settings(edited.get(), tvkRT_settings_mask(RTSET_CAMERA_EFFECTS), RTX_NONE);
    for (VDoubleSliderEdit* edit : {bloomIntensity, bloomRadius, vignetting})
        edit->updateValue();
    showEffectsFlag();
    *saved = *edited;
}

void VCameraPage::showEffectsFlag()
{
    effects->setChecked(edited->camera_effects != 0);
    effectsControls->setEnabled(edited->camera_effects != 0);
}

void VCameraPage::effectsUpdated()
{
    edited->camera_effects = effects->isChecked() ? 1 : 0;
    applyEffects(RTSET_CAMERA_EFFECTS);
    effectsControls->setEnabled(edited->camera_effects != 0);
}

void VCameraPage::applyEffects(uint32_t mask)
{
    // A burst of changes is one undo step holding the values from before its first change.
    if (VRenderContext* render = context->renderContext())
        render->applySettingsEdit(UndoEffects, mask, *edited, *saved);
}

void VCameraPage::undo(VUndo_elem* element)
{
    if (element && element->type == UndoEffects && (element->mask & RTSET_CAMERA_EFFECTS)) {
        edited->bloom_intensity = element->settings.bloom_intensity;
        edited->bloom_radius = element->settings.bloom_radius;
        edited->vignetting = element->settings.vignetting;
        edited->camera_effects = element->settings.camera_effects;
        showEffectsFlag();
        for (VDoubleSliderEdit* edit : {bloomIntensity, bloomRadius, vignetting})
            edit->updateValue();
    }
    *saved = *edited;
}
