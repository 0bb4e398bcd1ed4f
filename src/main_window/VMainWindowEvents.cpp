// Deferred file actions of the main window (posted events run from its event loop), and
// choosing an environment or backplate image, with the realtime size following a backplate.
#include "VMainWindow.h"

#include "VCentralWidget.h"
#include "VCloudDragCursor.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VFileEvents.h"
#include "VLibraryContext.h"
#include "VPromptService.h"
#include "VRenderContext.h"
#include "VUndo.h"
#include "tvkRT_api.h"
#include "runtime/tvk_messages.h"
#include "shading/tvk_scene_images.h"
#include "image/tvk_image.h"

#include <QEvent>
#include <QFileInfo>
#include <QFileOpenEvent>

#include <cmath>

namespace
{
// Posted events are turned into calls that open, import or apply a file, and two prompts let the
// user pick an environment or backplate whose path goes to the render context. Adapting the view
// to a backplate is a separate path that starts in updateBackplate: it reads the image's size,
// records the current resolution for undo, then either letterboxes the plate in the present window
// or resizes the view to it. Which of the two runs depends on whether the view is locked, full
// screen or in presentation mode.
constexpr int kReapplyResolutionEvent = 1001;
} // namespace

bool VMainWindow::event(QEvent* event)
{
    // The switch is on int because the labels mix Qt's own event types with plain numbers.
    switch (int(event->type())) {
    case QEvent::FileOpen:
        openBIP(static_cast<QFileOpenEvent*>(event)->file());
        break;
    case kReapplyResolutionEvent: {
        int width = 0;
        int height = 0;
        // Sets the size the render API already has once more. Without an API nothing is set, but
        // the event still counts as handled.
        if (tvkRT_api* api = context->realtimeApi()) {
            api->get_resolution(&width, &height);
            setResolution(width, height, false);
        }
        break;
    }
    case VOpenBIPFileEvent::kType:
        openBIP(static_cast<VFileEvent*>(event)->path);
        break;
    case VImportFileEvent::kType:
        importFile(static_cast<VFileEvent*>(event)->path, true);
        break;
    case VBundleFileEvent::kType:
        openBundle(static_cast<VFileEvent*>(event)->path);
        break;
    case VEnvironmentFileEvent::kType:
        context->renderContext()->setEnvironmentImage(static_cast<VFileEvent*>(event)->path, false);
        break;
    case 3000:
    case 3001:
    case 3002:
    case 3003:
    case 3004:
        // The cursor object decides whether the event was handled, so this returns without the
        // accept() below; with no cursor object the answer is false.
        return cloudCursor && cloudCursor->handle(event);
    default:
        return QMainWindow::event(event);
    }
    // Reached by the cases that break: the event ends here and QMainWindow does not get it.
    event->accept();
    return true;
}

void VMainWindow::loadEnvironment()
{
    VConfigurationContext* configuration = config();
    const QString filter = context->library() ? context->library()->environmentFilter : QString();
    const QString path = VPromptService::openFileName(
        this, tr("Open Environment"), configuration ? configuration->lastEnvironmentFolder : QString(),
        filter);
    if (path.isEmpty())
        return;
    // The folder is stored before the image is applied, so the next prompt starts there whatever
    // becomes of the load. A cancelled prompt has already returned and leaves the old folder.
    if (configuration)
        configuration->set(&VConfigurationContext::lastEnvironmentFolder, QFileInfo(path).absolutePath());
    context->renderContext()->setEnvironmentImage(path, false);
}

void VMainWindow::loadBackplate()
{
    VConfigurationContext* configuration = config();
    const QString filter = context->library() ? context->library()->textureFilter : QString();
    const QString path = VPromptService::openFileName(
        this, tr("Open Backplate"), configuration ? configuration->lastBackplateFolder : QString(), filter);
    if (path.isEmpty())
        return;
    if (configuration)
        configuration->set(&VConfigurationContext::lastBackplateFolder, QFileInfo(path).absolutePath());
    context->renderContext()->setBackplate(path);
}

void VMainWindow::updateBackplate(const QString& path)
{
    VConfigurationContext* configuration = config();
    // Only a configuration that switches the adjustment off stops it; with no configuration at all
    // the view is adjusted.
    if (configuration && !configuration->adjustAspectRatioToBackplate)
        return;
    tvkRT_api* api = context->realtimeApi();
    if (!api || !api->scene())
        return;
    // The image is loaded only to learn its size and is freed again a few lines below.
    tvkImage* image = tvk_image_load(api->scene(), path.toUtf8().constData(), true);
    if (!image) {
        tvk_warning("Cannot open file \"%s\"\n", path.toLatin1().constData());
        return;
    }
    // The sizes are copied before the image is freed, and as doubles, so that the divisions below
    // keep their fraction: 1080 / 1920 gives 0.5625, where integers would give 0.
    const double imageWidth = image->width;
    const double imageHeight = image->height;
    tvk_image_free(api->scene(), image, false);
    // Both helpers divide by the plate's width or height and rely on this check.
    if (imageWidth <= 0 || imageHeight <= 0)
        return;

    int width = 0;
    int height = 0;
    api->get_resolution(&width, &height);
    VUndo* undo = context->undo();
    // The load's undo step gives back the size, the aspect and its lock the view had.
    const bool viewFixed =
        context->resolutionLocked() || context->fullScreen() || context->presentationMode();
    // The old size is pushed before either helper changes the view. The group must be closed by
    // the endGroup below, so no return may be added in between.
    if (undo) {
        undo->beginGroup();
        undo->pushResolution(width, height, !viewFixed);
    }
    if (viewFixed)
        sizeWindowToPlate(width, QSizeF(imageWidth, imageHeight));
    else
        letterboxPlate(imageHeight / imageWidth);
    if (undo)
        undo->endGroup();
}

void VMainWindow::letterboxPlate(double plateAspect)
{
    // A view that follows the window takes the plate's aspect inside it: the window the user
    // arranged keeps its size.
    emit backplateAspectKept();
    context->setKeepAspect(true);
    // The aspect is height over width, so a 1920 x 1080 plate gives 0.5625.
    context->setAspectRatio(plateAspect);
    const QSize view = centralWidgetObject->size();
    centralWidgetObject->showSceneInPlace(view.width(), view.height());
}

void VMainWindow::sizeWindowToPlate(int width, QSizeF plate)
{
    // A view of a fixed size makes the window grow or shrink around it, within the screen.
    const int newHeight = int(std::ceil(width * plate.height() / plate.width()));
    const int newWidth = int(std::ceil(newHeight * plate.width() / plate.height()));
    // The fit to the screen keeps the plate's aspect.
    context->setAspectRatio(plate.height() / plate.width());
    // Full screen or presentation mode can lead here with the lock off, so the lock is held just
    // for setResolution and then put back to what it was.
    const bool locked = context->resolutionLocked();
    context->setResolutionLocked(true);
    setResolution(newWidth, newHeight, true);
    // A view that was not locked gets its minimum size cleared, since a minimum left on the
    // central widget would stop the window from being made smaller.
    if (!locked)
        centralWidgetObject->setMinimumSize(0, 0);
    context->setResolutionLocked(locked);
    emit backplateAspectKept();
}
