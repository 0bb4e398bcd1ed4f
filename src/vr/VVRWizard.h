// The turntable wizard: a tool window that leads through the turntable settings one page at a
// time (type, rotation centre, initial view, frame grid or animation range, output) and ends by
// handing the render to the render dialog. It edits the render context's turntable settings in
// place and moves the realtime camera while the user chooses.
#pragma once
#include "VCameraRecord.h"

#include <QDialog>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class VContext;
class VTurntableRenderHost;
class VVRSettings;
class VVRWizardBackNextInf;

class VVRWizard : public QDialog
{
    Q_OBJECT

  public:
    // Fixed stack indices of the pages.
    enum PageIndex {
        StartPage = 0,
        CenterPage = 1,
        CameraPage = 2,
        FramesPage = 3,
        OutputPage = 4,
        AnimationPage = 5
    };

    VVRWizard(QWidget* parent, VTurntableRenderHost* renderDialog, VContext* context = nullptr);
    ~VVRWizard() override;

    // Back to the first page; the settings and the pages keep their state.
    void restart();
    void setHeading(const QString& text);
    // What a page wants of Next; Next stays off while the render dialog is called.
    void setNextEnabled(bool enabled);
    // Hands the render to the render dialog; false when it refused.
    bool renderNow();

    VContext* applicationContext() const { return context; }
    VVRSettings& settings() const;

    int currentIndex() const;
    QWidget* page(int index) const;
    QLabel* headingLabel() const { return heading; }
    QPushButton* cancelButton() const { return cancelPush; }
    QPushButton* backButton() const { return backPush; }
    QPushButton* nextButton() const { return nextPush; }
    QPushButton* renderOptionsButton() const { return renderOptionsPush; }

  signals:
    void opened();
    void closed();

  public slots:
    void cancel();
    void renderSettingsButton();
    void back();
    void next();

  protected:
    // No key closes the wizard or presses one of its buttons.
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    VVRWizardBackNextInf* currentPage() const;
    int activeCameraChildCount() const;
    int indexAfter(int index) const;
    int indexBefore(int index) const;
    void showIndex(int index);
    bool refuseName();
    void unlockCamera();
    // The camera as the wizard found it: kept from the opening until the wizard ends.
    void recordOpeningCamera();
    // Cancel: the camera goes back to where it was, as if the wizard had not moved it.
    void restoreOpeningCamera();
    // Any other end: a camera the wizard moved is one step to undo and an unsaved change.
    void commitCameraMove();

    VContext* context;
    VTurntableRenderHost* renderDialog;
    QLabel* heading = nullptr;
    QStackedWidget* stack = nullptr;
    QPushButton* cancelPush = nullptr;
    QPushButton* backPush = nullptr;
    QPushButton* nextPush = nullptr;
    QPushButton* renderOptionsPush = nullptr;
    bool rendering = false;
    bool nextWanted = false;
    std::optional<VCameraRecord> openingCamera;
};
