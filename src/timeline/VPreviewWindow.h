// The animation preview dialog: steps the timeline through its work area, lets the realtime
// renderer refine each frame for a while, writes the frames as JPEG pictures into a folder of
// its own, has the video encoder make a video of them, plays the video and saves it on request.
// It renders once, as soon as its event loop runs (exec).
#pragma once
#include <QDialog>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QCloseEvent;
class QEvent;
class QLabel;
class QProgressDialog;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTemporaryDir;
class QToolButton;
class QUrl;
class VContext;
class VPreviewPlayer;

class VPreviewWindow : public QDialog
{
    Q_OBJECT

  public:
    // The event the dialog posts itself to start rendering.
    static constexpr int kProcessFramesEvent = 1001;
    // How long the encoder may run before it is stopped.
    static constexpr int kEncoderLimitMs = 30000;
    // A preview whose frames still to render take longer than this asks first: limited by time
    // before it starts, limited by realtime frames once the first frame told how long one takes.
    static constexpr double kLongPreviewSeconds = 120.0;

    explicit VPreviewWindow(QWidget* parent);
    ~VPreviewWindow() override;

    // Makes the player for a new dialog (its video widget a child of the given widget); the
    // default decodes with ffmpeg (VFfmpegPreviewPlayer). An empty function restores the default.
    using PlayerFactory = std::function<VPreviewPlayer*(QWidget* parent)>;
    static void setPlayerFactory(PlayerFactory factory);
    // Opens a folder in the desktop's file browser; an empty function restores the default.
    using FolderOpener = std::function<void(const QUrl&)>;
    static void setFolderOpener(FolderOpener opener);
    // The milliseconds of a monotonic clock the frames are timed by (tests step it); an empty
    // function restores the wall clock.
    using Clock = std::function<qint64()>;
    static void setClock(Clock clock);

    // The video made, empty until one was.
    const QString& videoPath() const { return video; }
    // False from the moment a video exists until it was saved.
    bool isSaved() const { return saved; }
    VPreviewPlayer* player() const { return videoPlayer; }
    QToolButton* playButton() const { return playPush; }
    QPushButton* closeButton() const { return closePush; }
    QSlider* seekSlider() const { return seek; }
    QStackedWidget* pageStack() const { return pages; }
    QLabel* frameLabel() const { return frameView; }

  public slots:
    void processFrames();
    void onPlaybackPressed();
    void onPlaybackFinished();
    void onSaveVideo();
    // Escape asks like the close button does.
    void reject() override;

  protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // The renderer's state the preview changes, and the timeline's frame.
    struct RenderState {
        QSize resolution;
        bool previewFrameMode = false;
        bool gpuDisplay = false;
        int currentFrame = 0;
    };

    void buildMenu();
    void buildPlayer();
    void updateSeekSteps();
    QSize realtimeSize() const;
    // Why rendering cannot start, or an empty text.
    QString refusal() const;
    // The answers to the question of a long preview.
    enum class LongPreviewAnswer { Render, Settings, Cancel };
    // How a run of the frames ended.
    enum class RunEnd { Done, Restart, Cancelled };
    // Tells how long the frames still to render take and asks whether to render them or lower
    // the limit per frame; Settings has run the timeline settings.
    LongPreviewAnswer askLongPreview(int frames, double seconds);
    // When the frames are limited by time and take long, tells how long and offers the timeline
    // settings to lower the time per frame; false when the user cancels.
    bool confirmLongPreview();
    RenderState enterPreviewMode(const QSize& size);
    void leavePreviewMode(const RenderState& state);
    // Renders the frames first to end - 1 into the folder and counts those written. Limited by
    // realtime frames, a preview whose first frame shows that the rest takes long asks first:
    // Restart after the timeline settings were run, Cancelled when the user cancels.
    RunEnd renderFrames(QProgressDialog& progress, int first, int end, const QSize& size, int& written);
    void writeFrame(QImage& image, int index);
    // "N seconds remaining" from the time the frames done took, measured.
    static QString remainingText(int total, int done, qint64 elapsedMs);
    // Runs the encoder over the frames written; false (and the reason in error) when no video came.
    bool encode(double fps, int frames, QString& error);
    void removeFrames();
    void startPlayback();
    void showPlayIcons();
    void showPauseIcons();
    // Whether the dialog may close: saved, or the user lets the unsaved video go.
    bool confirmClose();
    void failAndClose(const QString& text);

    VContext* context;
    QSlider* seek = nullptr;
    QStackedWidget* pages = nullptr;
    QLabel* frameView = nullptr;
    VPreviewPlayer* videoPlayer = nullptr;
    QToolButton* playPush = nullptr;
    QPushButton* closePush = nullptr;
    QString video;
    bool saved = true;
    bool started = false;
    bool closeConfirmed = false;
    std::unique_ptr<QTemporaryDir> folder;
};
