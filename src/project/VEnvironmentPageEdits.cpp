// The environment page's edits: the settings-edit pattern with its undo, the ground, the
// environment's lighting adjustments and rotation, the background mode, the backplate and the
// environment image.
#include "VEnvironmentPage.h"

#include "VCameraContext.h"
#include "VCheckBox.h"
#include "VColorWidget.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VDoubleEdit.h"
#include "VDoubleSliderEdit.h"
#include "VLibraryContext.h"
#include "VPerspectiveTool.h"
#include "VRenderContext.h"
#include "VUndo.h"
#include "QtThumbWheel.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <cmath>

namespace
{

// The page keeps no backplate path of its own and asks the engine each time. A missing engine and
// a null path both come back as an empty string, so callers need only test isEmpty().
QString engineBackplate(VContext* context)
{
    tvkRT_api* api = context->realtimeApi();
    const char* path = api ? api->backplate() : nullptr;
    return QString::fromUtf8(path ? path : "");
}

// Components are written in the range 0 to 1 and alpha is dropped: QColor(255, 128, 0) gives 1.0,
// about 0.502 and 0.0.
void writeColour(float rgb[3], const QColor& colour)
{
    rgb[0] = float(colour.redF());
    rgb[1] = float(colour.greenF());
    rgb[2] = float(colour.blueF());
}

// "*.hdr;*.exr" as a file dialog's name filter.
QString nameFilter(const QString& patterns)
{
    // Qt wants the patterns separated by spaces inside parentheses: "*.hdr;*.exr" becomes "(*.hdr
    // *.exr)". A doubled or trailing semicolon adds nothing, since empty parts are skipped.
    return QStringLiteral("(") + patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' ')) +
           QStringLiteral(")");
}

} // namespace

// ---------------------------------------------------------------- the edit pattern

void VEnvironmentPage::applySettings(uint32_t mask)
{
    // The check boxes write the bools in flags, not the edited copy, so the flags have to reach
    // the copy before it is handed over below.
    storeFlags();
    if (VRenderContext* render = context->renderContext()) {
        // The mask limits the undo element to the fields this edit touched. Without a render
        // context nothing is applied or announced.
        render->applySettingsEdit(UndoSettings, mask, *edited, *saved);
        render->emitEnvironmentSettingsUpdated();
    }
}

// ---------------------------------------------------------------- ground

void VEnvironmentPage::setGroundFlag(uint32_t mask, bool on)
{
    // The menu may come before the page was ever shown: the undo element needs the values
    // the engine has now, not the empty copy.
    if (!initialised)
        refreshFromEngine();
    struct Target {
        bool* flag;
        VCheckBox* box;
    };
    // Any mask other than shadows or reflections lands on flatten ground, so a further ground flag
    // needs its own branch here.
    const Target target = mask == RTSET_GROUND_SHADOWS ? Target{&flags.groundShadows, groundShadows}
                          : mask == RTSET_GROUND_REFLECTIONS
                              ? Target{&flags.groundReflections, groundReflections}
                              : Target{&flags.flattenGround, flattenGround};
    *target.flag = on;
    // The box shows the bool it is bound to, which is why the flag is written first.
    target.box->updateValue();
    applySettings(mask);
}

void VEnvironmentPage::updateGroundShadows(bool on)
{
    setGroundFlag(RTSET_GROUND_SHADOWS, on);
}

void VEnvironmentPage::updateGroundReflections(bool on)
{
    setGroundFlag(RTSET_GROUND_REFLECTIONS, on);
}

void VEnvironmentPage::updateGroundFlatten(bool on)
{
    setGroundFlag(RTSET_FLATTEN_GROUND, on);
}

// Serves the box itself: its bound flag already holds the new state, so unlike the bool overload
// this neither sets the flag nor refreshes the box.
void VEnvironmentPage::updateGroundShadows()
{
    applySettings(RTSET_GROUND_SHADOWS);
}

void VEnvironmentPage::updateGroundReflections()
{
    applySettings(RTSET_GROUND_REFLECTIONS);
}

void VEnvironmentPage::updateGroundFlatten()
{
    applySettings(RTSET_FLATTEN_GROUND);
}

void VEnvironmentPage::updateGroundSize()
{
    applySettings(RTSET_GROUND_SIZE);
}

void VEnvironmentPage::setShadowColor(const QColor& colour)
{
    // Callers other than the swatch itself are shown too.
    shadowColor->setColor(colour);
    // The edited copy must hold the colour before applySettings, which passes on the copy and not
    // the swatch.
    writeColour(edited->shadow_color, colour);
    applySettings(RTSET_SHADOW_COLOR);
}

// ---------------------------------------------------------------- lighting adjustments

void VEnvironmentPage::updateHeight()
{
    applySettings(RTSET_ENVIRONMENT_HEIGHT);
}

void VEnvironmentPage::updateSize()
{
    applySettings(RTSET_ENVIRONMENT_SIZE);
}

// The value travels in flags.adjustBackplate, which applySettings stores into the edited copy.
void VEnvironmentPage::adjustBackplateBrightness()
{
    applySettings(RTSET_ADJUST_BACKPLATE);
}

void VEnvironmentPage::updateGamma()
{
    // The slider is bound to contrast, which is no settings field, so gamma is derived before
    // applying. Contrast 1 gives gamma 1.0, contrast 2 gives 0.5 and contrast 0 about 3.33: more
    // contrast means less gamma.
    edited->environment_gamma = gammaFromContrast(contrast);
    applySettings(RTSET_ENVIRONMENT_GAMMA);
    // Plug-ins receive the address of the float, not its value. Key 256 goes with gamma and 257
    // with brightness, so key and field must stay paired.
    tellPlugins(256, &edited->environment_gamma);
    updateEnvironmentPreview();
}

void VEnvironmentPage::updateBrightness()
{
    // The render context applies, records and announces it; brightnessUpdated follows.
    if (VRenderContext* render = context->renderContext())
        render->setEnvironmentBrightness(edited->environment_brightness);
    updateEnvironmentPreview();
}

// Takes over a brightness that is already applied and recorded. Both copies get it, so that the
// next edit of another setting does not treat it as a pending change or put an old value into its
// undo element.
void VEnvironmentPage::brightnessUpdated(float value)
{
    edited->environment_brightness = value;
    saved->environment_brightness = value;
    brightness->updateValue();
    tellPlugins(257, &edited->environment_brightness);
    updateEnvironmentPreview();
}

// ---------------------------------------------------------------- rotation

void VEnvironmentPage::setWheelSilently(float degrees)
{
    // Blocking keeps a change made only for display from being taken as a turn by the user. The
    // earlier blocking state is put back instead of plain false, so a caller that had already
    // blocked the wheel keeps it blocked.
    const bool blocked = wheel->blockSignals(true);
    // The wheel counts half degrees and truncates towards zero: 45.3 degrees gives 90, which reads
    // back as 45.0.
    wheel->setValue(int(std::trunc(2.0f * degrees)));
    wheel->blockSignals(blocked);
}

void VEnvironmentPage::updateRotationDynamic(int wheelValue)
{
    // During a drag committedRotation stays put, so each step sends the whole turn since the last
    // commit. From a committed 30, wheel value 70 means 35 degrees and a delta of 5; value 80 then
    // means 40 and a delta of 10.
    rotation = float(wheelValue) * 0.5f;
    rotationNumber->updateValue();
    if (VRenderContext* render = context->renderContext())
        render->rotateEnvironment(rotation - committedRotation, true, false);
}

void VEnvironmentPage::updateRotation()
{
    // sender() is only set when a signal called this slot. A direct call gets null and takes the
    // branch of the number field.
    if (sender() == wheel) {
        rotation = float(wheel->value()) * 0.5f;
        rotationNumber->updateValue();
    } else {
        // A wheel that moves turns the shown rotation to its half-degree step.
        wheel->setValue(int(std::trunc(rotation * 2.0f)));
    }
    // Read after the wheel was set, so a rounding it caused is what gets committed: a typed 45.3
    // sets the wheel to 90, and if that moves it, 45.0 is committed.
    commitRotation(rotation);
}

void VEnvironmentPage::commitRotation(float degrees)
{
    // The delta has to be taken before committedRotation is overwritten, or it would always be
    // zero. The new value is kept even when there is no render context to turn.
    const float delta = degrees - committedRotation;
    committedRotation = degrees;
    VRenderContext* render = context->renderContext();
    if (!render)
        return;
    // The page announced the turn itself: its own echo would move the wheel again.
    disconnect(render, &VRenderContext::environmentRotationUpdated, this,
               &VEnvironmentPage::environmentPositionUpdated);
    render->rotateEnvironment(delta, false, true);
    // The disconnect removed every connection of this pair and this makes one again, so repeated
    // commits do not pile up calls. Other listeners hear the turn throughout.
    connect(render, &VRenderContext::environmentRotationUpdated, this,
            &VEnvironmentPage::environmentPositionUpdated);
}

void VEnvironmentPage::environmentPositionUpdated(float degrees)
{
    // Both values move together, so the next drag or commit measures its delta from the announced
    // angle.
    rotation = committedRotation = degrees;
    wheel->setValue(int(std::trunc(2.0f * degrees)));
    rotationNumber->updateValue();
}

// ---------------------------------------------------------------- background

void VEnvironmentPage::applyBackground(bool environmentVisible, bool backplateVisible)
{
    // Two flags encode three modes: true and false show the environment, false and true the
    // backplate, and false twice the flat colour. Applying them under one mask makes a mode switch
    // a single undo element.
    edited->environment_visible = environmentVisible;
    edited->backplate_visible = backplateVisible;
    applySettings(kBackgroundMask);
}

void VEnvironmentPage::updateLightingEnvironment()
{
    applyBackground(true, false);
    showBackplateControls(false);
}

void VEnvironmentPage::updateColor()
{
    applyBackground(false, false);
    showBackplateControls(false);
}

void VEnvironmentPage::updateBackplateImage()
{
    // A picture loaded here and the switch to it are one undo step.
    VUndo* undoManager = context->undo();
    if (undoManager)
        undoManager->beginGroup();
    // The file dialog opens only when the engine has no backplate yet. A cancel or a refused file
    // makes this false, and the flags then stay untouched.
    const bool shown = !engineBackplate(context).isEmpty() || loadBackplate();
    if (shown)
        applyBackground(false, true);
    // Closed before the early return below, so that a refused backplate does not leave the group
    // open for later edits.
    if (undoManager)
        undoManager->endGroup();
    if (!shown) {
        restoreBackgroundRadio();
        return;
    }
    showBackplateControls(true);
    // Asked again because loadBackplate may just have set a new path.
    const QString plate = engineBackplate(context);
    if (!plate.isEmpty())
        backplateUpdated(plate);
}

void VEnvironmentPage::restoreBackgroundRadio()
{
    // The edited copy still holds the former mode, since a refusal skips applyBackground. If both
    // flags are set, the environment wins.
    if (edited->environment_visible)
        lightingEnvironment->setChecked(true);
    else if (edited->backplate_visible)
        backplateImage->setChecked(true);
    else
        color->setChecked(true);
}

void VEnvironmentPage::setBackgroundColor(const QColor& colour)
{
    writeColour(edited->background_color, colour);
    applySettings(RTSET_BACKGROUND_COLOR);
}

void VEnvironmentPage::updateEnvironmentVisibility(bool on)
{
    // Writing both copies and applying nothing means that this notification creates no undo
    // element.
    edited->environment_visible = on;
    saved->environment_visible = on;
    if (on)
        lightingEnvironment->setChecked(true);
    else
        color->setChecked(true);
}

void VEnvironmentPage::backplateVisibilityUpdated(bool on)
{
    // The render context applied and recorded the change: the page shows it, and leaves the
    // environment background as the sender set it.
    if (tvkRT_api* api = context->realtimeApi())
        api->get_settings(edited.get(), tvkRT_settings_mask(kBackgroundMask), RTX_NONE);
    // The argument overrides the backplate flag just read, while the environment flag stays as the
    // engine reported it. Only these two fields then go into the saved copy.
    edited->backplate_visible = on;
    saved->environment_visible = edited->environment_visible;
    saved->backplate_visible = edited->backplate_visible;
    const QString plate = engineBackplate(context);
    if (on && !plate.isEmpty())
        backplateUpdated(plate);
    // Has to follow backplateUpdated, which checks the backplate radio by itself; here the flags
    // get the last word, and the controls then follow the radio.
    setRadiosFromFlags();
    showBackplateControls(backplateImage->isChecked());
}

// ---------------------------------------------------------------- backplate

bool VEnvironmentPage::loadBackplate()
{
    VConfigurationContext* configuration = context->configuration();
    VLibraryContext* library = context->library();
    const QString filter = library ? library->textureFilter : QString();
    const QString path = chooseFile(tr("Open Backplate"),
                                    configuration ? configuration->lastBackplateFolder : QString(), filter);
    if (path.isEmpty())
        return false;
    // Remembered before the engine has judged the file, so even a refused picture moves the folder
    // in which the next dialog starts.
    if (configuration)
        configuration->set(&VConfigurationContext::lastBackplateFolder, QFileInfo(path).absolutePath());
    // A file the engine refuses sets no backplate: "Backplate Image" then falls back.
    VRenderContext* render = context->renderContext();
    // A missing render context counts as a refusal.
    return render && render->setBackplate(path);
}

void VEnvironmentPage::clearBackplate()
{
    // The cleared image and the switch to the environment are one undo step: undoing the clear
    // shows the backplate it had, not an empty one.
    VUndo* undoManager = context->undo();
    if (undoManager)
        undoManager->beginGroup();
    if (tvkRT_api* api = context->realtimeApi()) {
        const char* current = api->backplate();
        // Copies the path while it is still current, because the pointer comes from the engine and
        // the backplate is cleared below.
        const QByteArray previous(current ? current : "");
        // The element is pushed by hand because set_backplate is called on the engine directly,
        // not through the render context. With no previous backplate there is nothing to give
        // back, so none is pushed.
        if (undoManager && !previous.isEmpty())
            undoManager->push(UndoBackplate, 0, nullptr)->path = previous;
        api->set_backplate(nullptr);
    }
    lightingEnvironment->setChecked(true);
    // Applies the two background flags inside the same group and hides the backplate controls.
    updateLightingEnvironment();
    if (undoManager)
        undoManager->endGroup();
}

void VEnvironmentPage::refreshBackplate()
{
    tvkRT_api* api = context->realtimeApi();
    if (!api)
        return;
    api->reload_backplate();
    // Blocks until the engine has worked through its commands, so the path read next belongs to
    // the finished reload.
    api->wait_for_commands();
    backplateUpdated(QDir::toNativeSeparators(engineBackplate(context)));
}

void VEnvironmentPage::delayUpdateBackplate(const QString&)
{
    // The path argument is ignored: after two seconds the other overload asks the engine, so
    // whichever backplate is set by then is shown. With this as the context object, a page
    // destroyed in the meantime is not called.
    QTimer::singleShot(2000, this, qOverload<>(&VEnvironmentPage::delayUpdateBackplate));
}

void VEnvironmentPage::delayUpdateBackplate()
{
    backplateUpdated(engineBackplate(context));
}

void VEnvironmentPage::backplateUpdated(const QString& path)
{
    // The realtime camera now differs from the camera as saved.
    if (VCameraContext* camera = context->camera())
        camera->markModified();
    backplateImage->setChecked(true);
    showBackplateControls(true);
    backplateName->setText(QFileInfo(path).fileName());
    backplateName->setToolTip(path);
}

void VEnvironmentPage::openPerspectiveMatcher()
{
    if (VPerspectiveTool* tool = context->perspectiveTool())
        tool->begin();
}

void VEnvironmentPage::cameraMatchBackplate()
{
    // May ask for a backplate; without one there is nothing to match.
    backplateImage->click();
    // After a cancel or a refusal restoreBackgroundRadio has moved the radio away again, which is
    // how the failure shows here.
    if (!backplateImage->isChecked())
        return;
    // A backplate just chosen reaches the engine through the render thread.
    if (tvkRT_api* api = context->realtimeApi())
        api->wait_for_commands();
    if (!engineBackplate(context).isEmpty())
        openPerspectiveMatcher();
}

void VEnvironmentPage::calcCamera(float focalLength, float azimuth, float inclination, float twist)
{
    VCameraContext* camera = context->camera();
    if (!camera)
        return;
    camera->setFocalLength(focalLength);
    camera->setAzimuth(azimuth);
    camera->setInclination(inclination);
    camera->setTwist(twist);
}

// ---------------------------------------------------------------- environment image

void VEnvironmentPage::loadEnvironment()
{
    VConfigurationContext* configuration = context->configuration();
    VLibraryContext* library = context->library();
    const QString filter = library ? library->environmentFilter : QString();
    const QString path = chooseFile(tr("Open Environment"),
                                    configuration ? configuration->lastEnvironmentFolder : QString(), filter);
    if (path.isEmpty())
        return;
    // A cancel returns above and leaves both the folder and the current image as they were.
    if (configuration)
        configuration->set(&VConfigurationContext::lastEnvironmentFolder, QFileInfo(path).absolutePath());
    if (VRenderContext* render = context->renderContext())
        render->setEnvironmentImage(path, false);
}

void VEnvironmentPage::delayLoadEnvironmentImage()
{
    // Does not wait itself; it shows whichever image the render context names at the time of the
    // call.
    if (VRenderContext* render = context->renderContext())
        environmentImageUpdated(render->environmentImage());
}

void VEnvironmentPage::environmentImageUpdated(const QString& path)
{
    // Images made from an editor's pixels keep the name of the file they came from.
    const bool internal = path.contains(QLatin1String("hdri_internal"));
    if (!internal) {
        environmentName->setText(QFileInfo(path).fileName());
        environmentName->setToolTip(QString());
        // A name longer than the field shows its beginning instead of its end.
        environmentName->setCursorPosition(0);
    }
    // Plug-ins hear only of real files, and not while fileUpdateInProgress is set. The preview
    // below is refreshed in every case.
    if (!internal && !fileUpdateInProgress)
        tellPluginsNewFile(path);
    updateEnvironmentPreview();
}

QString VEnvironmentPage::resolveEnvironmentPath(const QString& path) const
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    // Scene files name library images without their folder: look in the environment folders.
    if (VLibraryContext* library = context->library()) {
        for (const VLibraryContext::Folder& folder : library->environmentFolders()) {
            // Only the file name is kept, so "studio/a.hdr" is looked up as "a.hdr" directly in
            // each folder, without subfolders. The first folder that has it wins.
            const QString candidate = QDir(folder.path).filePath(QFileInfo(path).fileName());
            if (QFileInfo::exists(candidate))
                return candidate;
        }
    }
    // Nothing was found: the caller gets the path it passed in and cannot take the result as proof
    // that the file exists.
    return path;
}

void VEnvironmentPage::setChooserDefault()
{
    chooseFile = [this](const QString& title, const QString& folder, const QString& filter) {
        // The dialog runs its own event loop until it closes, so other code of the program can run
        // meanwhile and see this flag.
        context->setFileDialogOpen(true);
        // Qt returns an empty string on cancel, which is what loadBackplate and loadEnvironment
        // test for.
        const QString chosen = QFileDialog::getOpenFileName(this, title, folder, nameFilter(filter));
        context->setFileDialogOpen(false);
        return chosen;
    };
}
