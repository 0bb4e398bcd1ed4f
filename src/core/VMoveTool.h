// The move gizmo of the realtime view: moves one scene node or several selected nodes
// together. This part starts a move on the current selection, keeps what Cancel restores,
// and ends or cancels the move; the gizmo's drawing and dragging follow.
#pragma once
#include "math/tvk_matrix.h"

#include <QObject>

#include <vector>

class VContext;
class VNode;
class tvkMaterial_texture;

class VMoveTool : public QObject
{
    Q_OBJECT

  public:
    enum Mode { Idle = 0, Moving = 1, TexturePosition = 2 };

    explicit VMoveTool(VContext* context);

    // Starts a move of the current selection's groups, objects and instances (a node whose
    // selected ancestor moves anyway is left out); stays idle when none is selected.
    void moveSelection();
    // Starts a move of the part under a view pixel (its selectable node), keeping the part at
    // the distance the pixel's ray hit it; stays idle when the pixel hits nothing.
    void movePartAt(int x, int y);
    // Starts placing a texture of the edited material on an object: target 0-3 is the map
    // slot (colour, specular, bump, opacity), 1000 + i label i; `sync` says the synchronised
    // maps follow the target. Warns and changes nothing when no object has that id.
    void moveTexture(int objectId, int target, bool sync);
    // Ends any move in progress, keeping what it moved, and clears the selection; a move
    // that was running closes the move panel (closed()).
    void exitMove();
    // Puts every moved node back where it was when the move started, then ends the move.
    void cancelMove();
    // Reads the moved nodes' placement and the pivot again (after outside changes).
    void refresh();
    void refreshGizmo();
    // Global axes (true) or the first moved node's own axes.
    void setGlobal(bool on) { globalAxes = on; }

    int mode() const { return currentMode; }
    bool isGlobal() const { return globalAxes; }
    // Several nodes move together.
    bool isSelectionMove() const { return selectionMoving; }
    const std::vector<VNode*>& movedNodes() const { return moved; }
    // The point rotations and scales turn about, in world coordinates.
    const double* pivot() const { return worldPivot; }
    // A move started on a pixel keeps the moved part at the hit distance while dragging.
    bool keepsDistance() const { return keptDistance; }
    double dragDistance() const { return hitDistance; }
    int pressX() const { return pressPixel[0]; }
    int pressY() const { return pressPixel[1]; }
    // The texture placement in progress (mode TexturePosition).
    int textureObject() const { return texture.objectId; }
    int textureTarget() const { return texture.target; }
    bool textureSync() const { return texture.sync; }

  signals:
    // A move ended: the move panel closes, and the pages that started a placement untick.
    void closed();

  public slots:
    void new_scene();

  private:
    struct SavedPlacement {
        VNode* node;
        tvkMatrix world;
        tvkMatrix local;
    };
    struct TextureMove {
        int objectId = -1;
        int target = -1;
        bool sync = false;
        tvkMatrix placement;     // the target's placement when the move started, for Cancel
        float shifts[4][2] = {}; // u and v shift of the four map slots, for Cancel
    };
    tvkMaterial_texture* textureTargetRecord() const;
    void restoreTexture();
    void startSingleMove();
    void startMultiMove();
    void savePlacements();
    void updatePivot();

    VContext* context;
    int currentMode = Idle;
    bool globalAxes = false;
    bool selectionMoving = false;
    std::vector<VNode*> moved;
    std::vector<SavedPlacement> saved;
    tvkMatrix nodeWorld;
    tvkMatrix nodeLocal;
    double worldPivot[3] = {0.0, 0.0, 0.0};
    bool keptDistance = false;
    double hitDistance = 0.0;
    int pressPixel[2] = {0, 0};
    TextureMove texture;
};
