// The move tool's button bar, floating at the bottom of the realtime view while a move runs:
// the axis choice and Snap to ground for nodes, the Position toggle for textures, Cancel and
// Done, and the Shift hint.
#pragma once
#include <QWidget>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QRadioButton;
class QToolButton;
class VContext;
class VMoveTool;

class VMoveControl : public QWidget
{
    Q_OBJECT

  public:
    // The tool is the context's unless one is given.
    explicit VMoveControl(VContext* context, VMoveTool* tool = nullptr);
    ~VMoveControl() override;

    void showObjectMode();
    void showTextureMode();
    void setGlobal(bool global);
    // Ends the panel's part in a move: closed(), then hidden.
    void close();

    bool textureLayoutShown() const { return textureLayout; }
    bool positionModeOn() const { return positionMode; }
    QToolButton* snapButton() const { return snapToGroundButton; }
    QToolButton* positionToolButton() const { return positionButton; }
    QToolButton* doneToolButton() const { return doneButton; }
    QToolButton* cancelToolButton() const { return cancelButton; }
    QRadioButton* localRadio() const { return localButton; }
    QRadioButton* globalRadio() const { return globalButton; }
    QLabel* hint() const { return hintLabel; }
    QLabel* axisLabel() const { return axisText; }

  signals:
    void closed();
    void shown();
    void resized();

  public slots:
    void localClicked();
    void globalClicked();
    void positionClicked();
    void snapClicked();
    void doneClicked();
    void cancelClicked();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void layoutObjectMode(bool visible);
    void layoutTextureMode();
    void emptyGrid();
    void showPanel();
    VMoveTool* tool() const;

    VContext* context;
    VMoveTool* moveTool;
    bool textureLayout = false;
    bool positionMode = false;
    bool layoutPending = true;
    QGridLayout* grid = nullptr;
    QHBoxLayout* axisRow = nullptr;
    QLabel* hintLabel = nullptr;
    QToolButton* snapToGroundButton = nullptr;
    QToolButton* positionButton = nullptr;
    QToolButton* doneButton = nullptr;
    QToolButton* cancelButton = nullptr;
    QRadioButton* localButton = nullptr;
    QRadioButton* globalButton = nullptr;
    QLabel* axisText = nullptr;
};
