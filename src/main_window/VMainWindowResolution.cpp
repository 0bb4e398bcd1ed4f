// The realtime resolution (the window sizes itself around the view), screenshots of the view
// and the scene icon.
#include "VMainWindow.h"

#include "VCentralWidget.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VMainToolBar.h"
#include "VPromptService.h"
#include "VRenderContext.h"
#include "VSelection.h"
#include "VUndo.h"
#include "tvkRT_api.h"
#include "scene/tvk_scene.h"
#include "tvkScene_manager.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>

#include <cmath>

// Shrinks the wanted view size until the window around it fits the desktop, and returns whether it
// had to. Width and height are changed in place, and heightOut receives the final height even when
// nothing was reduced or fitToScreen is false.
bool VMainWindow::adjust_resolution(uint& width, uint& height, uint& heightOut, bool fitToScreen)
{
    bool reduced = false;
    if (fitToScreen) {
        const QRect frame = frameGeometry();
        // The frame minus the client area leaves the window's borders and title bar. The visible
        // toolbar and menu bar are then added to the height.
        int overheadX = frame.width() - this->width();
        int overheadY = frame.height() - this->height();
        if (mainToolBarObject && mainToolBarObject->isVisible())
            overheadY += mainToolBarObject->height();
        if (menuBar()->isVisible())
            overheadY += menuBar()->height();
        // Once laid out, everything around the view counts: the docks beside it too.
        if (isVisible() && centralWidgetObject) {
            overheadX = std::max(overheadX, frame.width() - centralWidgetObject->width());
            overheadY = std::max(overheadY, frame.height() - centralWidgetObject->height());
        }
        const QSize desktop = context->desktopSize();
        const double aspect = context->aspectRatio();
        // The aspect is height divided by width. With a desktop 1920 wide, 320 of overhead, a
        // wanted width of 2000 and an aspect of 0.5, the width becomes 1600 and the height 800.
        if (desktop.width() < overheadX + int(width)) {
            width = uint(std::max(desktop.width() - overheadX, 1));
            height = uint(std::max(std::lround(double(width) * aspect), 1L));
            reduced = true;
        }
        // Tested after the width, on the height that step may already have lowered. Continuing the
        // example, a desktop 1080 high with 380 of overhead cuts 800 to 700, and the width follows
        // to 1400.
        if (desktop.height() < overheadY + int(height)) {
            height = uint(std::max(desktop.height() - overheadY, 1));
            // An aspect of zero would divide by zero, so the width is then left alone.
            if (aspect > 0.0)
                width = uint(std::max(std::lround(double(height) / aspect), 1L));
            reduced = true;
        }
    }
    heightOut = height;
    return reduced;
}

// Gives the view an exact size and lets the window grow or shrink around it. Maximized,
// full-screen and presentation windows cannot be sized that way, so they are made normal first and
// put back afterwards.
void VMainWindow::setResolution(int width, int height, bool fitToScreen)
{
    // The old size has to be read before anything changes, because undo goes back to it. Without
    // an API it is recorded as 0 by 0.
    if (VUndo* undo = context->undo()) {
        int oldWidth = 0;
        int oldHeight = 0;
        if (tvkRT_api* api = context->realtimeApi())
            api->get_resolution(&oldWidth, &oldHeight);
        undo->beginGroup();
        undo->pushResolution(oldWidth, oldHeight);
        undo->endGroup();
    }

    // Raised to 1 before the cast, since a negative int would turn into a huge unsigned value.
    uint w = uint(std::max(width, 1));
    uint h = uint(std::max(height, 1));
    uint adjustedHeight = h;
    adjust_resolution(w, h, adjustedHeight, fitToScreen);
    if (isMaximized())
        centralWidgetObject->setImageSize(int(w), int(adjustedHeight), false);

    const bool fullScreen = context->fullScreen();
    const bool presentation = context->presentationMode();
    const bool locked = context->resolutionLocked();
    // Remembered before showNormal(), after which isMaximized() no longer tells.
    const bool wasMaximized = isMaximized();
    if (wasMaximized) {
        showNormal();
        context->setResolutionLocked(true);
    }
    if (fullScreen || presentation)
        showNormal();

    context->renderContext()->setResolutionApplied(true);
    // Taken before the policy and the image size change: resizeAroundCentralWidget needs the size
    // the current window was laid out with.
    const QSize laidOut = centralWidgetObject->size();
    centralWidgetObject->setMinimumSize(0, 0);
    // Fixed only while the window is being resized, so the layout cannot stretch the view. The
    // expanding policy comes back right after, or the user could no longer resize the view with
    // the window.
    centralWidgetObject->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    centralWidgetObject->setImageSize(int(w), int(adjustedHeight), fitToScreen);
    resizeAroundCentralWidget(QSize(int(w), int(adjustedHeight)), laidOut);
    centralWidgetObject->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    if (wasMaximized) {
        const QRect available = screen() ? screen()->availableGeometry() : QRect();
        const QSize frame = frameGeometry().size();
        // The window is maximized again only if it came out smaller than the available area in
        // both directions. Only then is the earlier lock given back; otherwise the resolution
        // stays locked.
        if (frame.width() < available.width() && frame.height() < available.height()) {
            showMaximized();
            context->setResolutionLocked(locked);
        }
    }
    if (fullScreen || presentation)
        showFullScreen();

    // The union of all screens, so a window on a second monitor is not pulled to the first. Only a
    // top-left corner outside that union is moved.
    QRect desktop;
    for (QScreen* each : QGuiApplication::screens())
        desktop |= each->geometry();
    if (!desktop.contains(pos()))
        move(0, 0);
    if (fitToScreen)
        keepWithinScreen();
}

// Moves the window without resizing it. Maximized and full-screen windows are left where the
// window system put them.
void VMainWindow::keepWithinScreen()
{
    QScreen* own = screen();
    if (!own || isMaximized() || isFullScreen())
        return;
    const QRect available = own->availableGeometry();
    const QRect frame = frameGeometry();
    if (available.contains(frame))
        return;
    // A window that grew past the screen's edge moves back in as far as its size lets it.
    QPoint place = frame.topLeft();
    // QRect::right() is the last pixel inside, hence the + 1. On a screen from 0 to 1919, a frame
    // 800 wide at x 1500 moves to 1120. A frame 2000 wide would get -80, and the outer max keeps
    // its left edge at 0.
    place.setX(std::max(available.left(), std::min(place.x(), available.right() + 1 - frame.width())));
    place.setY(std::max(available.top(), std::min(place.y(), available.bottom() + 1 - frame.height())));
    move(place);
}

// Changes the window by the difference between the wanted and the laid-out view, so docks and bars
// keep their share. A 1400 by 900 window whose view goes from 1000 by 700 to 1200 by 800 becomes
// 1600 by 1000.
void VMainWindow::resizeAroundCentralWidget(QSize wanted, QSize laidOut)
{
    // Not adjustSize(): it sizes the window from the docks' size hints, whatever width the
    // user dragged them to, and caps a window at two thirds of the screen.
    resize(size() + (wanted - laidOut));
    // The layout may share a change out among the docks as well (a dock at its minimum
    // cannot shrink): what the central widget still lacks is asked for again.
    for (int round = 0; round < 2; ++round) {
        // Runs the layout now; otherwise the central widget would still report its size from
        // before the resize.
        if (QLayout* own = layout())
            own->activate();
        const QSize lacking = wanted - centralWidgetObject->size();
        if (lacking.isNull())
            return;
        resize(size() + lacking);
    }
}

void VMainWindow::restoreResolution(int width, int height)
{
    // Switched off so that the resize made here is not recorded like one made by the user.
    centralWidgetObject->setResizesRecorded(false);
    setResolution(width, height);
    // The layout finishes the resize from the event loop: recording resumes after the events
    // posted so far.
    QTimer::singleShot(0, centralWidgetObject,
                       [central = centralWidgetObject] { central->setResizesRecorded(true); });
}

void VMainWindow::restoreViewSize(int width, int height)
{
    // The window kept its size when the view took another aspect; the view is laid out in it
    // again at the aspect given back.
    centralWidgetObject->showSceneInPlace(width, height);
}

void VMainWindow::takeScreenshot()
{
    VConfigurationContext* configuration = config();
    if (!configuration)
        return;
    if (VSelection* selection = context->selection())
        selection->clear(true);

    // The number is raised and stored before the name is built. The failure branches below lower
    // it again, so a shot that was not written leaves no gap.
    const int number = configuration->screenshotNumber + 1;
    configuration->set(&VConfigurationContext::screenshotNumber, number);
    // Only the part before the first dot is used: scene "car.v2.bip" with number 7 gives "car.7".
    const QString baseName = QFileInfo(context->fileName()).fileName().section(QLatin1Char('.'), 0, 0) +
                             QLatin1Char('.') + QString::number(number);
    const QString folder = configuration->screenshotFolder;
    bool png = configuration->screenshotFormat != 0;
    const QString extension = png ? QStringLiteral(".png") : QStringLiteral(".jpg");
    QString path = QDir(folder).filePath(baseName + extension);

    if (configuration->screenshotPromptFilename) {
        const QString answer = VPromptService::saveFileName(this, tr("Screenshot filename"), folder,
                                                            tr("JPEG (*.jpg);;PNG (*.png)"));
        if (answer.isEmpty())
            return;
        const QString suffix = QFileInfo(answer).suffix().toLower();
        // Only these two suffixes decide the format. Any other answer is taken as a base name, so
        // "shot.jpeg" with number 7 and the JPEG setting becomes "shot.jpeg.7.jpg".
        if (suffix == QLatin1String("jpg") || suffix == QLatin1String("png")) {
            path = answer;
            png = suffix == QLatin1String("png");
        } else {
            path = answer + QLatin1Char('.') + QString::number(number) + extension;
        }
    }

    // Both known suffixes are four characters long, so cutting four and adding .jps keeps the base
    // name. The picture data is then JPEG whatever the format setting says.
    if (configuration->stereoModeEnable && context->renderContext()->stereo()) {
        if (path.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) ||
            path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
            path = path.left(path.size() - 4) + QStringLiteral(".jps");
        else if (!path.endsWith(QLatin1String(".jps")))
            path += QStringLiteral(".jps");
        png = false;
    }

    // Written through a save file, so a failed grab or write leaves an existing file alone.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        VPromptService::information(
            tr("Screenshot could not be written to disk.\nPlease check the folder %1 for write permissions.")
                .arg(folder),
            this, tr("Vistrel"));
        configuration->set(&VConfigurationContext::screenshotNumber, configuration->screenshotNumber - 1);
        return;
    }
    QByteArray bytes;
    QSize size;
    if (!centralWidgetObject->grabImage(bytes, size, png ? "PNG" : "JPG")) {
        file.cancelWriting();
        VPromptService::information(
            tr("Could not save screenshot. Try to change the screenshot format to PNG."), this,
            tr("Vistrel"));
        configuration->set(&VConfigurationContext::screenshotNumber, configuration->screenshotNumber - 1);
        return;
    }
    // The target is replaced only by commit(), so a short write has to be caught before it.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        VPromptService::information(
            tr("Screenshot could not be written to disk.\nPlease check the folder %1 for write permissions.")
                .arg(folder),
            this, tr("Vistrel"));
        configuration->set(&VConfigurationContext::screenshotNumber, configuration->screenshotNumber - 1);
        return;
    }
    context->setStatusMessage(tr("Saved screenshot to %1").arg(QDir::toNativeSeparators(path)));
    // The camera takes the generated base name, not a name typed in the prompt. The list is
    // rebuilt only if the API did save a camera.
    if (configuration->screenshotSaveCamera)
        if (tvkRT_api* api = context->realtimeApi(); api && api->save_camera(baseName.toUtf8().constData()))
            if (tvkScene_manager* scene = context->sceneManager())
                scene->rebuild_camera_list();
}

// Grabs the view as the scene's icon. saveScene calls this before it writes, so the icon is part
// of the saved file.
void VMainWindow::setIconData()
{
    VConfigurationContext* configuration = config();
    // The user's compression is set aside for this grab and restored before the result is looked
    // at, so a failed grab does not change the setting.
    const int compression = configuration ? configuration->screenshotCompression : 0;
    if (configuration)
        configuration->set(&VConfigurationContext::screenshotCompression, 70);
    QByteArray bytes;
    QSize size(256, 256);
    const bool grabbed = centralWidgetObject && centralWidgetObject->grabImage(bytes, size, "PNG");
    if (configuration)
        configuration->set(&VConfigurationContext::screenshotCompression, compression);
    tvkRT_api* api = context->realtimeApi();
    if (!grabbed || !api || !api->scene())
        return;
    // The icon handed over is one '0' character followed by the PNG bytes, and the length passed
    // counts both.
    bytes.prepend('0');
    tvk_icon_set(api->scene(), reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()));
}
