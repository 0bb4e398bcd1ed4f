// The move gizmo of the realtime view: moves, turns and scales one scene node, several
// selected nodes together, or the placement of a texture map or label on an object. The core
// turns the view's mouse input into transforms, undo records and texture placements; the
// view installs the gizmo's drawing and picking (a `VMoveGizmoPicker`) and its move panel,
// which follows the tool's signals.
#pragma once
#include "math/tvk_matrix.h"

#include <QObject>
#include <QPoint>

#include <functional>
#include <vector>

class VContext;
class VMoveGizmoPicker;
struct VMoveGizmoCamera;
class VNode;
class tvkMaterial_texture;

class VMoveTool : public QObject
{
    Q_OBJECT

  public:
    enum Mode { Idle = 0, Moving = 1, TexturePosition = 2 };
    // The gizmo's handles; 1-10 are also the names the gizmo's picking reports.
    enum Handle {
        NoHandle = 0,
        TranslateX = 1,
        TranslateY = 2,
        TranslateZ = 3,
        RotateX = 4,
        RotateY = 5,
        RotateZ = 6,
        ScaleX = 7,
        ScaleY = 8,
        ScaleZ = 9,
        ScaleUniform = 10,
        TextureDrag = 12,
    };
    // moveTexture's sync argument: each slot's own synchronised flag decides.
    static constexpr int SyncPerSlot = -1;

    explicit VMoveTool(VContext* context);

    // Starts a move of the current selection's groups, objects and instances (a node whose
    // selected ancestor moves anyway is left out); stays idle when none is selected.
    void moveSelection();
    // Starts a move of the part under an image pixel (its selectable node), keeping the part at
    // the distance the pixel's ray hit it; stays idle when the pixel hits nothing.
    void movePartAt(int x, int y);
    // Starts placing a texture of the edited material on an object: target 0-3 is the map
    // slot (colour, specular, bump, opacity), 1000 + i label i. `sync` (0 or 1) says whether
    // the synchronised maps follow the target; SyncPerSlot takes the target's own flag. Warns
    // and changes nothing when no object has that id.
    void moveTexture(int objectId, int target, int sync = SyncPerSlot);
    // Ends any move in progress, keeping what it moved, and clears the selection; a move
    // that was running closes the move panel (closed()).
    void exitMove();
    // Puts every moved node (or the texture placement) back where it was when the move
    // started and takes this move's own undo records off the top of the stack; ends the move.
    void cancelMove();
    // Reads the moved nodes' placement and the pivot again (after outside changes).
    void refresh();
    void refreshGizmo();
    // Global axes (true) or the first moved node's own axes; texture moves stay local.
    void setGlobal(bool on);
    // Drops the selection (or the one node) onto the ground, then reads the placement again.
    void snapToGround();
    // The texture layout's Position toggle: clicks on the surface place the map (mode 2).
    void beginPositionMode();
    void endPositionMode();

    // The view's mouse input while the move panel shows; true when the tool used the event.
    // View positions count from the top left, y down: the gizmo is picked at them, and the
    // renderer's rays go through the image pixels under them.
    bool mousePress(int x, int y, int buttons, int modifiers);
    bool mouseMove(int x, int y, int buttons, int modifiers);
    bool mouseRelease(int x, int y, int buttons, int modifiers);

    // The gizmo's picking, installed by the view (not owned; null: nothing can be picked).
    void setPicker(VMoveGizmoPicker* picker) { gizmoPicker = picker; }
    void setViewportSize(int width, int height);
    // A view larger than the realtime image shows it scaled: the view installs its mapping from
    // a view position to the image pixel under it (none: the two are the same).
    void setImagePixelMapping(std::function<QPoint(const QPoint&)> mapping);
    int viewWidth() const { return viewSize[0]; }
    int viewHeight() const { return viewSize[1]; }

    int mode() const { return currentMode; }
    bool isGlobal() const { return globalAxes; }
    // Several nodes move together.
    bool isSelectionMove() const { return selectionMoving; }
    bool isTextureMove() const { return textureMoving; }
    int activeHandle() const { return active; }
    int hoveredHandle() const { return hovered; }
    const std::vector<VNode*>& movedNodes() const { return moved; }
    // The point rotations and scales turn about, in world coordinates.
    const double* pivot() const { return worldPivot; }
    // The gizmo's axes: unit rows, no translation.
    const tvkMatrix& frame() const { return gizmoFrame; }
    // From the engine camera's eye to the pivot, and the pivot's image pixel (false when the
    // camera cannot see it); read again at every refresh and press.
    const double* eyeToPivot() const { return eyeToPivotVector; }
    bool pivotPixel(double& x, double& y) const;
    // A move started on a pixel keeps the moved part at the hit distance while dragging.
    bool keepsDistance() const { return keptDistance; }
    double dragDistance() const { return hitDistance; }
    int pressX() const { return pressPixel[0]; }
    int pressY() const { return pressPixel[1]; }
    // The rotation angles (degrees) of the current drag.
    const float* dragAngles() const { return angles; }
    // The gizmo frame's turn as angles in degrees about x, then y, then z.
    void frameAngles(double degrees[3]) const;
    // The engine camera the gizmo is projected with; false without a scene.
    virtual bool gizmoCamera(VMoveGizmoCamera& camera) const;
    // The texture placement in progress.
    int textureObject() const { return texture.objectId; }
    int textureTarget() const { return texture.target; }
    bool textureSync() const;
    int textureProjection() const { return texture.projection; }

  signals:
    // A move ended: the move panel closes, and the pages that started a placement untick.
    void closed();
    // A move started: the panel shows its node layout, or its texture layout.
    void objectModeShown();
    void textureModeShown();
    // The axes the panel's Local and Global radios show.
    void globalChanged(bool global);
    // Something the gizmo shows changed: the view repaints.
    void gizmoChanged();

  public slots:
    void new_scene();

  protected:
    // The engine camera's eye and the pivot's view pixel (false when the pivot cannot be
    // projected). Tests put a camera of their own in its place.
    virtual bool viewOfPivot(const double pivot[3], double eye[3], double pixel[2]) const;

  private:
    struct SavedPlacement {
        VNode* node;
        tvkMatrix world;
        tvkMatrix local;
    };
    struct TextureMove {
        int objectId = -1;
        int target = -1;
        int sync = SyncPerSlot;
        int projection = 0;
        tvkMatrix saved;         // the target's placement when the move started, for Cancel
        float shifts[4][2] = {}; // u and v shift of the four map slots, for Cancel
        tvkMatrix refreshed;     // the placement as read at the last refresh
        tvkMatrix edited;        // the placement being edited
        tvkMatrix objectWorld;   // the object's world matrix
        double toTextureScale = 1.0;
        double texturePivot[3] = {0.0, 0.0, 0.0};
    };

    // Starting and ending.
    tvkMaterial_texture* textureTargetRecord() const;
    std::vector<tvkMaterial_texture*> writtenRecords() const;
    void startSingleMove();
    void startMultiMove();
    void savePlacements();
    void restoreTexture();
    void resetAnimationTime();
    void showPanel();

    // Pivot, frame and the view of the pivot.
    void readTexture();
    void updatePivot();
    void updateTexturePivot();
    void updateFrame(const tvkMatrix& from);
    tvkMatrix frameSource() const;
    void updateView();

    // Drags.
    QPoint imagePixel(int x, int y) const;
    int pick(int x, int y) const;
    bool dragVector(int x, int y, double out[3]) const;
    void dragTranslate(const double vector[3]);
    bool dragRotate(int x, int y, int modifiers);
    void dragScale(int x, const double vector[3]);
    tvkMatrix aboutPivot(const tvkMatrix& change) const;
    tvkMatrix inPressFrame(const tvkMatrix& change) const;
    bool dragTo(int x, int y, int modifiers, bool interactive);
    void applyDrag(bool interactive);
    bool placeTextureAt(int x, int y);
    void pushUndoRecords();

    VContext* context;
    VMoveGizmoPicker* gizmoPicker = nullptr;
    std::function<QPoint(const QPoint&)> toImagePixel;
    int currentMode = Idle;
    int active = NoHandle;
    int hovered = NoHandle;
    bool globalAxes = false;
    bool selectionMoving = false;
    bool textureMoving = false;
    std::vector<VNode*> moved;
    std::vector<SavedPlacement> saved;
    std::vector<SavedPlacement> dragStart; // the matrices the undo records of a drag keep
    std::vector<tvkMatrix> movedWorld;     // per moved node, at the last refresh
    tvkMatrix nodeWorld;
    tvkMatrix nodeLocal;
    tvkMatrix gizmoFrame;
    tvkMatrix pressFrame;
    tvkMatrix conjugation;        // the press-time frame of a local selection move
    tvkMatrix conjugationInverse; // and its inverse (identity otherwise)
    tvkMatrix dragTransform;
    tvkMatrix appliedTransform;
    double worldPivot[3] = {0.0, 0.0, 0.0};
    double ownPivot[3] = {0.0, 0.0, 0.0};
    double compensation = 1.0;
    double eyeToPivotVector[3] = {0.0, 0.0, 0.0};
    double pivotAt[2] = {0.0, 0.0};
    bool pivotSeen = false;
    int viewSize[2] = {0, 0};
    bool keptDistance = false;
    double hitDistance = 0.0;
    int pressPixel[2] = {0, 0};
    float angles[3] = {0.0f, 0.0f, 0.0f};
    bool undoPending = false;
    // This move's own undo records still on top of the stack, and the stack's size after them.
    int ownRecords = 0;
    int stackAfterOwn = -1;
    TextureMove texture;
};
