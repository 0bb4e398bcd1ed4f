// The perspective matcher's row of controls, floating over the realtime view while a match
// runs: the mode choice, Lock Rotation, Detect Lines (three-point mode, with a backplate),
// Reset Lines, Cancel and Done.
#pragma once
#include <QWidget>

class QCheckBox;
class QHBoxLayout;
class QPushButton;
class QRadioButton;
class QToolButton;
class VContext;
class VPerspectiveTool;

class VPerspectiveControl : public QWidget
{
    Q_OBJECT

  public:
    // The tool is the context's unless one is given.
    explicit VPerspectiveControl(VContext* context, VPerspectiveTool* tool = nullptr);

    // Shows the panel for a match: mode 0 three-point, 1 two-point.
    void showWithMode(int mode);
    // Matching ended: closed(), then hidden.
    void closeControl();
    void rebuildLayout(bool showModes);

    QRadioButton* twoPointButton() const { return twoPoint; }
    QRadioButton* threePointButton() const { return threePoint; }
    QCheckBox* lockBox() const { return lockRotation; }
    QPushButton* resetButton() const { return reset; }
    QPushButton* detectButton() const { return detect; }
    QToolButton* doneButton() const { return done; }
    QToolButton* cancelButton() const { return cancel; }

  signals:
    void closed();
    void resized();

  public slots:
    void doneClicked();
    void cancelClicked();
    void resetClicked();
    void twoPointClicked();
    void threePointClicked();
    void detectClicked();
    void lockRotationClicked();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Detect Lines shows in three-point mode and works only on a backplate.
    void updateDetectButton();

    VContext* context;
    VPerspectiveTool* tool;
    bool savedLock = false;
    QHBoxLayout* row;
    QHBoxLayout* modes;
    QToolButton* done;
    QToolButton* cancel;
    QPushButton* reset;
    QPushButton* detect;
    QRadioButton* twoPoint;
    QRadioButton* threePoint;
    QCheckBox* lockRotation;
};
