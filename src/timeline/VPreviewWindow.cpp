/*
 * Renders the timeline's work area frame by frame through the realtime renderer, writes the frames
 * as JPG files into a temporary folder, has them encoded into a video and plays it in the dialog.
 * The constructor posts an event whose handler runs the whole job, and events are processed
 * between frames so that the windows stay alive. The renderer's settings are changed for the run
 * and put back before the encoding. The flags saved and closeConfirmed decide whether closing asks
 * about an unsaved video.
 */
#include "VPreviewWindow.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VFfmpegPreviewPlayer.h"
#include "VPreviewFrameWait.h"
#include "VPreviewFrames.h"
#include "VPromptService.h"
#include "VRenderContext.h"
#include "VTimelineContext.h"
#include "VTimelineWindow.h"
#include "VVideoEncoding.h"
#include "tvkRT_api.h"
#include "tvkScene_manager.h"

#include <QCloseEvent>
#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{

// This setting and the two after it live in function statics, so they hold for all preview windows
// of the process. An empty function stands for the default behaviour.
VPreviewWindow::PlayerFactory& playerFactory()
{
    static VPreviewWindow::PlayerFactory factory;
    return factory;
}

VPreviewWindow::FolderOpener& folderOpener()
{
    static VPreviewWindow::FolderOpener opener;
    return opener;
}

VPreviewWindow::Clock& clockSetting()
{
    static VPreviewWindow::Clock clock;
    return clock;
}

// The clock set, or the wall clock.
VPreviewWindow::Clock previewClock()
{
    if (const VPreviewWindow::Clock& set = clockSetting())
        return set;
    // The shared pointer keeps the timer alive after this function returns, and copies of the
    // clock all count from the same start.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

// After a move of the scene's time, the pass under way and a frame published before it still
// show the time before. The renderer is waited for until it has taken the move (the pass under
// way is published by then), then a frame still ready from before the move is withdrawn.
void withdrawFramesBeforeTheMove(tvkRT_api* api)
{
    if (!api)
        return;
    api->sync(true);
    api->sync(false);
}

QIcon twoStateIcon(const QString& normal, const QString& active)
{
    QIcon icon;
    icon.addFile(normal, QSize(), QIcon::Normal);
    icon.addFile(active, QSize(), QIcon::Active);
    return icon;
}

// Copies source over target through a temporary file beside it: a failure leaves an earlier
// file of that name as it was.
bool copyThroughSaveFile(const QString& source, const QString& target, QString& error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        error = out.errorString();
        return false;
    }
    // The video is copied in pieces of 1 MiB, so its size does not matter for memory.
    constexpr qint64 kChunk = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        // An empty piece alone is not taken for a failure; the file's error state decides.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            error = in.errorString();
            out.cancelWriting();
            return false;
        }
        // A short write counts as a failure too, or a cut-off video would replace the target.
        if (out.write(chunk) != chunk.size()) {
            error = out.errorString();
            out.cancelWriting();
            return false;
        }
    }
    // Until the commit the target is untouched. It can still fail here, for example when the last
    // buffered bytes do not fit on the disk.
    if (!out.commit()) {
        error = out.errorString();
        return false;
    }
    return true;
}

} // namespace

void VPreviewWindow::setPlayerFactory(PlayerFactory factory)
{
    playerFactory() = std::move(factory);
}

void VPreviewWindow::setFolderOpener(FolderOpener opener)
{
    folderOpener() = std::move(opener);
}

void VPreviewWindow::setClock(Clock clock)
{
    clockSetting() = std::move(clock);
}

VPreviewWindow::VPreviewWindow(QWidget* parent) : QDialog(parent), context(VContext::instance())
{
    setWindowTitle(tr("Preview"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Both builders add to layout(), so the layout has to exist before they are called.
    buildMenu();
    buildPlayer();
    // Posted instead of called: the constructor returns at once and rendering starts when the
    // event loop delivers the event. The event queue owns the event and deletes it.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(kProcessFramesEvent)));
}

VPreviewWindow::~VPreviewWindow() = default;

void VPreviewWindow::buildMenu()
{
    auto* bar = new QMenuBar(this);
    // The name the real-input tests find the preview's own menu bar by.
    bar->setObjectName(QStringLiteral("PreviewMenuBar"));
    QMenu* file = bar->addMenu(tr("File"));
    connect(file->addAction(tr("Save video")), &QAction::triggered, this, &VPreviewWindow::onSaveVideo);
    layout()->setMenuBar(bar);
}

// Builds the player, its controls and the two pages. The slider and the player are tied in both
// directions, in milliseconds: the player's reports move the slider, and a moved slider seeks.
void VPreviewWindow::buildPlayer()
{
    const VTimelineContext* timeline = context->timeline();
    const double fps = timeline ? timeline->fps() : VTimelineContext::kDefaultFps;
    const PlayerFactory& make = playerFactory();
    videoPlayer = make ? make(this)
                       : new VFfmpegPreviewPlayer(this, findVideoEncoder(context->applicationFolder()), fps);
    // The dialog becomes the owner even when a factory made the player with another parent or
    // none.
    videoPlayer->setParent(this);

    playPush = new QToolButton(this);
    playPush->setObjectName(QStringLiteral("TimelineToolBar"));
    showPlayIcons();
    connect(playPush, &QToolButton::clicked, this, &VPreviewWindow::onPlaybackPressed);

    seek = new QSlider(Qt::Horizontal, this);
    updateSeekSteps();
    connect(videoPlayer, &VPreviewPlayer::durationChanged, seek,
            [this](qint64 ms) { seek->setRange(0, int(ms)); });
    connect(videoPlayer, &VPreviewPlayer::positionChanged, seek, [this](qint64 ms) {
        // Without the blocker each position report would come back through valueChanged as a seek
        // and disturb the playback.
        const QSignalBlocker quiet(seek);
        seek->setValue(int(ms));
    });
    connect(seek, &QSlider::valueChanged, videoPlayer, [this](int ms) { videoPlayer->setPosition(ms); });

    auto* tools = new QToolBar(this);
    tools->addWidget(playPush);
    tools->addSeparator();
    tools->addWidget(seek);
    // Close asks, as Escape and the title bar's button do, before an unsaved video goes.
    closePush = new QPushButton(tr("Close"), this);
    closePush->setObjectName(QStringLiteral("PreviewClose"));
    closePush->setAutoDefault(false);
    connect(closePush, &QPushButton::clicked, this, &VPreviewWindow::close);
    tools->addWidget(closePush);

    frameView = new QLabel(this);
    // A label does not fill its background by itself; the black set below would not show without
    // this.
    frameView->setAutoFillBackground(true);
    QPalette black = frameView->palette();
    black.setColor(QPalette::Window, Qt::black);
    frameView->setPalette(black);
    frameView->setAlignment(Qt::AlignCenter);

    // Page 0 shows the frames while they render, page 1 the video. startPlayback switches to the
    // second.
    pages = new QStackedWidget(this);
    pages->addWidget(frameView);
    pages->addWidget(videoPlayer->videoWidget());
    pages->setCurrentIndex(0);
    // The dialog opens with room for the video at its own aspect ratio.
    const QSize playerSize = previewPlayerSize(realtimeSize());
    videoPlayer->videoWidget()->setMinimumSize(playerSize);
    videoPlayer->videoWidget()->resize(playerSize);

    layout()->addWidget(pages);
    layout()->addWidget(tools);
    connect(videoPlayer, &VPreviewPlayer::finished, this, &VPreviewWindow::onPlaybackFinished);
}

// One step of the seek bar is one frame.
void VPreviewWindow::updateSeekSteps()
{
    const VTimelineContext* timeline = context->timeline();
    const double fps = timeline ? timeline->fps() : VTimelineContext::kDefaultFps;
    // The slider counts milliseconds, so the step is a frame's duration, truncated: 40 at 25 fps,
    // 33 at 30 fps.
    seek->setSingleStep(int(1000.0 / fps));
    seek->setPageStep(int(1000.0 / fps));
}

// The render context's size comes first and the renderer's own resolution stands in when that is
// empty. With neither, the result is empty and refusal turns the preview down.
QSize VPreviewWindow::realtimeSize() const
{
    VRenderContext* render = context->renderContext();
    QSize size = render ? QSize(render->realtimeWidth(), render->realtimeHeight()) : QSize();
    if (size.isEmpty())
        if (tvkRT_api* api = context->realtimeApi()) {
            int width = 0;
            int height = 0;
            api->get_resolution(&width, &height);
            size = QSize(width, height);
        }
    return size;
}

// The whole run happens inside this one event, so the call returns only when the preview plays or
// has been given up.
bool VPreviewWindow::event(QEvent* event)
{
    if (event->type() == QEvent::Type(kProcessFramesEvent)) {
        processFrames();
        return true;
    }
    return QDialog::event(event);
}

// Returns the reason why no preview can be made, or an empty text. The code that runs afterwards
// relies on the first test: it uses the render context, the realtime API and the timeline without
// checking them again.
QString VPreviewWindow::refusal() const
{
    if (!context->renderContext() || !context->realtimeApi() || !context->timeline())
        return tr("The realtime renderer is not running.");
    if (context->realtimePaused())
        return tr("Realtime rendering is paused.\nPlease resume rendering to make a preview.");
    if (previewFrameSize(realtimeSize()).isEmpty())
        return tr("The realtime view has no size yet.");
    return {};
}

// Settings is returned after the settings dialog has closed, so a caller that gets it must read
// the configuration anew. Values read before the call may be out of date.
VPreviewWindow::LongPreviewAnswer VPreviewWindow::askLongPreview(int frames, double seconds)
{
    const VConfigurationContext* configuration = context->configuration();
    const bool byTime = configuration && configuration->maxPreviewMode == 0;
    VPromptService::Question question;
    question.title = tr("Animation Preview");
    question.text = (byTime ? tr("The preview renders %1 frames, about %2 seconds.\n"
                                 "Render it, or lower the seconds per frame in the timeline settings?")
                            : tr("The preview renders %1 frames, about %2 seconds.\n"
                                 "Render it, or lower the samples per frame in the timeline settings?"))
                        .arg(frames)
                        .arg(qint64(std::lround(seconds)));
    question.buttons = VPromptService::Yes | VPromptService::No | VPromptService::Cancel;
    question.defaultButton = VPromptService::Yes;
    question.buttonTexts = {{VPromptService::Yes, tr("Render")},
                            {VPromptService::No, tr("Timeline settings")}};
    switch (VPromptService::current().ask(question, this)) {
    case VPromptService::Yes:
        return LongPreviewAnswer::Render;
    case VPromptService::No:
        VTimelineWindow::runSettings(context, this);
        // The frame rate may have been changed in the settings, and the slider's step depends on
        // it.
        updateSeekSteps();
        return LongPreviewAnswer::Settings;
    default:
        return LongPreviewAnswer::Cancel;
    }
}

bool VPreviewWindow::confirmLongPreview()
{
    for (;;) {
        const VConfigurationContext* configuration = context->configuration();
        // Limited by samples, the time is known only once the first frame is done.
        if (!configuration || configuration->maxPreviewMode != 0)
            return true;
        const VTimelineContext* timeline = context->timeline();
        // The end frame is not counted: a work area from 10 to 260 has 250 frames, which at 2.5
        // seconds each take 625 seconds. An end before the start counts as no frames.
        const int frames = std::max(timeline->workAreaEndFrame() - timeline->workAreaStartFrame(), 0);
        const double seconds = double(frames) * double(configuration->maxPreviewTime);
        if (seconds <= kLongPreviewSeconds)
            return true;
        // After the settings it is asked again with what the user set.
        if (const LongPreviewAnswer answer = askLongPreview(frames, seconds);
            answer != LongPreviewAnswer::Settings)
            return answer == LongPreviewAnswer::Render;
    }
}

void VPreviewWindow::failAndClose(const QString& text)
{
    VPromptService::warning(text, this, tr("Animation Preview"));
    // Nothing was made: closing asks nothing.
    closeConfirmed = true;
    close();
}

void VPreviewWindow::processFrames()
{
    // Rendering runs once; the events processed between frames must not start it again.
    if (started)
        return;
    started = true;
    if (const QString why = refusal(); !why.isEmpty()) {
        failAndClose(why);
        return;
    }
    // Asked before the folder is made, so a preview turned down here leaves nothing on the disk.
    if (!confirmLongPreview()) {
        closeConfirmed = true;
        close();
        return;
    }
    const QString pattern = QDir::temp().filePath(QStringLiteral("VistrelPreviewFrames-XXXXXX"));
    // QTemporaryDir deletes its folder with everything in it when destroyed. As a member it keeps
    // the video for as long as the window plays it or may still save it.
    folder = std::make_unique<QTemporaryDir>(pattern);
    if (!folder->isValid()) {
        failAndClose(tr("Failed to create folder:\n%1\nPlease check permissions for this folder:\n%2")
                         .arg(pattern, QDir::temp().absolutePath()));
        return;
    }

    VTimelineContext* timeline = context->timeline();
    const int first = timeline->workAreaStartFrame();
    const int end = timeline->workAreaEndFrame();
    QProgressDialog progress(tr("Rendering preview frames"), tr("Stop"), 0, std::max(end - first, 0), this);
    progress.setWindowTitle(QStringLiteral("Vistrel 5"));
    progress.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.show();

    context->setBusy(true);
    // Taken before enterPreviewMode gives the renderer this size. A restarted run uses the same
    // one.
    const QSize size = previewFrameSize(realtimeSize());
    const RenderState remembered = enterPreviewMode(size);
    int written = 0;
    RunEnd run = renderFrames(progress, first, end, size, written);
    // The timeline settings were changed after the first frame: the frames start again with
    // what the user set.
    while (run == RunEnd::Restart) {
        removeFrames();
        // A restart can follow a switch from samples to seconds per frame. The time is then known
        // beforehand, so the question for that mode comes before any frame renders.
        run = confirmLongPreview() ? renderFrames(progress, first, end, size, written) : RunEnd::Cancelled;
    }
    // Answering a question with Cancel leads here. The Stop button does not: it ends renderFrames
    // with Done, and the frames written so far still become a video.
    if (run == RunEnd::Cancelled) {
        leavePreviewMode(remembered);
        context->setBusy(false);
        progress.close();
        closeConfirmed = true;
        close();
        return;
    }
    progress.setLabelText(tr("Generating movie file"));
    QCoreApplication::processEvents();
    // The encoder works from the files alone, so the renderer gets its settings back first.
    leavePreviewMode(remembered);
    context->setBusy(false);

    QString error;
    const bool made = encode(timeline->fps(), written, error);
    // The pictures go whether or not the encoding worked; the video beside them has another
    // extension and stays.
    removeFrames();
    progress.close();
    if (!made) {
        VPromptService::warning(tr("The preview video could not be made.\n%1").arg(error), this,
                                tr("Animation Preview"));
        return;
    }
    startPlayback();
}

// Reads the whole state before changing any of it. The timeline's frame belongs to it because
// renderFrames moves the time. Each way out after this call has to go through leavePreviewMode.
VPreviewWindow::RenderState VPreviewWindow::enterPreviewMode(const QSize& size)
{
    VRenderContext* render = context->renderContext();
    RenderState state;
    state.resolution = QSize(render->realtimeWidth(), render->realtimeHeight());
    state.previewFrameMode = render->previewFrameMode();
    state.gpuDisplay = render->gpuDisplayEnabled();
    state.currentFrame = context->timeline()->currentFrame();
    render->setRealtimeResolution(size.width(), size.height());
    render->setPreviewFrameMode(false);
    render->setGpuDisplay(true);
    return state;
}

void VPreviewWindow::leavePreviewMode(const RenderState& state)
{
    VRenderContext* render = context->renderContext();
    render->setRealtimeResolution(state.resolution.width(), state.resolution.height());
    render->setPreviewFrameMode(state.previewFrameMode);
    render->setGpuDisplay(state.gpuDisplay);
    context->timeline()->setCurrentFrame(state.currentFrame);
}

VPreviewWindow::RunEnd VPreviewWindow::renderFrames(QProgressDialog& progress, int first, int end,
                                                    const QSize& size, int& written)
{
    // Read at the start of each run, so a restart works with the settings the user has just
    // changed. Without a configuration the defaults of Limits hold.
    VPreviewFrameWait::Limits limits;
    if (const VConfigurationContext* configuration = context->configuration()) {
        limits.mode = configuration->maxPreviewMode;
        limits.seconds = configuration->maxPreviewTime;
        limits.frames = configuration->maxPreviewFrames;
    }
    float gamma = 1.0f;
    float brightness = 1.0f;
    context->renderContext()->imageGammaBrightness(gamma, brightness);

    QImage image(size, QImage::Format_RGB888);
    // If the renderer delivers nothing for the first frame, that frame is written black.
    image.fill(Qt::black);
    if (tvkScene_manager* scene = context->sceneManager())
        scene->apply_active_camera();

    // The same clock times the wait and the remaining seconds, so one set with setClock governs
    // both.
    const Clock clock = previewClock();
    VPreviewFrameWait wait(context->realtimeApi(), size, limits);
    wait.setClock(clock);
    wait.setCancelCheck([&progress] { return progress.wasCanceled(); });
    wait.setFrameCounter([this] { context->countFrame(); });
    qint64 runStart = clock();
    const int total = end - first;
    progress.setLabelText(remainingText(total, 0, 0));
    // Counted anew in each run: frames of a run that was restarted have been deleted and must not
    // count for encode.
    written = 0;
    for (int i = first; i < end; ++i) {
        // The order matters: the time moves, frames of the old time are withdrawn, then the wait
        // begins. Otherwise the wait could take a picture of the frame before.
        context->timeline()->setCurrentFrameNow(i);
        withdrawFramesBeforeTheMove(context->realtimeApi());
        const VPreviewFrameWait::Outcome outcome = wait.wait();
        // The frame being waited for is dropped, and those already written are kept.
        if (outcome == VPreviewFrameWait::Outcome::Cancelled)
            break;
        // A frame that timed out is only logged and still written below, so the numbering has no
        // gap and the video keeps its length.
        if (outcome == VPreviewFrameWait::Outcome::TimedOut)
            qWarning().noquote() << QStringLiteral(
                                        "Animation preview: frame %1 got %2 new realtime frames in %3 ms")
                                        .arg(i)
                                        .arg(wait.framesTaken())
                                        .arg(wait.limitMs());
        // The last frame taken; without one the picture stays as it was.
        if (!wait.lastFrame().empty())
            convertPreviewFrame(wait.lastFrame().data(), wait.channels(), brightness, gamma, image);
        // Files count from 0 wherever the work area starts: with a start at 100, frame 103 becomes
        // img_3.jpg.
        writeFrame(image, i - first);
        ++written;
        if (i == first && limits.mode != 0 && total > 1) {
            // Limited by realtime frames, the first frame tells how long the others take.
            const qint64 firstMs = clock() - runStart;
            // A first frame of 3000 ms with 101 frames in all leaves 100 x 3 = 300 seconds.
            const double rest = double(total - 1) * double(firstMs) / 1000.0;
            if (rest > kLongPreviewSeconds) {
                const qint64 asked = clock();
                switch (askLongPreview(total - 1, rest)) {
                case LongPreviewAnswer::Render:
                    break;
                case LongPreviewAnswer::Settings:
                    return RunEnd::Restart;
                case LongPreviewAnswer::Cancel:
                    return RunEnd::Cancelled;
                }
                // The time the question was open is no rendering time.
                runStart += clock() - asked;
            }
        }
        progress.setLabelText(remainingText(total, i - first + 1, clock() - runStart));
        // The value stays below the maximum: with 10 frames the last one is 9. At the maximum
        // QProgressDialog resets and hides itself, but it is still needed for the encoding.
        progress.setValue(i - first);
        if (progress.wasCanceled())
            break;
        // Lets the frame view repaint and a click on Stop arrive before the next frame.
        QCoreApplication::processEvents();
    }
    return RunEnd::Done;
}

// A picture that cannot be saved is logged and the run goes on; the view shows it all the same.
void VPreviewWindow::writeFrame(QImage& image, int index)
{
    const QString path = QDir(folder->path()).filePath(previewFrameFileName(index));
    if (!image.save(path, "JPG", 100))
        qWarning().noquote() << QStringLiteral("Animation preview: could not write %1").arg(path);
    frameView->setPixmap(QPixmap::fromImage(image));
}

QString VPreviewWindow::remainingText(int total, int done, qint64 elapsedMs)
{
    if (done <= 0)
        return tr("Calculating seconds remaining");
    // The frames left take as long each as the frames done took on average.
    const double seconds = double(total - done) * (double(elapsedMs) / double(done)) / 1000.0;
    return QString::number(qint64(std::floor(seconds + 0.5))) + tr(" seconds remaining");
}

// Sets video only when everything worked; on a failure error holds the text shown to the user.
bool VPreviewWindow::encode(double fps, int frames, QString& error)
{
    if (frames == 0) {
        error = tr("No frame was rendered.");
        return false;
    }
    QString shipped;
    const QString program = findVideoEncoder(context->applicationFolder(), &shipped);
    if (program.isEmpty()) {
        error = tr("Could not find the video encoder %1").arg(shipped);
        return false;
    }
    // The arguments name the pictures and the video without a path, so the frames' folder is
    // handed over for them.
    if (!runVideoEncoder(program, previewEncoderArguments(fps), folder->path(), kEncoderLimitMs, error))
        return false;
    // A run that reports no error is not enough: the file has to exist and hold something before
    // it counts as the video.
    const QFileInfo made(QDir(folder->path()).filePath(previewVideoFileName()));
    if (!made.isFile() || made.size() == 0) {
        error = tr("The video encoder wrote no video.");
        return false;
    }
    video = made.absoluteFilePath();
    return true;
}

void VPreviewWindow::removeFrames()
{
    const QDir frames(folder->path());
    for (const QString& name : frames.entryList({QStringLiteral("*.jpg")}, QDir::Files))
        QFile::remove(frames.filePath(name));
}

void VPreviewWindow::startPlayback()
{
    // From here on there is something to lose, so closing asks until the video has been saved.
    saved = false;
    videoPlayer->setSource(video);
    videoPlayer->play();
    showPauseIcons();
    pages->setCurrentIndex(1);
}

void VPreviewWindow::showPlayIcons()
{
    playPush->setIcon(twoStateIcon(QStringLiteral(":ui/timeline/animation_play_icon_inactive.png"),
                                   QStringLiteral(":ui/timeline/animation_play_icon_hover.png")));
    playPush->setToolTip(tr("Play"));
}

void VPreviewWindow::showPauseIcons()
{
    playPush->setIcon(twoStateIcon(QStringLiteral(":ui/timeline/animation_pause_icon_inactive.png"),
                                   QStringLiteral(":ui/timeline/animation_pause_icon_hover.png")));
    playPush->setToolTip(tr("Pause"));
}

// The button shows what the next press does, not the present state: pausing brings the play icon
// and playing the pause icon.
void VPreviewWindow::onPlaybackPressed()
{
    if (videoPlayer->isPlaying()) {
        videoPlayer->pause();
        showPlayIcons();
    } else {
        videoPlayer->play();
        showPauseIcons();
    }
}

void VPreviewWindow::onPlaybackFinished()
{
    // Back at the start, the next press on play shows the video from its beginning.
    videoPlayer->setPosition(0);
    // The player has been moved already; a slider that signalled would seek a second time.
    const QSignalBlocker quiet(seek);
    seek->setValue(0);
    showPlayIcons();
}

void VPreviewWindow::onSaveVideo()
{
    // The menu entry is there while frames still render; until encode has set the path it does
    // nothing.
    if (video.isEmpty())
        return;
    const VConfigurationContext* configuration = context->configuration();
    const QString root = configuration ? configuration->resourceRootFolder : QString();
    const QString proposed = QDir(root).filePath(QStringLiteral("Vistrel Animation.avi"));
    const QString target =
        VPromptService::saveFileName(this, tr("Save video to"), proposed, QStringLiteral(".avi (*.avi)"));
    // A cancelled dialog leaves saved as it was, which confirmClose reads after its call.
    if (target.isEmpty())
        return;
    QString error;
    if (!copyThroughSaveFile(video, target, error)) {
        VPromptService::warning(tr("The video could not be saved to\n%1\n%2").arg(target, error), this,
                                tr("Save video to"));
        return;
    }
    // Set only after the copy is complete, since it lets the window close without a question.
    saved = true;
    const QUrl place = QUrl::fromLocalFile(QFileInfo(target).absolutePath());
    if (const FolderOpener& open = folderOpener())
        open(place);
    else
        QDesktopServices::openUrl(place);
}

bool VPreviewWindow::confirmClose()
{
    if (saved || closeConfirmed)
        return true;
    const VPromptService::Button answer = VPromptService::question(
        tr("Are you sure you want to close the preview window without saving the animation?"),
        VPromptService::Yes | VPromptService::No, VPromptService::No, this, tr("Close Preview"));
    if (answer == VPromptService::Yes)
        return true;
    // No does not mean staying: it leads to the save dialog, and the window closes if the video
    // was saved. If the user cancels there or the copy fails, it stays open.
    onSaveVideo();
    return saved;
}

void VPreviewWindow::closeEvent(QCloseEvent* event)
{
    if (!confirmClose()) {
        event->ignore();
        return;
    }
    // QDialog::closeEvent calls reject() on a visible dialog, which comes to the override below.
    // The flag keeps it from asking a second time.
    closeConfirmed = true;
    QDialog::closeEvent(event);
}

// Escape comes here without a close event, so the question has to be asked here as well.
void VPreviewWindow::reject()
{
    if (!confirmClose())
        return;
    closeConfirmed = true;
    QDialog::reject();
}
