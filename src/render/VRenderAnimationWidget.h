// The Output tab's page for an animation: the pixel size, kept at the realtime view's aspect
// ratio while the aspect lock is on, the part of the timeline to render with its frames and duration, and the
// video and frame-image outputs. Edits go to the render context's record through its setters; the video name,
// folder and format stay in the page until the dialog reads them before a render.
#pragma once
#include "VOutputSize.h"
#include "VRenderFrameRange.h"
#include "VRenderPresetMenu.h"

#include <QWidget>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class VAspectLockBox;
class VContext;
class VDirEdit;
class VFileEdit;
struct VRender_parm;

class VRenderAnimationWidget : public QWidget
{
    Q_OBJECT

  public:
    explicit VRenderAnimationWidget(VContext* context);

    QString videoFolder() const;
    QString videoName() const;
    QString framesFolder() const;
    // The frames name as a template for the record's image format.
    QString framesFileName() const;
    int videoFormat() const;
    // frame_files and file_name from the two Name fields.
    void storeFileNames();
    // Every field shows the record again (another scene brought another record).
    void refresh();
    // Video name and folders follow the record's file name (after the dialog advanced it).
    void refreshFileNames();

    QLineEdit* widthEdit() const { return widthField; }
    QLineEdit* heightEdit() const { return heightField; }
    QLineEdit* firstFrameEdit() const { return firstField; }
    QLineEdit* lastFrameEdit() const { return lastField; }
    QLabel* durationLabel() const { return durationValue; }
    QLabel* framesLabel() const { return framesValue; }
    QButtonGroup* timeRangeGroup() const { return rangeGroup; }
    VFileEdit* videoNameEdit() const { return videoNameField; }
    VFileEdit* framesNameEdit() const { return framesNameField; }
    VDirEdit* videoFolderEdit() const { return videoFolderField; }
    VDirEdit* framesFolderEdit() const { return framesFolderField; }
    QComboBox* videoFormatList() const { return videoFormats; }
    QComboBox* framesFormatList() const { return framesFormats; }
    QCheckBox* alphaBox() const { return alphaCheck; }
    QMenu* presetMenu() { return presets.menu(); }

  public slots:
    void checkAlphaUpdated();
    void fileUpdated();
    void folderUpdated();
    void folderClicked();
    void framesType(int index);
    void videoType(int index);
    void timeRangeClicked(int id);
    void framesBeginUpdated();
    void framesEndUpdated();
    void fpsUpdated();
    void workareaUpdated();
    void durationUpdated();
    void resolutionUpdated();
    void menuResolution(QAction* action);
    void update_resolution();
    // The lock on: the size follows the view's aspect ratio again from the side typed last.
    void aspectLockToggled(bool on);
    void timelineNumberChanged();
    void videoOutputClicked();
    void framesOutputClicked();

  signals:
    void updateAnimationButton();
    void refreshRegion();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QLayout* buildRangeGrid();
    QGroupBox* buildVideoGroup();
    QGroupBox* buildFramesGroup();
    void connectControls();
    void connectTimeline();
    VTimelineSpan timelineSpan() const;
    void showRangeLabels(int frames, float seconds);
    void showPixels();
    void showAlphaFor(int outputType);
    // The record of the next render, read where it is used (it changes with the scene).
    const VRender_parm& settings() const;

    VContext* context;
    double aspect = 1.0;
    // The side of the size typed last: it holds while the other follows the aspect.
    VOutputSize::Side lead = VOutputSize::Width;
    VAspectLockBox* aspectLock = nullptr;
    VFileEdit* videoNameField = nullptr;
    VFileEdit* framesNameField = nullptr;
    VDirEdit* videoFolderField = nullptr;
    VDirEdit* framesFolderField = nullptr;
    QToolButton* videoFolderButton = nullptr;
    QToolButton* framesFolderButton = nullptr;
    QPushButton* presetButton = nullptr;
    QComboBox* videoFormats = nullptr;
    QComboBox* framesFormats = nullptr;
    QLineEdit* widthField = nullptr;
    QLineEdit* heightField = nullptr;
    QLineEdit* firstField = nullptr;
    QLineEdit* lastField = nullptr;
    QLabel* rangeColon = nullptr;
    QLabel* durationValue = nullptr;
    QLabel* framesValue = nullptr;
    QButtonGroup* rangeGroup = nullptr;
    QCheckBox* alphaCheck = nullptr;
    QGroupBox* videoGroup = nullptr;
    QGroupBox* framesGroup = nullptr;
    VRenderPresetMenu presets;
};
