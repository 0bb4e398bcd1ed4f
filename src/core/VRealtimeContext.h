// The realtime view's hub: click modes through which other parts pick points in the view,
// the view's material and scene-tree requests, the box-select band and the view's panels.
#pragma once
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

class VContext;
class VDoneControl;
class VMoveControl;
class VNode;
class VPerspectiveControl;

// What the next click into the realtime view is for.
enum RealtimeImageClickMode : int {
    ClickModeNone = 0,
    ClickModeLookAt = 1,
    ClickModeFocus = 2,
    ClickModeLabel = 3,
    ClickModeTexture = 4,
    ClickModeHighlight = 5,
    ClickModeDiffuseHighlight = 6,
    ClickModeHelperObject = 7,
};

// One click (or drag step) in the view and what lies under it.
struct VRealtimeImageClickData {
    QPoint position;   // image pixels (the renderer's), origin top left
    int buttons = 0;   // Qt button bits
    int modifiers = 0; // Qt modifier bits
    int objectId = -1;
    int materialId = -1;
    float hit[3] = {0.0f, 0.0f, 0.0f}; // world point under the pixel; kept when nothing was hit
};

class VRealtimeContext : public QObject
{
    Q_OBJECT

  public:
    // Box-select states of the view.
    enum BoxState : int { BoxIdle = 0, BoxArmed = 1, BoxDragging = 2 };

    explicit VRealtimeContext(VContext* context);

    // Modes 1-7 show the done panel with the mode's instruction; other values are only stored.
    void setClickMode(int mode);
    void clearClickMode();
    RealtimeImageClickMode clickMode() const { return mode; }
    RealtimeImageClickMode previousClickMode() const { return previousMode; }
    const VRealtimeImageClickData& lastClick() const { return click; }
    // The instruction the done panel shows for a mode (empty for 0 and unknown modes).
    static QString instructionText(int mode);

    // With a click mode active: picks under the position and emits imageClicked; true.
    // Without one: false, and the view handles the click itself.
    bool handleImageClick(const QPoint& position, int buttons, int modifiers);

    void requestEditMaterial(int matId, int objId) { emit editMaterial(matId, objId); }
    void requestUpdateEditMaterial(int matId, int objId) { emit updateEditMaterial(matId, objId); }
    void requestAddMaterial(const QList<int>& matIdList) { emit addMaterial(matIdList); }

    // The panels the realtime scene made (not owned).
    VMoveControl* moveControl() const { return movePanel; }
    VDoneControl* doneControl() const { return donePanel; }
    VPerspectiveControl* perspectiveControl() const { return perspectivePanel; }
    void setControls(VMoveControl* move, VDoneControl* done, VPerspectiveControl* perspective);

    // The box-select band, written by the view's input and read by the overlay.
    int boxState() const { return boxSelectState; }
    void setBoxState(int state) { boxSelectState = state; }
    QPoint boxStart() const { return bandStart; }
    QPoint boxEnd() const { return bandEnd; }
    void setBox(const QPoint& start, const QPoint& end)
    {
        bandStart = start;
        bandEnd = end;
    }

  public slots:
    // A new scene: with the float display running, the renderer's graphics effects go on.
    void new_scene();

  signals:
    void editMaterial(int matId, int objId);
    void updateEditMaterial(int matId, int objId);
    void addMaterial(QList<int> matIdList);
    void imageClicked(RealtimeImageClickMode mode, VRealtimeImageClickData& data);
    void showDoneControl(const QString& text);
    void hideDoneControl();
    // The user pressed Done on the done panel (after the click mode was cleared).
    void doneControlClosed();
    void showInSceneTree(VNode* node);
    void showSelectionInSceneTree();

  private:
    VContext* context;
    RealtimeImageClickMode mode = ClickModeNone;
    RealtimeImageClickMode previousMode = ClickModeNone;
    VRealtimeImageClickData click;
    VMoveControl* movePanel = nullptr;
    VDoneControl* donePanel = nullptr;
    VPerspectiveControl* perspectivePanel = nullptr;
    int boxSelectState = BoxIdle;
    QPoint bandStart;
    QPoint bandEnd;
};

Q_DECLARE_METATYPE(RealtimeImageClickMode)
