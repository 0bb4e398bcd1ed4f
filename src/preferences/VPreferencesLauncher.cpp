/*
 * Runs the preferences dialog and then brings the running program in line with the saved
 * configuration. Values that need a comparison are copied before the dialog opens; after
 * acceptance the camera and background are updated first, then a changed environment image, and
 * last either the restart or the library redraw.
 */
#include "VPreferencesLauncher.h"

#include "VCameraContext.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VContextServices.h"
#include "VPreferencesDialog.h"
#include "VRenderContext.h"
#include "tvkRT_api.h"

#include <QFileInfo>
#include <QWidget>

#include <memory>

namespace
{

void passMaterialEnvironment(VContext& context, const QString& path)
{
    // Without a render context or a preview there is nothing to update, and the path is dropped.
    VRenderContext* render = context.renderContext();
    tvkRT_api* preview = render ? render->materialPreviewApi() : nullptr;
    if (preview)
        preview->set_environment(path.toUtf8().constData(), false);
}

// The camera keeps a copy of the options it navigates by; it gets the new ones at once.
void handOverNavigationOptions(VContext& context, const VConfigurationContext& config)
{
    if (VCameraContext* camera = context.camera())
        camera->setNavigationOptions({config.undoCameraMovements, config.spaceNavigatorModelMode,
                                      config.spaceNavigatorSensitivity, config.spaceNavigatorMajorAxis});
}

} // namespace

bool VPreferencesLauncher::run(VContext* context, QWidget* mainWindow, const VPreferencesFollowUps& followUps)
{
    auto* config = context->configuration();
    // The pages write into this same configuration object, so the old values must be copied before
    // the dialog runs.
    const QString hdrBefore = config ? config->materialHdrImage : QString();
    const bool libraryGammaBefore = config ? config->colorLibraryGammaCorrection : false;

    auto dialog = std::make_unique<VPreferencesDialog>(context, mainWindow);
    if (dialog->exec() != QDialog::Accepted)
        return false;
    if (!config)
        return true;

    handOverNavigationOptions(*context, *config);
    if (followUps.shadeBackground)
        followUps.shadeBackground(config->backgroundBrightness);
    // Passed on only when the path differs from before and names an existing file; an unchanged
    // path causes no reload.
    if (config->materialHdrImage != hdrBefore && QFileInfo::exists(config->materialHdrImage))
        passMaterialEnvironment(*context, config->materialHdrImage);
    if (dialog->restartRequested()) {
        // An empty callback counts as consent. A refusal still returns true, since the preferences
        // were accepted and saved.
        if (followUps.confirmQuit && !followUps.confirmQuit())
            return true;
        // The new process is started first, because nothing can be started once this one has
        // ended.
        VContextServices::current().restartDetached({QStringLiteral("-first")});
        VContextServices::current().exitProcess(0);
        return true;
    }
    // Hiding and showing makes an open library window appear anew with the changed gamma setting;
    // a window that is not visible is left closed.
    if (config->colorLibraryGammaCorrection != libraryGammaBefore && followUps.libraryWindow) {
        QWidget* library = followUps.libraryWindow();
        if (library && library->isVisible()) {
            library->hide();
            library->show();
        }
    }
    return true;
}
