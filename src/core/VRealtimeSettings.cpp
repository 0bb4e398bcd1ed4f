/*
 * Reads and changes the realtime renderer's settings, and announces changes through the render
 * context's signals. A typical change reads the old value under a mask, records it for undo, sends
 * the new value under the same mask and then emits. The environment and backplate pictures have
 * their own API calls and record the former path only once the new picture has loaded. Performance
 * mode works differently: it exchanges a group of live settings with a saved set and records no
 * undo step.
 */
#include "VRealtimeSettings.h"

#include "VContext.h"
#include "VContextServices.h"
#include "VRenderContext.h"
#include "VUndo.h"
#include "math/tvk_matrix.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"
#include "tvkScene_manager.h"

#include <QDir>

#include <cmath>
#include <utility>

namespace
{

constexpr double kDegreesPerRadian = 57.29577951308232;

tvkRT_settings read(tvkRT_api* api, uint32_t mask)
{
    // Zeroed first, so without an API the getters built on this return 0 or false.
    tvkRT_settings settings{};
    if (api)
        api->get_settings(&settings, mask, RTX_NONE);
    return settings;
}

// Stores the old values together with their mask, which tells which fields of the record count.
// Without an undo stack it does nothing.
void pushSettings(VContext* context, int undoType, const tvkRT_settings& old, uint32_t mask)
{
    VUndo* undo = context->undo();
    if (!undo)
        return;
    VUndo_elem* element = undo->push(undoType, int(mask), nullptr);
    element->settings = old;
    element->mask = mask;
}

} // namespace

VRealtimeSettings::VRealtimeSettings(VContext* context, VRenderContext* render)
    : context(context), render(render)
{
}

tvkRT_api* VRealtimeSettings::api() const
{
    // Fetched at each use instead of being stored, and possibly null, so callers test it.
    return render->currentApi();
}

// Changes only the fields that apply touches; other fields under the same mask go back as they
// were read. The undo record is made before apply runs, while the settings still hold the old
// values.
template <typename Apply> void VRealtimeSettings::changeSetting(uint32_t mask, bool recordUndo, Apply apply)
{
    tvkRT_api* api = this->api();
    tvkRT_settings settings = read(api, mask);
    if (recordUndo)
        pushSettings(context, UndoSettings, settings, mask);
    apply(settings);
    if (api)
        api->set_settings(&settings, mask, RTX_NONE);
}

void VRealtimeSettings::applySettingsEdit(int undoType, uint32_t mask, const tvkRT_settings& edited,
                                          tvkRT_settings& saved)
{
    // Undo gets the caller's saved values, not what the renderer holds now. Since saved then
    // becomes the edited state, the next edit's undo step starts from there.
    pushSettings(context, undoType, saved, mask);
    if (api())
        api()->set_settings(&edited, mask, RTX_NONE);
    saved = edited;
}

QString VRealtimeSettings::environmentImage()
{
    const char* path = api() ? api()->environment() : nullptr;
    return QString::fromUtf8(path ? path : "");
}

float VRealtimeSettings::environmentBrightness()
{
    return read(api(), RTSET_ENVIRONMENT_BRIGHTNESS).environment_brightness;
}

float VRealtimeSettings::environmentRotation()
{
    tvkMatrix matrix;
    if (!api() || !api()->get_environment_transform(matrix.data()))
        return 0.0f;
    // The angle is found by turning the x axis and measuring where it lands in the xz plane. If it
    // lands on +z, atan2 gives 90, the sign change makes it -90, and adding 360 gives 270; if it
    // lands on -z, the result is 90.
    const tvkVector d = matrix.transform_dir(tvkVector(1.0, 0.0, 0.0));
    double degrees = -std::atan2(d.z, d.x) * kDegreesPerRadian;
    if (degrees < 0.0)
        degrees += 360.0;
    return float(degrees);
}

void VRealtimeSettings::imageGammaBrightness(float& gamma, float& brightness)
{
    const tvkRT_settings settings = read(api(), RTSET_IMAGE_ADJUST);
    gamma = settings.gamma;
    brightness = settings.brightness;
}

bool VRealtimeSettings::sharpShadows()
{
    return read(api(), RTSET_SHARP_SHADOWS).sharp_shadows != 0;
}

bool VRealtimeSettings::flattenGround()
{
    return read(api(), RTSET_FLATTEN_GROUND).flatten_ground != 0;
}

void VRealtimeSettings::setBackplateVisible(bool visible)
{
    const bool old = read(api(), RTSET_BACKPLATE_VISIBLE).backplate_visible != 0;
    // An undo step is recorded only for a real change, so setting the same value again adds no
    // empty step. The signal below is sent either way.
    changeSetting(RTSET_BACKPLATE_VISIBLE, old != visible,
                  [&](tvkRT_settings& s) { s.backplate_visible = visible; });
    emit render->backplateVisibilityChanged(visible);
}

void VRealtimeSettings::setEnvironmentVisible(bool visible)
{
    const bool old = read(api(), RTSET_ENVIRONMENT_VISIBLE).environment_visible != 0;
    changeSetting(RTSET_ENVIRONMENT_VISIBLE, old != visible,
                  [&](tvkRT_settings& s) { s.environment_visible = visible; });
    emit render->environmentImageVisibilityChanged(visible);
    emit render->environmentSettingsUpdated();
}

void VRealtimeSettings::setEnvironmentBrightness(float val)
{
    changeSetting(RTSET_ENVIRONMENT_BRIGHTNESS, true,
                  [&](tvkRT_settings& s) { s.environment_brightness = val; });
    emit render->environmentImageBrightnessChanged(val);
    emit render->environmentSettingsUpdated();
}

void VRealtimeSettings::setImageGammaBrightness(float gamma, float brightness)
{
    // Both values lie under one mask, so they change together and are undone in one step.
    changeSetting(RTSET_IMAGE_ADJUST, true, [&](tvkRT_settings& s) {
        s.brightness = brightness;
        s.gamma = gamma;
    });
    VContextServices::current().setDisplayGamma(gamma);
    emit render->realtimeImageIntensityChanged(gamma, brightness);
}

void VRealtimeSettings::setSharpShadows(bool val)
{
    changeSetting(RTSET_SHARP_SHADOWS, true, [&](tvkRT_settings& s) { s.sharp_shadows = val; });
    emit render->sharpShadowsChanged(val);
}

void VRealtimeSettings::setFlattenGround(bool val)
{
    changeSetting(RTSET_FLATTEN_GROUND, true, [&](tvkRT_settings& s) { s.flatten_ground = val; });
    emit render->flattenGroundChanged(val);
}

void VRealtimeSettings::toggleDetailedIndirectIllumination()
{
    bool now = false;
    // The flip happens inside apply, on the value just read, and now carries the result out to the
    // signal.
    changeSetting(RTSET_GLOBAL_ILLUMINATION, true, [&](tvkRT_settings& s) {
        s.global_illumination = !s.global_illumination;
        now = s.global_illumination != 0;
    });
    emit render->detailedIndirectIlluminationChanged(now);
}

void VRealtimeSettings::setNURBSRendering(bool on)
{
    const tvkScene_manager* scene = context->sceneManager();
    // Switching on takes effect only when the scene holds NURBS data. The signal carries this
    // resulting value, not the one asked for, so listeners show what is really set.
    const bool value = on && scene && scene->nurbs_data;
    tvkRT_settings settings{};
    settings.extra.b = value;
    // The extra field is shared by several settings; the last argument says which one it stands
    // for in this call.
    if (api())
        api()->set_settings(&settings, RTSET_EXTRA, RTX_NURBS);
    emit render->NURBSRendering(value);
}

bool VRealtimeSettings::setEnvironmentImage(const QString& path, bool forceReload)
{
    if (!api())
        return false;
    const QString native = QDir::toNativeSeparators(path);
    const char* current = api()->environment();
    // Copied before the load, because the pointer comes from the API and may no longer be valid
    // once the environment is replaced.
    const QByteArray previous(current ? current : "");
    if (!api()->set_environment(native.toUtf8().constData(), forceReload))
        return false;
    // Reached only after a successful load, so a refused picture leaves no undo step.
    if (VUndo* undo = context->undo())
        undo->push(UndoEnvironment, 0, nullptr)->path = previous;
    emit render->environmentImageChanged(native);
    emit render->environmentSettingsUpdated();
    return true;
}

bool VRealtimeSettings::setBackplate(const QString& path)
{
    if (!api())
        return false;
    // Loading a backplate shows it and leaves the environment flag and the background colour
    // alone. Its undo gives back the picture held before (none: the picture goes) and the
    // background flags read here (a hidden plate stays hidden). The mask is the one the
    // background radios record, so a radio change that goes with this load joins the same step.
    constexpr uint32_t backgroundMask = RTSET_BACKPLATE_VISIBLE | RTSET_ENVIRONMENT_VISIBLE;
    const tvkRT_settings background = read(api(), backgroundMask);
    const char* current = api()->backplate();
    const QByteArray previous(current ? current : "");
    // A failed load returns before the undo group is opened, so no group is left unclosed.
    if (!api()->set_backplate(path.toUtf8().constData()))
        return false;
    // One step: the flags, the view's new aspect (taken on backplateChanged) and the picture,
    // undone in the reverse order (the picture first, the flags last).
    VUndo* undo = context->undo();
    if (undo)
        undo->beginGroup();
    pushSettings(context, UndoSettings, background, backgroundMask);
    emit render->backplateChanged(path);
    if (undo) {
        undo->push(UndoBackplate, 0, nullptr)->path = previous;
        undo->endGroup();
    }
    return true;
}

void VRealtimeSettings::rotateEnvironment(float degrees, bool fast, bool notify)
{
    // Recorded before the transform is replaced, while environmentRotation still reads the old
    // angle.
    if (VUndo* undo = context->undo())
        undo->push(UndoEnvironmentTransform, 0, nullptr)->angle = environmentRotation();
    tvkMatrix matrix;
    // The matrix is built from the given angle alone, so the angle replaces the present rotation
    // and is not added to it: 45 after 30 means 45, not 75.
    matrix.rotate_deg(0.0, degrees, 0.0);
    if (api())
        api()->set_environment_transform(matrix.data(), fast);
    if (notify) {
        // The angle is read back from the renderer, so listeners get it in the 0 to 360 range even
        // when a negative one was passed in.
        emit render->environmentRotationUpdated(environmentRotation());
        emit render->environmentSettingsUpdated();
    }
    render->restartFramePoll(8, false);
}

void VRealtimeSettings::resetEnvironmentRotation()
{
    if (VUndo* undo = context->undo())
        undo->push(UndoEnvironmentTransform, 0, nullptr)->angle = environmentRotation();
    tvkMatrix matrix;
    matrix.rotate_deg(0.0, -environmentRotation(), 0.0);
    if (api())
        api()->set_environment_transform(matrix.data(), false);
    emit render->environmentRotationUpdated(0.0f);
    emit render->environmentSettingsUpdated();
}

void VRealtimeSettings::setPerformanceMode(bool on)
{
    // Switching on and off are the same exchange, so repeating a state must do nothing; a second
    // exchange would bring the other set back.
    if (on == performance)
        return;
    performance = on;
    tvkRT_api* api = this->api();
    if (!api)
        return;
    const uint32_t mask = RTSET_RAY_BOUNCES | RTSET_GROUND_SHADOWS | RTSET_GROUND_REFLECTIONS |
                          RTSET_SHARP_SHADOWS | RTSET_GLOBAL_ILLUMINATION | RTSET_GROUND_ILLUMINATION |
                          RTSET_EXTRA;
    tvkRT_settings settings{};
    api->get_settings(&settings, mask, RTX_FOCUSED_CAUSTICS);
    // The live flags are uint8_t and the saved ones bool, so std::swap cannot take the pair; any
    // nonzero live value is saved as true.
    auto swapBit = [](uint8_t& live, bool& copy) {
        const bool old = live != 0;
        live = copy;
        copy = old;
    };
    swapBit(settings.global_illumination, saved.indirectIllumination);
    swapBit(settings.sharp_shadows, saved.sharpShadows);
    // With 8 bounces live and 2 saved, switching on sends 2 and keeps 8; switching off sends 8
    // again and keeps 2. Changes made while the mode is on are therefore kept for the next time it
    // is switched on.
    std::swap(settings.ray_bounces, saved.rayBounces);
    swapBit(settings.ground_illumination, saved.groundIllumination);
    swapBit(settings.ground_shadows, saved.groundShadows);
    swapBit(settings.ground_reflections, saved.groundReflections);
    // Here the shared extra field holds focused caustics, because the settings were read with that
    // selector; they must be written back with the same one.
    swapBit(settings.extra.b, saved.focusedCaustics);
    api->set_settings(&settings, mask, RTX_FOCUSED_CAUSTICS);
    // Waits for the queued commands before the signals go out, so listeners that react do so after
    // the exchange has been processed.
    api->wait_for_commands();
    emit render->performanceModeChanged(on);
    emit render->rayBounceUpdated(settings.ray_bounces, true);
}

void VRealtimeSettings::resetPerformanceMode()
{
    // Only the bookkeeping is reset: the flag and the saved set return to their starting values,
    // while nothing is sent to the renderer and no signal is emitted.
    performance = false;
    saved = Quality{};
}
