// The turntable wizard's output page: the output's name and folder, the frame size (always at
// the realtime view's aspect ratio, with presets; the side typed last holds) and the loading
// icon the web viewer shows while its frames load.
#pragma once
#include "VOutputSize.h"
#include "VVRWizardBackNextInf.h"

#include <QList>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class VDirEdit;
class VFileEdit;
class VVRWizard;

class VVRWizardRenderPage : public QWidget, public VVRWizardBackNextInf
{
    Q_OBJECT

  public:
    static constexpr const char* kDefaultIcon = ":/res/VR/vs_logo.png";

    explicit VVRWizardRenderPage(VVRWizard* wizard);
    ~VVRWizardRenderPage() override;

    bool onCancel() override;
    void setLoadingIcon(const QString& path);

    VFileEdit* nameField() const { return nameEdit; }
    VDirEdit* folderField() const { return folderEdit; }
    QLineEdit* widthField() const { return widthEdit; }
    QLineEdit* heightField() const { return heightEdit; }
    QMenu* presetMenu() const { return presets; }
    QLabel* nameNoteLabel() const { return nameNote; }
    QLabel* iconNameLabel() const { return iconName; }
    QLabel* iconPreviewLabel() const { return iconPreview; }
    QPushButton* resetIconButton() const { return resetButton; }

  public slots:
    void folderClicked();
    void nameChanged();
    // The user typed into the Name field: the name is kept as typed (an empty one is numbered).
    void nameEdited();
    void folderChanged();
    void viewportWidthChanged();
    void viewportHeightChanged();
    void update_resolution();
    void presetButtonSelected(QAction* action);
    void iconChooseClicked();
    void iconClearClicked();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    struct Preset {
        QAction* action;
        int width;
        int height;
    };
    void takeAspect();
    // The size typed into one field; the side typed last holds and the other follows the aspect.
    void takeTypedSize(VOutputSize::Side side);
    void showSize();
    void showNameNote();
    int realtimeWidth() const;
    int realtimeHeight() const;

    VVRWizard* wizard;
    VFileEdit* nameEdit;
    VDirEdit* folderEdit;
    QLineEdit* widthEdit;
    QLineEdit* heightEdit;
    QMenu* presets;
    QList<Preset> presetList;
    double aspect = 1.0;
    VOutputSize::Side sizeLead = VOutputSize::Width;
    QLabel* nameNote;
    QLabel* iconName;
    QPushButton* browseButton;
    QPushButton* resetButton;
    QLabel* iconPreview;
    bool firstShow = true;
};
