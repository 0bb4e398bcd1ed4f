// The strip of small controls at the top of the main window: render cores, pause, scene-set
// and camera stepping, camera lock and left-button mode, the focal length as a slider and a
// number, the material-template and HDRI editors, NURBS and performance modes, the turntable
// wizard and the button that returns to a linked CAD application. The controls act on the
// render and camera contexts and follow their signals back, so they show the current state
// whoever changed it.
#pragma once
#include "VCameraContext.h"
#include "VConfigurationContext.h"

#include <QToolBar>

#include <functional>
#include <memory>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QSlider;
class QToolButton;
class VConfigurationContext;
class VContext;
class VDesktopWindows;

class VOptionsToolBar : public QToolBar
{
    Q_OBJECT

  public:
    // coreCount is the number of logical cores the cores list is made for.
    explicit VOptionsToolBar(VContext* context, int coreCount = VConfigurationContext::usableCores());
    ~VOptionsToolBar() override;

    // The link-application text "Name,process id": the name before the last ',', the number
    // after it read as C's strtol with base 0. False when there is no ',' or the id is 0.
    static bool parseLinkText(const QByteArray& text, QString& name, long& processId);
    // The core counts offered on a machine with n logical cores, ascending.
    static QList<int> coreCounts(int n);

    // Connections to the render and camera contexts; called once they exist.
    void connectSignals();
    // Where windows are raised from (tests give a fake); the default asks the window manager.
    void setDesktopWindows(std::unique_ptr<VDesktopWindows> windows);
    // Where the link-application text is read from (tests give their own); the default reads
    // the engine's scene options.
    void setLinkTextReader(std::function<QByteArray()> reader) { linkTextReader = std::move(reader); }

    QComboBox* coresBox() const { return coresCombo; }
    QToolButton* pause() const { return pauseButton; }
    QToolButton* performance() const { return performanceButton; }
    QToolButton* nurbs() const { return nurbsButton; }
    QToolButton* link() const { return linkButton; }
    QAction* linkToolAction() const { return linkAction; }
    QToolButton* cameraLock() const { return cameraLockButton; }
    QToolButton* materialTemplate() const { return materialTemplateButton; }
    QToolButton* hdriEditor() const { return hdriEditorButton; }
    QToolButton* vrWizard() const { return vrButton; }
    QButtonGroup* cameraModes() const { return cameraModeGroup; }
    QSlider* perspective() const { return perspectiveSlider; }
    QLineEdit* perspectiveText() const { return perspectiveEdit; }

  public slots:
    void refreshSettings();
    void sceneReset();
    void raiseLinkApplication(bool);
    void coresSelected(int index);
    void renderPausedToggled();
    void performanceModeClicked(bool checked);
    void cameraUpdated();
    void perspectiveEditUpdated();
    void perspectiveSliderUpdated(int val);
    void cameraLeftButtomMode(int id);
    void cameraLeftButtomModeUpdated(VCameraMoveMode mode);
    void cameraLockClicked(bool checked);

  signals:
    void showHDRIEditor();
    void previousCamera();
    void nextCamera();
    void previousSceneSet();
    void nextSceneSet();
    void vr();
    void showMaterialTemplate();

  private:
    QToolButton* addPictureButton(const char* stem, bool withActive, const char* tooltip, bool checkable);
    void addCoresList(int coreCount);
    void addCameraControls();
    void addPerspectiveControls();
    void addEditorButtons();
    void showLinkApplication(const QString& name);
    VConfigurationContext* config() const;
    QByteArray readLinkText() const;

    VContext* context;
    QButtonGroup* cameraModeGroup = nullptr;
    QToolButton* performanceButton = nullptr;
    QToolButton* nurbsButton = nullptr;
    QToolButton* pauseButton = nullptr;
    QToolButton* linkButton = nullptr;
    QToolButton* materialTemplateButton = nullptr;
    QToolButton* hdriEditorButton = nullptr;
    QToolButton* cameraLockButton = nullptr;
    QToolButton* vrButton = nullptr;
    QAction* linkAction = nullptr;
    QComboBox* coresCombo = nullptr;
    QSlider* perspectiveSlider = nullptr;
    QLineEdit* perspectiveEdit = nullptr;
    std::unique_ptr<VDesktopWindows> desktopWindows;
    std::function<QByteArray()> linkTextReader;
};
