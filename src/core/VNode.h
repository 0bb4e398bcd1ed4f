// A node of the scene tree: the application's mirror of one engine group item (group,
// instance, light, animation or camera) with what the scene page, the realtime view and the
// properties panels show of it. The scene manager owns the tree and rebuilds it whole; its
// VSceneTreeModel is how views read the tree, and every change below is announced there.
#pragma once
#include "math/tvk_matrix.h"

#include <QByteArray>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

class VContext;
class tvkAnimation;
class tvkGroup;
class tvkGroup_item;
class tvkObject;
class tvkScene;

enum VNodeType : int {
    NodeAnimation = 0,
    NodeGroup = 1,
    NodeObject = 2,
    NodeAccel = 3,
    NodeInstance = 4,
    NodeCamera = 5,
    NodeLight = 6,
    NodeGroupLike = 7,
    NodeUnknown = 15,
};

// The icon kind of a node's row (VNode::displayKind).
enum VNodeDisplayKind : int {
    DisplayBareAnimation = 0, // an animation node without an engine animation
    DisplayGroup = 1,
    DisplayPart = 2, // an instance, or a group its engine marks as one unit
    DisplayAccel = 3,
    DisplayCamera = 5,
    DisplayLight = 6, // a light, or an instance whose first shader emits light
    DisplayModel = 7, // a node with the model mark
    // Animations by their engine animation's kind and installer.
    DisplayTranslation = 8,
    DisplayRotation = 9,
    DisplayTurntable = 10,
    DisplayFade = 11,
    DisplayMaterialColor = 12,
    DisplayCameraSwitch = 13,
    DisplayOtherAnimation = 14,
    DisplayUnknown = 15,
};

// Bit 0 of VNode::flags: outside the active scene set, or a deleted group.
constexpr uint32_t kNodeExcluded = 0x1;

class VNode
{
  public:
    VNode();
    virtual ~VNode();
    VNode(const VNode&) = delete;
    VNode& operator=(const VNode&) = delete;

    std::vector<VNode*> children;
    uint32_t flags = 0;
    uint8_t selected = 0;
    uint8_t hidden = 0;
    uint8_t deleted = 0;
    uint8_t sceneSetGroup = 0;
    int32_t objectId = -1;
    int32_t materialId = -1;
    QByteArray name;
    tvkGroup_item* item = nullptr;
    VNode* parent = nullptr;
    tvkMatrix matrix;
    tvkMatrix referenceMatrix;
    tvkMatrix localMatrix;
    int32_t type = NodeUnknown;
    uint8_t noCollapse = 0;
    uint8_t shown = 1;
    uint8_t isModel = 0;
    uint8_t expanded = 0;

    // The context every node reaches; set by the scene manager at each rebuild.
    static void setContext(VContext* context);
    static VContext* context();

    // Fills node for the engine group and builds its subtree (a null group leaves it as it is).
    static void buildGroup(VNode* node, tvkScene* scene, tvkGroup* group, int objectId, int depth,
                           const char* activeSceneSet);
    static void buildInstance(VNode* node, tvkScene* scene, tvkGroup_item* item, tvkObject* object);
    // Enters the subtree into the scene manager's item-id and object-id maps; sets parents.
    void registerSubtree();

    const QByteArray& displayName() const { return name; }
    void rename(const QByteArray& text);
    // Name of the material materialId names; empty for none or an unknown id.
    QByteArray materialName() const;
    void setExpanded(bool on);
    bool isExpanded() const { return expanded != 0; }
    // A camera node's lock and viewset bits as the scene stores them (false for other nodes).
    void setLocked(bool on);
    bool isLocked() const;
    bool isViewset() const;
    // A camera node whose engine camera carries the active bit.
    bool isActiveCamera() const;
    const char* sourceFile() const;
    void pivotPoint(double out[3]) const;
    int visibleIndex() const;
    VNode* findByItemId(int id);
    // The engine item's id; 0 for a node without an item.
    int engineItemId() const;
    VNode* findByName(const QByteArray& text);
    VNodeDisplayKind displayKind() const;
    // Writes the node (and unless alone, its subtree) as engine information messages.
    void dump(int indent, bool alone) const;
    void copyFrom(const VNode& other);

    // Animation accessors; null or -1 for a node that is not an animation.
    tvkAnimation* engineAnimation() const;
    int animationGroupId() const;
    void setAnimationGroupId(int id);
    const char* timelineFolder() const;
    void setTimelineFolder(const char* folder);
    // The place of the animation's row on the timeline (higher first); -1 when it has none.
    int timelineOrder() const;
    void setTimelineOrder(int order);
    void collectAnimationsByGroup(std::vector<VNode*>& out, int groupId, bool includeDeleted);
    void collectLiveAnimations(std::vector<VNode*>& out);

    // Visibility and deletion, recorded for undo when asked (a blocked undo stack records
    // nothing). Not alone: the whole subtree follows. Show also shows the hidden ancestors.
    void hide(bool alone, bool recordUndo);
    void show(bool alone, bool recordUndo);
    void remove(bool dropTimelineEntry, bool recordUndo);
    // Always records (an undo in progress records nothing); the parameter is kept for callers.
    void undelete(bool recordUndo = true);
    // Marks the ancestors left without live content deleted, from node upwards.
    static void deleteEmptyAncestors(VNode* node);
    // Clears the deleted marks from node up to the root.
    static void clearDeletedUpwards(VNode* node);
    // Extends the box by the subtree's geometry; true when anything was added.
    bool bounds(double min[3], double max[3]) const;
    // The axis-aligned box around the eight corners of a box carried by a matrix.
    static void worldBox(const tvkMatrix& matrix, const double ownLow[3], const double ownHigh[3],
                         double low[3], double high[3]);
    // Adds every instance of the subtree showing that material (as its selection target).
    void selectByMaterial(int materialId);
    // Gives every material the subtree shows that base shader (through the main material
    // manager, with undo); the ids of the materials changed are added to the set.
    void setMaterialShader(const char* shaderName, std::set<int>& converted);
    // The id of the engine object whose mesh settings (rounded edges) this node edits: its own
    // object, or for an instance the object it instances; -1 for other nodes and none.
    int meshObjectId() const;
    // Polygons of the live mesh instances (returned and added to polygons), the secondary
    // total, the special (NURBS) parts and the counted instances.
    qint64 countGeometry(qint64& polygons, qint64& secondary, int& special, int& instances) const;

    // Materials.
    bool applyMaterial(int materialId, bool recordUndo, bool link);
    void setMaterial(int materialId, bool recordUndo, bool link);
    static void assignMaterial(VNode* node, int materialId);
    void replaceMaterial(int oldId, int newId, bool recordUndo);
    void assignMaterialWhereUsed(int materialId, const std::vector<int>& ids);
    int unlinkMaterials();
    void updateMixedMaterialMarks();
    int refreshMaterialDisplay();
    bool usesMaterialNamed(const QByteArray& materialName) const;
    void collectMaterialIds(std::vector<int>& ids) const;
    void collectNodesWithMaterial(std::vector<VNode*>& out, int materialId);
    void collectMaterialNames(std::map<QByteArray, QByteArray>& names) const;
    // The text the row's material column shows: the material's name, or "-".
    QByteArray materialText() const;
    // The engine group of a group node (the hierarchy root for the root node), or null.
    tvkGroup* engineGroup() const;
    // Whether the node is a group its engine marks as one unit.
    bool isOneUnit() const;
    // Whether the node is a stage helper rather than a model: a part (or one-unit group) whose
    // every material is the ground shader, as the ground of the start scene and the added ground
    // plane are. Framing and turntable centres leave such parts out.
    bool isGroundHelper() const;

    // Render layers: the folded layer (-3 no instance, -2 mixed), set with undo, queries.
    int rawRenderLayer() const;
    int renderLayer() const;
    void setRenderLayer(int layer);
    bool usesRenderLayer(int layer) const;
    void shiftRenderLayerAfterDelete(int layer);

    // Reorganisation and transforms.
    static void moveTo(VNode* node, VNode* newParent, VNode* after);
    // Puts a child first (after null) or right after another child, and the engine's item
    // chains follow; false when either is not a child of this node.
    bool reorderChild(VNode* child, VNode* after);
    VNode* addGroup(const QByteArray& groupName);
    static void relinkEngineItems(VNode* node, int depth);
    void reloadMatrices(bool alone);
    void notifyTransformChanged();
    VNode* transformNode() { return this; }
    void orderFadeAnimations();
    void appendCameraAnimation(tvkScene* scene, tvkGroup_item* animationItem);
    void hideAnimationsForVR();
    void restoreAnimationsAfterVR();

    // Animations.
    VNode* addAnimation(const char* installer, const char* animationName, bool pushUndo, bool pause);
    VNode* cloneAnimation(VNode* source, bool link, bool mirror, int groupId, bool keepName);
    VNode* cloneAnimationBeside(int groupId);
    VNode* cloneAnimationMirrored(float spanStart, float spanEnd, int groupId);
    // Name of the scene set a group node stands for; null for other nodes and plain groups.
    const char* sceneSetName() const;

    // Appends a child, keeping animation children ahead of the others.
    void addChild(VNode* child);

  private:
    // Hangs a new engine animation on this node's engine item; the new item or null.
    tvkGroup_item* attachEngineAnimation(tvkScene* scene, tvkAnimation* animation);
};

// The node of every engine animation item.
class VNode_animation : public VNode
{
  public:
    VNode_animation();
    // The node as an animation node; null for null and for any other kind of node.
    static VNode_animation* from(VNode* node);
    // The node of an engine animation item under parent, counted, placed ahead of the
    // parent's other children and given to the timeline.
    static VNode_animation* create(VNode* parent, tvkGroup_item* item);

    const char* installerName() const;
    bool isCameraSwitch() const;
    float start() const;
    void setStart(float seconds);
    float duration() const;
    void setDuration(float seconds);
    // Camera motion and model motion of the installer's kind.
    struct Motion {
        bool camera = false;
        bool model = false;
    };
    Motion motionFlags() const;
};
