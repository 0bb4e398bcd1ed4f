// The Output tab's turntable page: frame grid or animation frames, angle ranges, output name,
// folder, size, format and quality, the web viewer's options and the FTP deployment target.
// It edits the render context's turntable record in place and stores it into the scene after
// every change; a few values go to the next render's record (through the render context's
// setters), the FTP defaults to the configuration and, for animation frames, the frame rate to
// the timeline.
#pragma once
#include "VOutputSize.h"

#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QToolButton;
class LineEdit;
class VAccordionWidget;
class VContext;
class VDirEdit;
class VDoubleSliderEdit;
class VFileEdit;
class VFolderTimeline;
class VIntegerSliderEdit;
class VRotationCenterChooser;
class VTimeline;
class VVRSettings;
struct VRender_parm;

class VRenderVRWidget : public QWidget
{
    Q_OBJECT

  public:
    // Renders the quality preview with this record; true when the image was written.
    using PreviewRenderer = std::function<bool(VRender_parm&)>;

    explicit VRenderVRWidget(VContext* context, QWidget* parent = nullptr);
    ~VRenderVRWidget() override;

    void updateFromSettings();
    // The turntable record holds another scene's settings: every control shows them, nothing
    // of the last scene's stays (a name, an FTP target).
    void rebind();
    // The scene goes: until rebind() nothing is stored into the render API, which is soon the
    // next scene's (the view's new size arrives before that scene's settings are shown).
    void unbind() { bound = false; }
    // The turntable name becomes the next render's output file name.
    void applyOutputName();
    // After a render: the name's trailing number becomes the configuration's screenshot number.
    void nextName();

    // Tests render the preview without the engine.
    void setPreviewRenderer(PreviewRenderer renderer) { previewRenderer = std::move(renderer); }

    double aspectRatio() const { return aspect; }
    VVRSettings& settings() const { return *vr; }

    // The controls, for the dialog and the tests.
    QCheckBox* framesEnabledBox() const { return framesEnabled; }
    QButtonGroup* timeRangeGroup() const { return timeRange; }
    QCheckBox* loopBox() const { return loopCheck; }
    VIntegerSliderEdit* horizontalFramesEdit() const { return hFramesEdit; }
    VIntegerSliderEdit* verticalFramesEdit() const { return vFramesEdit; }
    QLabel* imageCountLabel() const { return imageCount; }
    QLabel* horizontalIncrementLabel() const { return hIncrement; }
    QLabel* verticalIncrementLabel() const { return vIncrement; }
    QLabel* fpsLabel() const { return fpsValue; }
    QLabel* durationLabel() const { return durationValue; }
    VFileEdit* nameEdit() const { return nameField; }
    VDirEdit* folderEdit() const { return folderField; }
    QLineEdit* widthEdit() const { return widthField; }
    QLineEdit* heightEdit() const { return heightField; }
    QComboBox* formatList() const { return formats; }
    QCheckBox* alphaBox() const { return alphaCheck; }
    QSlider* qualitySlider() const { return qualitySliderControl; }
    QLineEdit* qualityEdit() const { return qualityField; }
    QPushButton* previewButton() const { return preview; }
    QCheckBox* iBooksBox() const { return iBooksCheck; }
    QComboBox* iBooksResolutionList() const { return iBooksResolution; }
    VDoubleSliderEdit* uAngleBeginEdit() const { return uBegin; }
    VDoubleSliderEdit* uAngleEndEdit() const { return uEnd; }
    VDoubleSliderEdit* vAngleBeginEdit() const { return vBegin; }
    VDoubleSliderEdit* vAngleEndEdit() const { return vEnd; }
    QGroupBox* loadingGroup() const { return loadingBox; }
    QLabel* loadingIconNameLabel() const { return loadingIconName; }
    QLabel* loadingIconPreviewLabel() const { return loadingIconPreview; }
    QLineEdit* divNameEdit() const { return divName; }
    QGroupBox* zoomGroup() const { return zoomBox; }
    VRotationCenterChooser* rotationCenterChooser() const { return centerChooser.get(); }
    QGroupBox* ftpGroup() const { return ftpBox; }
    LineEdit* ftpHostEdit() const { return ftpHost; }
    QSpinBox* ftpPortBox() const { return ftpPort; }
    LineEdit* ftpRemoteRootEdit() const { return ftpRemoteRoot; }
    QCheckBox* anonymousLoginBox() const { return anonymousLogin; }
    LineEdit* ftpUsernameEdit() const { return ftpUsername; }
    LineEdit* ftpPasswordEdit() const { return ftpPassword; }
    QCheckBox* confirmDeployBox() const { return confirmDeploy; }
    QCheckBox* genTagBox() const { return genTag; }
    QCheckBox* embedSettingsBox() const { return embedSettings; }
    QPushButton* testFtpButton() const { return testFtp; }

    bool ftpSettingsValid() const;

  public slots:
    void vrSettingChanged();
    void onVRNameEdited();
    void viewportWidthChanged();
    void viewportHeightChanged();
    void uAngleBeginChanged();
    void uAngleEndChanged();
    void vAngleBeginChanged();
    void vAngleEndChanged();
    void rotationCenterMode(int mode);
    void selectedNodeId(int id);
    void showLoading();
    void folderClicked();
    void onVRFormatChanged(int index);
    void onVRFormatAlphaToggled(bool on);
    void onQualitySliderChanged(int value);
    void onQualityEditChanged();
    void onVRIBooksWidgetChanged(int state);
    void onVRIBooksResolutionChanged(int index);
    void onFramesEnabledToggled(bool on);
    void onTimeRangeClicked(int id);
    void onAnimationLoopChanged(int state);
    void onNewTimeline(VTimeline* timeline, VFolderTimeline* parent);
    void onRemoveTimeline(VTimeline* timeline, VFolderTimeline* parent);
    void loadingIconChooseClicked();
    void loadingIconClearClicked();
    void qualityPreview();
    void update_resolution();

    void onFtpToggled(bool on);
    void onFtpEntryEditFinished();
    void onPortChanged(int port);
    void onAnonymousLoginChanged(int state);
    void onConfirmDeployChanged(int state);
    void onGenTagChanged(int state);
    void onEmbedSettingsChanged(int state);
    void onTestFtpSettings();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void buildRotationGroup(QLayout* page);
    QGroupBox* buildSmoothnessGroup();
    QGroupBox* buildAngleGroup();
    QGroupBox* buildOutputGroup();
    VAccordionWidget* buildAdvancedSection();
    QGroupBox* buildLoadingGroup();
    QGroupBox* buildFtpGroup();
    void connectControls();
    void connectAnimationControls();
    void connectOutputControls();
    void connectFtpControls();

    // Controls into the record, the record into the scene, then the information labels.
    void readSettings();
    void readFtpSettings();
    void refreshLabels();
    // Shows or hides the controls of animation frames (no change to the record).
    void showAnimationMode(bool on);
    void setLoadingIcon(const QString& path);
    void updateAnimationAvailability();
    void framesFromTimeline();
    void applyAnimationFrameRate();
    // Seconds of the chosen time range (whole timeline or work area).
    double animationDuration() const;
    void setQualitySliderRange(int maximum);
    // Renders through the scene manager and waits for the output thread to finish.
    static PreviewRenderer defaultPreviewRenderer(VContext* context);

    void applyFtpSettings();
    // The record of the next render, read where it is used (it changes with the scene).
    const VRender_parm& nextSettings() const;
    void loadFtpControls();
    // Empties the FTP controls (the configuration's port, root and choices stay shown).
    void clearFtpControls();
    void resetFtpControls();
    // The name a turntable of the scene gets until one is typed: "<scene>_VR.<number>".
    QString proposedName() const;
    // The size typed into one field; the side typed last holds and the other follows the aspect.
    void takeTypedSize(VOutputSize::Side side);
    // The Name field's note: whether the name is numbered or kept as typed.
    void showNameNote();

    VContext* context;
    VVRSettings* vr;
    std::unique_ptr<VVRSettings> ownSettings;
    double aspect = 1.0;
    // The controls show the current scene's settings.
    bool bound = true;
    VOutputSize::Side sizeLead = VOutputSize::Width;
    QLabel* nameNote = nullptr;
    PreviewRenderer previewRenderer;

    std::unique_ptr<VRotationCenterChooser> centerChooser;
    QCheckBox* framesEnabled = nullptr;
    QLabel* timeRangeLabel = nullptr;
    QRadioButton* entireDuration = nullptr;
    QRadioButton* workArea = nullptr;
    QButtonGroup* timeRange = nullptr;
    QCheckBox* loopCheck = nullptr;
    VIntegerSliderEdit* hFramesEdit = nullptr;
    VIntegerSliderEdit* vFramesEdit = nullptr;
    QLabel* imageCount = nullptr;
    QLabel* hIncrement = nullptr;
    QLabel* vIncrement = nullptr;
    QLabel* fpsCaption = nullptr;
    QLabel* fpsValue = nullptr;
    QLabel* durationCaption = nullptr;
    QLabel* durationValue = nullptr;

    VFileEdit* nameField = nullptr;
    VDirEdit* folderField = nullptr;
    QToolButton* folderButton = nullptr;
    QLineEdit* widthField = nullptr;
    QLineEdit* heightField = nullptr;
    QComboBox* formats = nullptr;
    QCheckBox* alphaCheck = nullptr;
    QSlider* qualitySliderControl = nullptr;
    QLineEdit* qualityField = nullptr;
    QPushButton* preview = nullptr;
    QCheckBox* iBooksCheck = nullptr;
    QComboBox* iBooksResolution = nullptr;

    VDoubleSliderEdit* uBegin = nullptr;
    VDoubleSliderEdit* uEnd = nullptr;
    VDoubleSliderEdit* vBegin = nullptr;
    VDoubleSliderEdit* vEnd = nullptr;

    QCheckBox* downScale = nullptr;
    QCheckBox* downScaleButton = nullptr;
    QCheckBox* playButton = nullptr;
    QCheckBox* fullscreen = nullptr;
    QGroupBox* advancedOptions = nullptr;
    QGroupBox* loadingBox = nullptr;
    QLabel* loadingIconPreview = nullptr;
    QLabel* loadingIconName = nullptr;
    QPushButton* loadingBrowse = nullptr;
    QPushButton* loadingReset = nullptr;
    QGroupBox* divGroup = nullptr;
    QLineEdit* divName = nullptr;
    VIntegerSliderEdit* damping = nullptr;
    VIntegerSliderEdit* sensitivity = nullptr;
    QGroupBox* zoomBox = nullptr;
    VIntegerSliderEdit* zoomEdit = nullptr;

    QGroupBox* ftpBox = nullptr;
    LineEdit* ftpHost = nullptr;
    QSpinBox* ftpPort = nullptr;
    LineEdit* ftpRemoteRoot = nullptr;
    QCheckBox* anonymousLogin = nullptr;
    LineEdit* ftpUsername = nullptr;
    LineEdit* ftpPassword = nullptr;
    QCheckBox* confirmDeploy = nullptr;
    QCheckBox* genTag = nullptr;
    QCheckBox* embedSettings = nullptr;
    QPushButton* testFtp = nullptr;
};
