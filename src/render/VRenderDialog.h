// The "Render options" window every final render starts from: a still image, an animation or
// the turntable output, rendered in this process, as a background process, into the local
// queue or on the network queue. A list of pages on the left (Output, Quality, Queue, Region,
// Network, Passes) edits the render context's record through its setters; the one button under
// the page stack runs the chosen action. The main window makes it once and keeps it for the
// program's life; closing hides it, and each new scene's record is taken up by rebind().
#pragma once
#include "VTurntableRenderHost.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class LocalConnection;
class QFileInfo;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QUrl;
class QTimer;
class VContext;
class VRenderMainTab;
class VRenderNetworkTab;
class VRenderPassesTab;
class VRenderQualityTab;
class VRenderQueueTab;
class VRenderRegionTab;
class VTurntableServices;
class VVRSettings;
struct VRender_parm;

class VRenderDialog : public QDialog, public VTurntableRenderHost
{
    Q_OBJECT

  public:
    enum Page {
        OutputPage = 0,
        QualityPage = 1,
        QueuePage = 2,
        RegionPage = 3,
        NetworkPage = 4,
        PassesPage = 5
    };
    // What the last render in this process started, for renderingDone.
    enum RenderKind { StillKind = 0, AnimationKind = 1, TurntableKind = 2 };

    // context null: the application's context.
    explicit VRenderDialog(QWidget* parent, VContext* context = nullptr);
    ~VRenderDialog() override;

    // The record's start-up values (folder, size, time range, frame names, region, the first
    // output name and the realtime quality floor).
    void initRenderParm();
    // The render context holds another scene's record: its start-up values, and every page
    // shows it.
    void rebind();
    // The scene goes (before the next one loads): the pages store nothing into the render API
    // until rebind().
    void unbind();
    // Appends the image format's extension when the name holds it nowhere (any case).
    static void ensureExtension(std::string& name, int outputType);

    bool validateSettings();
    bool renderNow();
    void renderInBackground();
    bool renderVR();
    bool confirmVROverwrite();
    bool announceSavedRender(bool ok);
    bool finishAnimation(bool ok);
    bool finishVR(bool ok);

    void showVRSettings() override;
    void refreshVRSettings() override;
    bool renderVRNow() override;
    // After the scene was saved under a new name.
    void updateOutputName();

    // Opens a folder in the desktop's file browser (tests record it instead).
    using FolderOpener = std::function<void(const QUrl&)>;
    static void setFolderOpener(FolderOpener opener);
    // Runs the video encoder in its work folder; false when it failed, with a message unless the
    // runner told the user itself (the default one shows the encoding dialog).
    using EncoderRunner = std::function<bool(const QString& program, const QStringList& args,
                                             const QString& folder, QString& error)>;
    void setEncoderRunner(EncoderRunner runner) { encoderRunner = std::move(runner); }

    QString outputPath() const { return lastOutputPath; }
    int renderKind() const { return kind; }
    VRenderMainTab* outputPage() const { return mainTab; }
    VRenderQualityTab* qualityPage() const { return qualityTab; }
    VRenderRegionTab* regionPage() const { return regionTab; }
    VRenderPassesTab* passesPage() const { return passesTab; }
    VRenderQueueTab* queuePage() const { return queueTab; }
    VRenderNetworkTab* networkPage() const { return networkTab; }
    LocalConnection* networkConnection() const { return connection; }
    QListWidget* pageList() const { return list; }
    QStackedWidget* pageStack() const { return stack; }
    QPushButton* actionButton() const { return action; }

    using QDialog::timerEvent;

  public slots:
    bool addToQueue();
    void actionClicked();
    void renderAction();
    void addNetworkJob(bool addAndSendCurrent = false);
    void timerEvent();
    void setCurrentWidget(int index);
    void renderMode(int mode, int oldMode);
    void renderingAction(bool on);
    void renderingDone(bool ok);
    // The network queue's connection: the dialog takes it over and deletes it.
    void onNewConnection(LocalConnection* conn);
    void onTrayDisconnected(LocalConnection* conn);

  signals:
    // Before a job joins the queue: the main window stores the view as the scene's icon.
    void saveIconData();
    void opened();
    void closed();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    // The queue and network pages and what the dialog asks of them.
    VRenderQueueTab* createQueuePage();
    VRenderNetworkTab* createNetworkPage();
    void processQueue();
    void queueJobAdded();
    bool networkQueueInstalled() const;
    void sendSelectedJobsToNetwork(bool addAndSendCurrent);
    void networkConnectionChanged();
    LocalConnection* queueLink();

    void buildPages();
    void connectPages();
    bool checkImageSize(const VRender_parm& parm);
    // The checks of validateSettings that settle the record's values in `parm`.
    bool checkSettings(VRender_parm& parm);
    bool checkTurntable(VRender_parm& parm);
    bool checkOutputFolders(VRender_parm& parm);
    bool finishAnimationSettings(VRender_parm& parm);
    void applyQualityMode(VRender_parm& parm);
    void copyRealtimeQuality(VRender_parm& parm);
    void notifyEnvironmentPlugins();
    void encodeMovie(const VRender_parm& parm);
    // After a turntable's output was written (or not): the failure told, else the widget notice
    // and the FTP deployment when one is configured.
    void publishTurntable(VTurntableServices& services, VVRSettings& turntable, bool written,
                          bool iBooksWritten);
    // After an animation turntable's frames were rendered into framesFolder: the page assembled
    // from them and published, or the frames removed when the render failed.
    void finishAnimationTurntable(bool ok, const QString& framesFolder);
    // This render's frames, then the frames folder and its parent when they are left empty.
    void removeFramesFolder(const QString& framesFolder, const QList<QFileInfo>& frames);
    bool saveRequested() const;
    void advanceOutputName();
    void startFinalRender(bool on);
    QString sceneFolder() const;
    // The record of the next render, read where it is used (it changes with the scene).
    const VRender_parm& settings() const;

    VContext* context;
    QStackedWidget* stack = nullptr;
    QListWidget* list = nullptr;
    VRenderMainTab* mainTab = nullptr;
    VRenderQualityTab* qualityTab = nullptr;
    VRenderQueueTab* queueTab = nullptr;
    VRenderRegionTab* regionTab = nullptr;
    VRenderNetworkTab* networkTab = nullptr;
    VRenderPassesTab* passesTab = nullptr;
    QPushButton* action = nullptr;
    QString lastOutputPath;
    int kind = StillKind;
    // A render this dialog started runs on the output thread.
    bool awaitingRender = false;
    int turntableOutputType = 0;
    QString turntableWorkFolder;
    LocalConnection* connection = nullptr;
    EncoderRunner encoderRunner;
};
