// The render dialog's Output page: what is rendered (a still image, an animation or the
// turntable output "VistrelVR", each with its page in a stack), how the render runs (in this
// process, in the background, into the queue or to the network queue) and how many cores the
// render uses. It hands the dialog's requests on to the three output pages.
#pragma once
#include <QList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QPushButton;
class QStackedWidget;
class VContext;
class VRenderAnimationWidget;
class VRenderImageWidget;
class VRenderVRWidget;
struct VRender_parm;

class VRenderMainTab : public QWidget
{
    Q_OBJECT

  public:
    enum Output { StillImage = 0, Animation = 1, Turntable = 2 };
    enum Mode { RenderHere = 0, Background = 1, AddToQueue = 2, SendToNetwork = 3 };

    explicit VRenderMainTab(VContext* context, QWidget* parent = nullptr);

    // The core counts the CPU list offers on a machine with `cores` logical cores, ascending.
    static QList<int> coreChoices(int cores);
    // Fills the CPU list for `cores` logical cores and selects the configured count.
    void fillCoreList(int cores);

    void setRenderMode(int mode);
    int currentRenderMode() const { return mode; }
    void setNetworkAvailable(bool available);
    void showVR();
    void refreshVR();
    void applyOutputWidget();
    void reloadOutputWidgets();
    // The output pages show the render context's new record (another scene).
    void rebind();

    QString videoFolder() const;
    QString videoName() const;
    QString framesFolder() const;
    QString framesFileName() const;
    int videoFormat() const;
    double timelineFps() const;

    VRenderImageWidget* imagePage() const { return imageWidget; }
    VRenderAnimationWidget* animationPage() const { return animationWidget; }
    VRenderVRWidget* turntablePage() const { return vrWidget; }
    QStackedWidget* outputStack() const { return stack; }
    QPushButton* outputButton(int output) const;
    QAbstractButton* modeButton(int mode) const;
    QComboBox* coreList() const { return cores; }
    QCheckBox* realtimeSettingsBox() const { return useRealtime; }

  public slots:
    void renderModeClicked(int id);
    void renderOutputClicked(int id);
    void updateAnimationButton();
    void useRealtimeSettingsClicked(bool value);
    void renderCoresActivated(int index);

  signals:
    void renderMode(int mode, int oldMode);
    void renderingAction(bool on);
    void refreshRegion();

  private:
    QWidget* buildOutputButtons();
    QWidget* buildPerformanceGroup();
    QWidget* buildModeGroup();
    void setTurntableEnabled(bool on);
    void checkCurrentModeButton();
    bool hasAnimations() const;
    const VRender_parm* record() const;

    VContext* context;
    VRenderImageWidget* imageWidget = nullptr;
    VRenderAnimationWidget* animationWidget = nullptr;
    VRenderVRWidget* vrWidget = nullptr;
    QStackedWidget* stack = nullptr;
    QPushButton* outputButtons[3] = {};
    QButtonGroup* modes = nullptr;
    QButtonGroup* outputs = nullptr;
    QCheckBox* useRealtime = nullptr;
    QComboBox* cores = nullptr;
    int mode = RenderHere;
};
