/*
 * Frames the image view with a toolbar, an effects panel and a status bar, and follows a render
 * from start to close. newRender prepares for a render and starts a timer whose ticks poll the
 * scene for progress and repaint the view. takeImage ends the link with the render: the scene and
 * api pointers are dropped and the window becomes the image's owner. Until then closing only hides
 * the window and requests a stop; afterwards it also deletes the window and, with it, the image.
 * zoomValue is shared with the slider and kept in step with the view through signals in both
 * directions.
 */
#include "VOutputWindow.h"

#include "VDontShowAgainDialog.h"
#include "VDoubleSlider.h"
#include "VEffectsPanel.h"
#include "VGuiHelpers.h"
#include "VImageView.h"
#include "VPromptService.h"
#include "output/VOutputImage.h"
#include "output/VOutputRenderStatus.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QtDebug>

namespace
{

// The constructor reads these settings and the destructor writes them, so renaming a key loses
// what users have stored.
const char kGeometryKey[] = "VOutputWindow.geometry";
const char kPanelVisibleKey[] = "VOutputWindow.effects_panel_visible";
const char kSaveOnCloseKey[] = "VOutputWindow_saveOnClose";

} // namespace

VOutputWindow::VOutputWindow(QWidget* parent, tvkScene* renderScene, tvkRT_api* renderApi,
                             const QString& windowTitle, VOutputImage* outputImage,
                             const VColorManagement* colorManagement)
    : QMainWindow(parent), image(outputImage), scene(renderScene), api(renderApi)
{
    setWindowTitle(windowTitle);
    buildStatusBar();

    view = new VImageView(this);
    view->setColorManagement(colorManagement);
    const VOutputSceneOptions options = output_scene_options(scene);
    view->params.gamma = options.gamma;
    view->params.brightness = options.gain;
    // effectsChanged also marks the picture as adjusted. The scene's own gamma and gain are not a
    // user's edit, so the mark is taken back, or closing an untouched window would offer to save.
    view->effectsChanged();
    view->adjusted = false;
    saveFolder = output_render_folder(api);
    savePng = output_render_is_png(api);

    buildActions();
    // The slider works on zoomValue through its address, so the value is set before the slider is
    // built.
    zoomValue = view->zoom();
    zoomSlider = new VDoubleSlider(this, 0.0, 1.0, &zoomValue);
    zoomSlider->setFixedWidth(80);
    zoomSlider->setToolTip(tr("Zoom"));
    // Stopping goes through close, so that the questions in closeEvent are asked whichever way the
    // user leaves.
    connect(stopAction, &QAction::triggered, this, &QWidget::close);
    connect(zoomToFitAction, &QAction::triggered, view, &VImageView::zoomToFit);
    connect(zoomFullAction, &QAction::triggered, view, &VImageView::zoomFull);
    connect(zoomInAction, &QAction::triggered, view, &VImageView::zoomIn);
    connect(zoomOutAction, &QAction::triggered, view, &VImageView::zoomOut);
    connect(saveAction, &QAction::triggered, this, &VOutputWindow::saveImage);
    // QAction::changed fires for any property, tooltips included, so toggleEffectsPanel can be
    // entered again by its own setToolTip. It must give the same result when repeated.
    connect(effectsAction, &QAction::changed, this, &VOutputWindow::toggleEffectsPanel);
    connect(zoomSlider, &VDoubleSlider::valueUpdated, this, &VOutputWindow::zoomSliderValueChanged);
    connect(view, &VImageView::zoomChanged, this, &VOutputWindow::imageZoomChanged);
    buildToolbar();

    // The float path is decided when GL starts; a view that cannot start GL here (no display)
    // is taken as the 8-bit one.
    effectsPanel = new VEffectsPanel(view, view->isFloatPath() || !view->glStarted(), this);
    effectsPanel->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    effectsPanel->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    addDockWidget(Qt::LeftDockWidgetArea, effectsPanel);
    setCentralWidget(view);

    progressTimer.setParent(this);
    connect(&progressTimer, &QTimer::timeout, this, &VOutputWindow::updateProgress);
    // These repaints bring new data to the screen, as the view's imageDataUpdated only sets flags.
    // qOverload picks the update without arguments.
    connect(&progressTimer, &QTimer::timeout, view, qOverload<>(&QWidget::update));
    connect(effectsPanel, &VEffectsPanel::effectParameterChanged, view, &VImageView::effectsChanged);
    if (image)
        connect(image, &VOutputImage::dataUpdated, view, &VImageView::imageDataUpdated);

    QSettings settings;
    const bool panelVisible = settings.value(kPanelVisibleKey, false).toBool();
    effectsAction->setChecked(panelVisible);
    // Needed besides the action: setChecked(false) on an unchecked action changes nothing, so no
    // signal would come to hide the panel.
    effectsPanel->setVisible(panelVisible);
    restoreGeometry(settings.value(kGeometryKey).toByteArray());
    view->zoomToFit();
}

VOutputWindow::~VOutputWindow()
{
    QSettings settings;
    settings.setValue(kGeometryKey, saveGeometry());
    // The user's choice: the window itself is hidden by then, and with it the panel.
    if (!animation)
        settings.setValue(kPanelVisibleKey, effectsAction->isChecked());
    // Before takeImage the image belongs to the output side and must not be freed here.
    if (imageOwned && image) {
        image->release();
        delete image;
    }
}

// QMainWindow would otherwise offer a context menu for hiding the toolbar and the panel, bypassing
// effectsAction.
QMenu* VOutputWindow::createPopupMenu()
{
    return nullptr;
}

void VOutputWindow::buildStatusBar()
{
    progressBar = new QProgressBar;
    progressBar->setRange(0, 100);
    progressBar->setMinimumWidth(50);
    progressBar->setMaximumWidth(200);
    progressBar->setMaximumHeight(12);
    progressBar->setTextVisible(true);
    statusLabel = new QLabel(tr("Rendering"));
    statusLabel->setObjectName(QStringLiteral("OutputStatus"));
    statusLabel->setMinimumWidth(200);
    statusLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    zoomLabel = new QLabel(QStringLiteral("100%"));
    statusBar()->addWidget(zoomLabel, 0);
    // The stretch of 1 gives all spare width to the status text; the other two keep their own
    // size.
    statusBar()->addWidget(statusLabel, 1);
    statusBar()->addWidget(progressBar, 0);
}

// Must run before the constructor's connections and buildToolbar, which use these actions.
void VOutputWindow::buildActions()
{
    stopAction = new QAction(QIcon(QStringLiteral(":ui/x.png")), tr("Stop"), this);
    stopAction->setToolTip(tr("Stop"));
    saveAction =
        new QAction(iconFromFiles(":/ui/output/save-icon-inactive.png", ":/ui/output/save-icon-hover.png"),
                    tr("Save image"), this);
    saveAction->setToolTip(tr("Save image to file"));
    effectsAction = new QAction(iconFromFiles(":/ui/output/image_editor_icon_inactive.png",
                                              ":/ui/output/image_editor_icon_hover.png",
                                              ":/ui/output/image_editor_icon_active.png"),
                                tr("Effects panel"), this);
    effectsAction->setCheckable(true);
    effectsAction->setToolTip(tr("Show effects panel"));
    zoomToFitAction = new QAction(
        iconFromFiles(":/ui/output/zoom_to_fit_icon_inactive.png", ":/ui/output/zoom_to_fit_icon_hover.png"),
        tr("Zoom To Fit"), this);
    zoomToFitAction->setToolTip(tr("Zoom to fit"));
    zoomFullAction = new QAction(
        iconFromFiles(":ui/output/zoom_to_100_icon_inactive.png", ":ui/output/zoom_to_100_icon_hover.png"),
        tr("Zoom to 100%"), this);
    zoomFullAction->setToolTip(tr("Zoom to 100%"));
    zoomInAction = new QAction(iconFromFiles(":/ui/output/animation_zoom_in_icon_inactive.png",
                                             ":/ui/output/animation_zoom_in_icon_hover.png"),
                               tr("Zoom in"), this);
    zoomOutAction = new QAction(iconFromFiles(":/ui/output/animation_zoom_out_icon_inactive.png",
                                              ":/ui/output/animation_zoom_out_icon_hover.png"),
                                tr("Zoom out"), this);
}

void VOutputWindow::buildToolbar()
{
    toolbar = addToolBar(tr("Toolbar"));
    toolbar->setObjectName(QStringLiteral("OptionsToolBar"));
    toolbar->addSeparator();
    toolbar->addAction(stopAction);
    toolbar->addAction(saveAction);
    toolbar->addAction(effectsAction);
    toolbar->addSeparator();
    toolbar->addAction(zoomToFitAction);
    toolbar->addAction(zoomFullAction);
    toolbar->addAction(zoomOutAction);
    toolbar->addWidget(zoomSlider);
    toolbar->addAction(zoomInAction);
    toolbar->addSeparator();
    // The toolbar creates its buttons when actions are added, so they can be found and named only
    // after the last addAction.
    for (QToolButton* button : toolbar->findChildren<QToolButton*>())
        button->setObjectName(QStringLiteral("OptionsToolBar"));
}

// imageOwned is tested first because takeImage clears the scene pointer, which must not be queried
// after that.
bool VOutputWindow::renderRunning() const
{
    return !imageOwned && !output_rendering_done(scene);
}

// Sets the window up for a render and can be called again for further ones; the view is given its
// image and sized only the first time, so later calls keep the user's zoom and window size.
void VOutputWindow::newRender(const QString& newTitle)
{
    title = newTitle;
    setWindowTitle(title);
    if (firstImagePending && image) {
        view->setImage(*image);
        view->setMinimumSize(0, 0);
        // With a fixed policy adjustSize fits the window around the view at its hinted size; the
        // expanding policy afterwards lets the view follow the user's resizing again.
        view->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        view->resize(view->sizeHint());
        adjustSize();
        view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        firstImagePending = false;
    }
    animation = output_scene_options(scene).animationMode;
    if (animation) {
        // The adjustments are for still images.
        effectsAction->setEnabled(false);
        effectsAction->setVisible(false);
        effectsPanel->hide();
    }
    // The view chose its path when GL started, with the window's first showing.
    if (view->glStarted())
        effectsPanel->setFloatPath(view->isFloatPath());
    effectsPanel->updateEffectsGUI();
    // Lets renderDone act once more for this render, after an earlier one has used it up.
    renderDoneShown = false;
    stopAction->setText(tr("Stop"));
    stopAction->setToolTip(tr("Stop render"));
    stopAction->setIcon(QIcon(QStringLiteral(":/ui/x.png")));
    progressTimer.start(250);
    frameFinished = false;
    // The minimum zoom depends on the image and view sizes, which may just have changed.
    zoomSlider->setRange(view->minZoom(), view->maxZoom());
}

void VOutputWindow::imageDataUpdated()
{
    view->imageDataUpdated();
}

// Runs on each timer tick and is also called directly by frameDone and takeImage to show the final
// figures.
void VOutputWindow::updateProgress()
{
    zoomLabel->setText(QString::asprintf("Zoom %d%%", int(view->zoom() * 100.0f)));
    // From here on the scene is needed, and it is null once the image is owned; only the zoom
    // label stays current.
    if (imageOwned)
        return;
    const VOutputStatus status = output_status(scene);
    if (output_rendering_done(scene))
        renderDone();
    // The small addition stops a value just short of a whole percent from being cut down: 28.995
    // becomes 29.005 and shows as 29. renderDone above may have set frameFinished, giving 100 in
    // the same tick.
    progress = frameFinished ? 100 : int(status.progress * 100.0f + 0.01f);
    progressBar->setValue(progress);
    const QString framePart =
        animation ? tr(" of frame %1").arg(output_scene_options(scene).frameNumber) : QString();
    statusLabel->setText(output_status_line(status, framePart, progress));
    setWindowTitle(QStringLiteral("%1 (%2)").arg(title, output_status_text(status, progress)));
    fitStatusBar();
}

// The zoom label is the part given up when space is short. With a bar of 200, texts of 300 and 60
// and the margin of 50, it disappears below a width of 610. Measuring the text keeps the sum the
// same whether the label is visible or hidden.
void VOutputWindow::fitStatusBar()
{
    const int needed = progressBar->width() +
                       statusLabel->fontMetrics().horizontalAdvance(statusLabel->text()) +
                       zoomLabel->fontMetrics().horizontalAdvance(zoomLabel->text()) + 50;
    zoomLabel->setVisible(width() >= needed);
}

void VOutputWindow::renderDone()
{
    // updateProgress calls this on every tick once the render has ended; without the guard the
    // window would beep and jump forward each time.
    if (renderDoneShown)
        return;
    renderDoneShown = true;
    frameFinished = true;
    stopAction->setText(tr("Close"));
    stopAction->setToolTip(tr("Close"));
    stopAction->setIcon(QIcon(QStringLiteral(":/ui/check.png")));
    raise();
    QApplication::beep();
}

// frameFinished is set before updateProgress so that the bar shows 100, and the data is flagged
// before the repaint that is to show it. The timer rests until newRender starts it again.
void VOutputWindow::frameDone()
{
    frameFinished = true;
    view->imageDataUpdated();
    view->update();
    updateProgress();
    progressTimer.stop();
}

// Hands the image over to the window. Without an image it returns false and changes nothing.
bool VOutputWindow::takeImage()
{
    if (!image)
        return false;
    frameFinished = true;
    if (!renderDoneShown)
        renderDone();
    progressBar->setValue(100);
    progressTimer.stop();
    // The render has ended and given its frames back: the status line's last figures are read now,
    // not when the last frame was shown, which can come before the frames are released.
    updateProgress();
    // Set only after the last updateProgress, which returns early once the image is owned. From
    // now on renderRunning is false and the destructor frees the image.
    imageOwned = true;
    image->stopRequested = true;
    scene = nullptr;
    api = nullptr;
    return true;
}

QString VOutputWindow::chooseSaveFile()
{
    // The filter offered first is the render's own format (JPEG first, PNG second).
    const QString filters = tr("JPEG (*.jpg);;PNG (*.png)");
    // Splitting the filter list gives JPEG at index 0 and PNG at 1, so the order of the entries in
    // the translated string must not change.
    QString selected = filters.split(QStringLiteral(";;")).value(savePng ? 1 : 0);
    return VPromptService::saveFileName(this, tr("Save image"), saveFolder, filters, &selected);
}

// Reports its outcome only through the view's adjusted flag: it is cleared on success and left
// alone on cancel or failure, which closeEvent relies on.
void VOutputWindow::saveImage()
{
    const QString path = chooseSaveFile();
    if (path.isEmpty())
        return;
    qDebug().noquote() << "Saving frame to " + path;
    const QImage picture = view->grabImage();
    // A null picture means the view had nothing to give. QImage picks the file format from the
    // path's extension.
    if (picture.isNull() || !picture.save(path)) {
        // The adjustments stay marked as unsaved, so closing still offers to save them.
        VPromptService::warning(tr("Could not save the image to %1").arg(path), this);
        return;
    }
    view->adjusted = false;
}

void VOutputWindow::toggleEffectsPanel()
{
    if (effectsAction->isChecked()) {
        effectsPanel->show();
        effectsAction->setToolTip(tr("Hide effects panel"));
    } else {
        effectsPanel->hide();
        effectsAction->setToolTip(tr("Show effects panel"));
    }
}

void VOutputWindow::zoomSliderValueChanged()
{
    view->setZoom(zoomValue);
}

void VOutputWindow::imageZoomChanged()
{
    // Reads back the value the view has clamped, so a request beyond the limits returns the slider
    // to the zoom really in use.
    zoomValue = view->zoom();
    zoomSlider->updateValue();
}

void VOutputWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up)
        view->setZoom(float(double(view->zoom()) + 0.1));
    else if (event->key() == Qt::Key_Down)
        view->setZoom(float(double(view->zoom()) - 0.1));
    // Every key is accepted, so none is passed on to a parent widget.
    event->accept();
}

void VOutputWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The fit ratio changes with the view's size, so the slider's ends must follow.
    if (zoomSlider)
        zoomSlider->setRange(view->minZoom(), view->maxZoom());
    fitStatusBar();
}

int VOutputWindow::askStop()
{
    VPromptService::Question question;
    question.title = tr("Warning");
    question.text = tr("Stop rendering now?");
    question.buttons = VPromptService::Save | VPromptService::Yes | VPromptService::No;
    // Continuing is the default, so a hasty Enter does not end a long render.
    question.defaultButton = VPromptService::No;
    question.buttonTexts = {{VPromptService::Save, tr("Save and stop")},
                            {VPromptService::Yes, tr("Stop")},
                            {VPromptService::No, tr("Continue")}};
    return int(VPromptService::current().ask(question, this));
}

// The result is a QDialogButtonBox button, not a VPromptService one, so closeEvent translates it
// instead of storing it as its answer.
int VOutputWindow::askSaveAdjustments()
{
    return int(VDontShowAgainDialog::ask(
        this, QLatin1String(kSaveOnCloseKey), tr("Save adjustments"),
        tr("Adjustments have been made to your image. Would you like to save these changes to a new file?"),
        QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel, QDialogButtonBox::Cancel,
        QDialogButtonBox::No));
}

void VOutputWindow::closeEvent(QCloseEvent* event)
{
    // The window is never closed by Qt while the output thread holds it: it is hidden here, and
    // deleted by the thread's clean-up or, once it holds the image, right away.
    event->ignore();
    // Yes stands for closing, so when no question has to be asked the close goes ahead.
    int answer = VPromptService::Yes;
    // After a stop has been requested, or once takeImage has run, a further close does not ask
    // about stopping again.
    const bool stopAlreadyDecided = image && image->stopRequested;
    if (!stopAlreadyDecided && renderRunning()) {
        answer = askStop();
        if (answer == VPromptService::Save && image)
            image->saveRequested = true;
    }
    // Unsaved adjustments are offered for saving also once the render has ended.
    if (answer != VPromptService::No && view->adjusted) {
        switch (askSaveAdjustments()) {
        case QDialogButtonBox::Yes:
            saveImage();
            // A save cancelled or failed keeps the window and its adjustments.
            if (view->adjusted)
                answer = VPromptService::No;
            break;
        case QDialogButtonBox::No:
            break;
        // Cancel, or any other way out of the dialog, keeps the window open and the render going.
        default:
            answer = VPromptService::No;
            break;
        }
    }
    // Reached with No when the user chose to continue, cancelled, or did not complete the save; no
    // stop has been requested at this point.
    if (answer != VPromptService::Yes && answer != VPromptService::Save)
        return;
    if (image)
        image->stopRequested = true;
    // The flag on the image is set first, then the scene is asked to stop, but only while it is
    // still rendering and its pointer is valid.
    if (renderRunning())
        output_stop_request(scene);
    hide();
    // Deletion is deferred to the event loop because this handler is still running on the object.
    if (imageOwned)
        deleteLater();
}
