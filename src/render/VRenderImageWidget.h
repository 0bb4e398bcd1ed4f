// The Output tab's page for a still image: name, folder, format, alpha, and the pixel size, kept
// at the realtime view's aspect ratio while the aspect lock is on, with presets and a print size
// at a dots-per-inch value.
// Every edit goes to the render context's record through its setters; showing the page re-reads
// it.
#pragma once
#include "VOutputSize.h"
#include "VRenderPresetMenu.h"

#include <QWidget>

class QAction;
class QCheckBox;
class VAspectLockBox;
class QLabel;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class VContext;
class VDirEdit;
class VFileEdit;
struct VRender_parm;

class VRenderImageWidget : public QWidget
{
    Q_OBJECT

  public:
    explicit VRenderImageWidget(VContext* context);

    // Name field = the record's file name (after the dialog advanced it).
    void refreshFileName();
    // Every field shows the record again (another scene brought another record).
    void refresh();

    VFileEdit* nameEdit() const { return nameField; }
    VDirEdit* folderEdit() const { return folderField; }
    QComboBox* formatList() const { return formats; }
    QCheckBox* alphaBox() const { return alphaCheck; }
    VAspectLockBox* aspectLockBox() const { return aspectLock; }
    QLabel* nameNote() const { return nameHint; }
    QLineEdit* widthEdit() const { return widthField; }
    QLineEdit* heightEdit() const { return heightField; }
    QLineEdit* printWidthEdit() const { return printWidthField; }
    QLineEdit* printHeightEdit() const { return printHeightField; }
    QComboBox* unitList() const { return units; }
    QSpinBox* dpiBox() const { return dpiField; }
    QMenu* presetMenu() { return presets.menu(); }

  public slots:
    void imageType(int index);
    void checkAlphaUpdated();
    void dpiUpdated(int value);
    void printSizeUpdated();
    void resolutionUpdated();
    void unitUpdated(int index);
    void fileUpdated();
    void folderUpdated();
    void folderClicked();
    void menuResolution(QAction* action);
    void update_resolution();
    // The lock on: the size follows the view's aspect ratio again from the side typed last.
    void aspectLockToggled(bool on);
    // The user typed into the Name field: the name is kept as typed (an empty one is numbered).
    void nameEdited();

  signals:
    void refreshRegion();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void buildControls();
    void connectControls();
    // Print size from the pixel size, dpi and unit.
    void printSizeFromPixels();
    void showPixels();
    void showPrintSize();
    void showAlphaFor(int outputType);
    // Size in the print unit of `inches`.
    float toUnit(float inches) const;
    // The record of the next render, read where it is used (it changes with the scene).
    const VRender_parm& settings() const;
    void storeSize(int width, int height);
    bool aspectLocked() const;
    VOutputSize heldSize() const;
    // The Name field's note: whether the name is numbered or kept as typed.
    void showNameNote();

    VContext* context;
    int dpi = 300;
    float printWidth = 0.0f;
    float printHeight = 0.0f;
    double aspect = 1.0;
    // The side of the size typed last: it holds while the other follows the aspect.
    VOutputSize::Side lead = VOutputSize::Width;
    VFileEdit* nameField = nullptr;
    VDirEdit* folderField = nullptr;
    QLineEdit* widthField = nullptr;
    QLineEdit* heightField = nullptr;
    QLineEdit* printWidthField = nullptr;
    QLineEdit* printHeightField = nullptr;
    QSpinBox* dpiField = nullptr;
    QToolButton* folderButton = nullptr;
    QPushButton* presetButton = nullptr;
    QComboBox* formats = nullptr;
    QComboBox* units = nullptr;
    QCheckBox* alphaCheck = nullptr;
    VAspectLockBox* aspectLock = nullptr;
    QLabel* nameHint = nullptr;
    VRenderPresetMenu presets;
};
