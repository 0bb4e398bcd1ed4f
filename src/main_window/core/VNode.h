// A node of the scene tree: the application's mirror of one engine group item (group,
// instance, light, animation or camera) with what the scene page, the realtime view and the
// properties panels show of it. The scene manager owns the tree and rebuilds it whole.
#pragma once
#include "math/tvk_matrix.h"

#include <QByteArray>

#include <cstdint>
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
    void* treeItem = nullptr;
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
    void setLocked(bool on);
    const char* sourceFile() const;
    void pivotPoint(double out[3]) const;
    int visibleIndex() const;
    VNode* findByItemId(int id);
    VNode* findByName(const QByteArray& text);
    int displayKind() const;
    // Writes the node (and unless alone, its subtree) as engine information messages.
    void dump(int indent, bool alone) const;
    void copyFrom(const VNode& other);

    // Animation accessors; null or -1 for a node that is not an animation.
    tvkAnimation* engineAnimation() const;
    int animationGroupId() const;
    void setAnimationGroupId(int id);
    const char* timelineFolder() const;
    void setTimelineFolder(const char* folder);
    void collectAnimationsByGroup(std::vector<VNode*>& out, int groupId, bool includeDeleted);
    void collectLiveAnimations(std::vector<VNode*>& out);

    // Visibility and deletion, recorded for undo when asked (a blocked undo stack records
    // nothing). Not alone: the whole subtree follows.
    void hide(bool alone, bool recordUndo);
    void show(bool alone, bool recordUndo);
    void remove(bool dropTimelineEntry, bool recordUndo);
    void undelete(bool recordUndo);
    // Adds every instance of the subtree showing that material (as its selection target).
    void selectByMaterial(int materialId);
    // Gives every material the subtree shows that base shader (through the main material
    // manager, with undo); the ids of the materials changed are added to the set.
    void setMaterialShader(const char* shaderName, std::set<int>& converted);
    // Triangles, triangles with NURBS rendering, NURBS parts and parts of the live instances.
    void countGeometry(qint64& polygons, qint64& secondary, int& special, int& instances) const;
    bool usesRenderLayer(int layer) const;
    void shiftRenderLayerAfterDelete(int layer);

    // Appends a child, keeping animation children ahead of the others.
    void addChild(VNode* child);

  private:
    static void addAnimationNode(VNode* parent, tvkGroup_item* item);
};

// The node of every engine animation item.
class VNode_animation : public VNode
{
  public:
    VNode_animation();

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
