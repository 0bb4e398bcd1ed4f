/*
 * Mirrors the engine's scene groups as a tree of nodes for display and keeps edits in step on both
 * sides. buildGroup() walks a group's items recursively, builds the children and folds their
 * hidden, deleted and material state into the parent; registerSubtree() then sets the parent links
 * and makes the nodes findable by engine id. The setters change the node or its engine item and
 * tell the tree model where the row's look depends on it. The engine services are reached through
 * one shared context, so setContext() must come first; without it the lookups answer null. A node
 * owns its children.
 */
#include "VNode.h"
#include "VNodeMatrix.h"
#include "VNodeReach.h"

#include "VContext.h"
#include "VSceneTreeModel.h"
#include "tvkScene_manager.h"

#include "tvkRT_api.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_animation.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_light.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_shader.h"
#include "shading/tvk_info_shader.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace
{

// One context for all nodes; the nodes do not own it.
VContext* sharedContext = nullptr;

// Markers inside engine group names: the first ends the part shown to the user, and the second,
// after it, asks for the group's row to be kept.
constexpr char kTvkSuffix[] = ":--tvk--";
constexpr char kNoCollapse[] = "--nocollapse--";

// Whether the node's engine group carries the one-unit mark.
bool isOneUnitGroupNode(const VNode* node)
{
    return node && node->type == NodeGroup && node->item && node->item->group &&
           (node->item->group->flags & tvkGROUP_ONE_UNIT);
}

} // namespace

VNode::VNode() = default;

// Deletes the whole subtree, so a child that should outlive its parent must be taken out of
// `children` first.
VNode::~VNode()
{
    for (VNode* child : children)
        delete child;
}

void VNode::setContext(VContext* context)
{
    sharedContext = context;
}

VContext* VNode::context()
{
    return sharedContext;
}

// Like the helpers below, answers null as soon as one link of the chain is missing, so callers
// need a single test.
tvkScene_manager* nodeManager()
{
    VContext* context = VNode::context();
    return context ? context->sceneManager() : nullptr;
}

VSceneTreeModel* nodeTreeModel()
{
    tvkScene_manager* manager = nodeManager();
    return manager ? manager->tree_model() : nullptr;
}

tvkRT_api* nodeApi()
{
    tvkScene_manager* manager = nodeManager();
    return manager ? manager->render_api() : nullptr;
}

// Sets or clears bits in an engine flag word while holding the render API's lock. With word 5 and
// bits 4, switching off leaves 1, and switching on again gives 5.
void setEngineFlags(int32_t& word, int32_t bits, bool on)
{
    // Starts out owning no lock. With no API the word is written without one, and with an API the
    // lock is held until the function returns.
    std::unique_lock<tvkRT_api> batch;
    if (tvkRT_api* api = nodeApi())
        batch = std::unique_lock(*api);
    word = on ? (word | bits) : (word & ~bits);
}

tvkScene* nodeScene()
{
    tvkRT_api* api = nodeApi();
    return api ? api->scene() : nullptr;
}

VUndo* nodeUndo()
{
    VContext* context = VNode::context();
    return context ? context->undo() : nullptr;
}

tvkMaterial_manager* nodeMaterials()
{
    VContext* context = VNode::context();
    return context ? context->materialManager() : nullptr;
}

VTimelineContext* nodeTimeline()
{
    VContext* context = VNode::context();
    return context ? context->timeline() : nullptr;
}

void VNode::addChild(VNode* child)
{
    // Animations are kept ahead of the other children. With two animations and a group present, a
    // new animation goes in at index 2, while any other node goes to the end.
    auto at = children.end();
    if (child->type == NodeAnimation)
        at = std::find_if(children.begin(), children.end(),
                          [](const VNode* n) { return n->type != NodeAnimation; });
    // Built before the vector changes, because it needs the row the child will take, and alive
    // until after the insertion.
    const VSceneTreeModel::Insertion insertion(nodeTreeModel(), this, int(at - children.begin()));
    children.insert(at, child);
}

// Fills `node` from `group` and recurses into its subgroups. Depth 0 is the root, and depth 1 is
// where scene sets are matched. The group's own flags are read first, then the children adjust
// them, then the rules that override the children follow.
void VNode::buildGroup(VNode* node, tvkScene* scene, tvkGroup* group, int objectId, int depth,
                       const char* activeSceneSet)
{
    if (!group)
        return;
    node->noCollapse = (group->flags & tvkGROUP_KEEP_ROW) ? 1 : 0;
    node->expanded = (group->flags & tvkGROUP_EXPANDED) ? 1 : 0;

    const std::string& full = group->name;
    // For "Wheel:--tvk----nocollapse--" the node is named "Wheel", and the second marker is
    // searched from just behind the first. sizeof counts the closing zero of the literal, hence
    // the - 1.
    const std::size_t cut = full.find(kTvkSuffix);
    if (cut != std::string::npos) {
        node->name = QByteArray(full.data(), qsizetype(cut));
        if (full.find(kNoCollapse, cut + sizeof(kTvkSuffix) - 1) != std::string::npos) {
            node->noCollapse = 1;
            // Records the wish in the engine's flag as well, which is where the row state is read
            // from at the top of this method.
            setEngineFlags(group->flags, tvkGROUP_KEEP_ROW, true);
        }
    } else {
        node->name = QByteArray(full.c_str());
    }

    node->type = NodeGroup;
    node->item = group->holding_item;
    if (depth == 0)
        node->shown = 1;
    const bool hasSceneSet = !group->scene_set.empty();
    node->sceneSetGroup = hasSceneSet ? 1 : 0;
    // A group starts hidden unless its row is kept; the first visible child taken over below
    // clears this.
    node->hidden = node->noCollapse ? 0 : 1;
    node->deleted = (group->flags & tvkGROUP_DELETED) ? 1 : 0;

    // Deepest level at which a group with a single child still keeps its row. It rises to 2 inside
    // a scene set, because the set's own group takes up a level.
    int matchLevel = 1;
    const bool setActive = activeSceneSet && *activeSceneSet;
    if (depth == 1) {
        // With no scene set on either side the group is shown as usual.
        if (!hasSceneSet && !setActive) {
            node->shown = 1;
        } else if (hasSceneSet && setActive && group->scene_set == activeSceneSet) {
            // The group of the active set gives up its own row, so that its contents take its
            // place.
            matchLevel = 2;
            node->shown = 0;
        } else {
            // Either the group belongs to another set, or one side names a set and the other does
            // not: it is left out.
            node->shown = 0;
            node->flags |= kNodeExcluded;
        }
        node->isModel = 1;
    } else if (depth == 2) {
        const tvkGroup* parentGroup = group->parent;
        // A parent whose set name equals its own name is the set's container, so the groups
        // directly below it count as models.
        if (parentGroup && !parentGroup->scene_set.empty() && parentGroup->scene_set == parentGroup->name) {
            matchLevel = 2;
            node->isModel = 1;
        }
    } else if (depth == 0) {
        node->isModel = 1;
    }
    // Goes by the group's own flag, before the children are read. A live child may clear `deleted`
    // later, but the exclusion made here stays.
    if (node->deleted) {
        node->shown = 0;
        node->flags |= kNodeExcluded;
    }

    (void)objectId; // groups carry no object id
    node->objectId = -1;
    node->materialId = -1;
    VNodeMatrix::copy(node->matrix, group->full);
    VNodeMatrix::copy(node->localMatrix, group->local);
    // The node's reference matrix keeps its earlier value when the group has none.
    if (group->has_reference)
        VNodeMatrix::copy(node->referenceMatrix, group->reference);

    // State gathered over the children and evaluated after the loop.
    bool haveMaterial = false;
    int runningMaterial = -1;
    bool collapseCandidate = false;
    bool instanceChild = false;
    bool visibleSubgroup = false;

    // Folds one finished child into the group: one live child makes it not deleted, and one
    // visible child makes it not hidden. The material id survives while all agree: 7, 7 gives 7,
    // and 7, 7, 3 gives -1, which no later child can undo.
    auto takeChild = [&](const VNode* child) {
        if (!child->deleted)
            node->deleted = 0;
        if (!child->hidden)
            node->hidden = 0;
        if (!haveMaterial) {
            runningMaterial = child->materialId;
            haveMaterial = true;
        } else if (child->materialId != runningMaterial) {
            runningMaterial = -1;
        }
    };

    for (tvkGroup_item* item = group->first; item; item = item->next) {
        switch (item->kind) {
        case tvkITEM_GROUP:
            if (item->group && item->group->include) {
                auto* child = new VNode;
                // The first level decides scene-set membership, so it needs the active name.
                buildGroup(child, scene, item->group, -1, depth + 1, depth == 0 ? activeSceneSet : nullptr);
                // Replaces the holding item that the recursive call stored with the item this loop
                // is visiting.
                child->item = item;
                child->parent = node;
                node->addChild(child);
                // Has to follow the recursion, since it reads state that the child has itself
                // folded up from below.
                takeChild(child);
                if (!child->hidden)
                    visibleSubgroup = true;
            }
            break;
        case tvkITEM_INSTANCE:
            if ((item->flags & tvkITEM_VISIBLE) && item->object) {
                auto* child = new VNode;
                buildInstance(child, scene, item, item->object);
                child->item = item;
                child->parent = node;
                node->addChild(child);
                takeChild(child);
                instanceChild = true;
                // Assigned afresh for each instance, so the last one visited decides. It holds for
                // an instance of the group's reference object with at least two children of its
                // own.
                collapseCandidate = child->children.size() >= 2 && item->object == group->reference_object;
            }
            break;
        case tvkITEM_OBJECT:
            if (item->flags & tvkITEM_VISIBLE)
                tvk_critical("Not expecting object %s here (ignoring)\n",
                             item->object ? item->object->name.c_str() : "");
            break;
        case tvkITEM_LIGHT:
            if (tvkLight* light = item->light) {
                // Lights are not folded into the group, so they affect neither its material nor
                // its visibility. Their parent link is set later by registerSubtree().
                auto* child = new VNode;
                child->type = NodeLight;
                child->name = QByteArray(light->name.c_str());
                child->materialId = light->material_id;
                // A light has a single matrix, which serves as both world and local.
                VNodeMatrix::copy(child->matrix, light->matrix);
                VNodeMatrix::copy(child->localMatrix, light->matrix);
                child->hidden = (light->flags & tvkLIGHT_HIDDEN) ? 1 : 0;
                child->deleted = (light->flags & tvkLIGHT_DELETED) ? 1 : 0;
                child->item = item;
                node->addChild(child);
            }
            break;
        case tvkITEM_ANIMATION:
            VNode_animation::create(node, item);
            break;
        default:
            break;
        }
    }

    // Comes after the loop so that a visible child cannot undo a group hidden by its own flags.
    if (group->flags & (tvkGROUP_HIDDEN | tvkGROUP_HIDDEN_ROW))
        node->hidden = 1;
    // A group with no child that took part has no common material and gets the same -1 as a mixed
    // one.
    node->materialId = haveMaterial ? runningMaterial : -1;

    const bool keepsRow = (group->flags & tvkGROUP_ONE_UNIT) || node->noCollapse;
    // Drops rows that add nothing: with the level at 1, a depth 2 group with one child loses its
    // row, while one at depth 1 keeps it. One-unit groups and kept rows are exempt.
    if (!keepsRow && (collapseCandidate || (node->children.size() == 1 && depth > matchLevel)))
        node->shown = 0;
    // A group holding nothing but lights, animations or hidden subgroups counts as hidden, even
    // when its row is kept.
    if (!instanceChild && !visibleSubgroup)
        node->hidden = 1;
}

void VNode::buildInstance(VNode* node, tvkScene*, tvkGroup_item* item, tvkObject* object)
{
    node->objectId = object->id;
    node->name = QByteArray(object->name.c_str());
    node->materialId = -1;
    node->item = item;
    node->type = NodeInstance;
    // Reports and stops: the node keeps its name, item and type, but has material -1 and receives
    // no matrices or animations.
    if (!(object->flags & tvkOBJECT_INSTANCE)) {
        tvk_critical("Must be an instance here (%s is not)\n", object->name.c_str());
        tvk_warning("Must be an instance here (%s is not)\n", object->name.c_str());
        return;
    }
    // The world matrix holds the groups above even when the object has no transform of its
    // own (a scene read back from its file names none for an instance placed by its groups).
    if (object->has_transform || VNodeMatrix::isFinite(object->full)) {
        VNodeMatrix::copy(node->matrix, object->full);
        VNodeMatrix::copy(node->localMatrix, object->local);
    }
    // Inside a one-unit group the parts act together, so a single part gets no row of its own.
    node->shown = (object->holding_group && (object->holding_group->flags & tvkGROUP_ONE_UNIT)) ? 0 : 1;

    const auto& materials = object->materials;
    // A wrong count is reported but not fatal: the first slot is used if there is one, otherwise
    // the material id stays 0.
    if (materials.size() != 1) {
        tvk_warning("Bad number of materials %d\n", int(materials.size()));
        tvk_critical("Incorrect hierarchy (nm = %d)\n", int(materials.size()));
    }
    node->materialId = 0;
    if (!materials.empty()) {
        const tvkMaterial_slot& slot = materials.front();
        node->materialId = slot.material_id;
        // The visible mark outweighs the other two for hiding, but not for deletion: a slot marked
        // deleted and visible gives hidden 0 and deleted 1.
        node->hidden =
            ((slot.flags & (tvkSLOT_HIDDEN | tvkSLOT_DELETED)) && !(slot.flags & tvkSLOT_VISIBLE)) ? 1 : 0;
        node->deleted = (slot.flags & tvkSLOT_DELETED) ? 1 : 0;
    }
    // The object's own flags come after the slot's, so they hide or delete the node whatever its
    // material says.
    if (object->flags & tvkOBJECT_HIDDEN)
        node->hidden = 1;
    if (object->flags & tvkOBJECT_DELETED) {
        node->hidden = 1;
        node->deleted = 1;
    }
    for (tvkGroup_item* animation : object->animations)
        if (animation)
            VNode_animation::create(node, animation);
}

// To be run once the tree is built. Parent links are set even without a scene manager; just the
// registration is skipped then.
void VNode::registerSubtree()
{
    tvkScene_manager* manager = sharedContext ? sharedContext->sceneManager() : nullptr;
    if (manager) {
        if (item)
            manager->register_item_node(item->id, this);
        // Groups carry -1 here and are found by their item alone.
        if (objectId != -1)
            manager->register_object_node(objectId, this);
    }
    for (VNode* child : children) {
        child->parent = this;
        child->registerSubtree();
    }
}

void VNode::rename(const QByteArray& text)
{
    name = text;
    if (VSceneTreeModel* model = nodeTreeModel())
        model->nameChanged(this);
    // The node's name has already changed at this point; without an engine item there is nothing
    // further to update.
    if (!item)
        return;
    switch (type) {
    case NodeAnimation:
        if (item->animation)
            item->animation->name = text.toStdString();
        break;
    // Replaces the engine's whole name, including any marker suffix that buildGroup() cut off for
    // display. The keep-row flag set there is not touched.
    case NodeGroup:
        if (item->group)
            item->group->name = text.toStdString();
        break;
    case NodeInstance:
        if (item->object)
            item->object->name = text.toStdString();
        break;
    case NodeCamera:
        if (item->camera)
            item->camera->name = text.toStdString();
        break;
    default:
        break;
    }
}

// Empty for a node without a common material, and also when the scene or the material cannot be
// found.
QByteArray VNode::materialName() const
{
    if (materialId == -1)
        return {};
    tvkScene* scene = nodeScene();
    if (!scene)
        return {};
    const tvkMaterial* material = tvk_material_from_id(scene, materialId);
    return material ? QByteArray(material->name.c_str()) : QByteArray();
}

void VNode::setExpanded(bool on)
{
    expanded = on ? 1 : 0;
    if (VSceneTreeModel* model = nodeTreeModel())
        model->expansionChanged(this);
    // Groups alone carry the state into the engine, from where buildGroup() restores it.
    if (type == NodeGroup && item && item->group)
        setEngineFlags(item->group->flags, tvkGROUP_EXPANDED, on);
}

// The lock lives in the engine camera's flags, with no copy in the node; isLocked() reads it back
// from there.
void VNode::setLocked(bool on)
{
    if (type != NodeCamera || !item || !item->camera)
        return;
    setEngineFlags(item->camera->flags, tvkCAMERA_LOCKED, on);
}

bool VNode::isLocked() const
{
    return type == NodeCamera && item && item->camera && (item->camera->flags & tvkCAMERA_LOCKED);
}

bool VNode::isViewset() const
{
    return type == NodeCamera && item && item->camera && (item->camera->flags & tvkCAMERA_VIEWSET);
}

bool VNode::isActiveCamera() const
{
    return type == NodeCamera && item && item->camera && (item->camera->flags & tvkCAMERA_ACTIVE);
}

// Points into the engine group's own string, so it must not be kept past a change to that string.
// A group without a file gives an empty string, other nodes give null.
const char* VNode::sourceFile() const
{
    if (type != NodeGroup || !item || !item->group)
        return nullptr;
    return item->group->source_file.c_str();
}

void VNode::pivotPoint(double out[3]) const
{
    // Zeroed first, so a node without an engine item answers the origin.
    out[0] = out[1] = out[2] = 0.0;
    if (item)
        item->get_pivot_point(1, out);
}

// Row among the siblings that have one: after one shown and one unshown sibling, the result is 1.
// The node's own visibility is not considered. A root, or a node missing from its parent's list,
// gets 0.
int VNode::visibleIndex() const
{
    if (!parent)
        return 0;
    int index = 0;
    for (const VNode* sibling : parent->children) {
        if (sibling == this)
            return index;
        if (sibling->shown && !sibling->deleted)
            ++index;
    }
    return 0;
}

int VNode::engineItemId() const
{
    return item ? item->id : 0;
}

// Depth first, with a node tested before its children.
VNode* VNode::findByItemId(int id)
{
    if (item && item->id == id)
        return this;
    for (VNode* child : children)
        if (VNode* found = child->findByItemId(id))
            return found;
    return nullptr;
}

// Names may repeat; the first match in tree order wins, with a parent ahead of its children.
VNode* VNode::findByName(const QByteArray& text)
{
    if (name == text)
        return this;
    for (VNode* child : children)
        if (VNode* found = child->findByName(text))
            return found;
    return nullptr;
}

VNodeDisplayKind VNode::displayKind() const
{
    // Tested before the type, so a model group is shown as a model even when it is a one-unit
    // group.
    if (isModel)
        return DisplayModel;
    if (type == NodeAnimation) {
        const tvkAnimation* animation = engineAnimation();
        if (!animation)
            return DisplayBareAnimation;
        const std::string& installer = animation->installer_name;
        // Decided by installer name ahead of the kind number, so a camera switch is recognised
        // whatever its kind.
        if (installer == "camera_switch_event")
            return DisplayCameraSwitch;
        // The engine's animation kinds 0, 1 and 2.
        static constexpr VNodeDisplayKind kMotionKinds[] = {DisplayTranslation, DisplayRotation,
                                                            DisplayTurntable};
        // The range test keeps the index inside the three-entry table.
        if (animation->kind >= 0 && animation->kind <= 2)
            return kMotionKinds[animation->kind];
        // Kind 5 covers several effects, which the installer name tells apart.
        if (animation->kind == 5 && installer == "fade")
            return DisplayFade;
        if (animation->kind == 5 && installer == "material_color")
            return DisplayMaterialColor;
        return DisplayOtherAnimation;
    }
    if (type == NodeGroup)
        return isOneUnitGroupNode(this) ? DisplayPart : DisplayGroup;
    if (type == NodeInstance || type == NodeObject) {
        if (item && item->object) {
            tvkScene* scene = item->scene;
            if (scene && !item->object->materials.empty()) {
                // The first material stands for the whole object: if its shader reports that it
                // emits light, the part is shown as a light.
                tvkMaterial* material =
                    tvk_material_from_id(scene, item->object->materials.front().material_id);
                tvkShader* first = material ? material->shader() : nullptr;
                if (first && tvk_call_info_shader(nullptr, first, tvkINFO_LIGHT_EMITTING, nullptr))
                    return DisplayLight;
            }
        }
        return DisplayPart;
    }
    // Accelerators, cameras, lights and untyped nodes show their type's code.
    return VNodeDisplayKind(type);
}

void VNode::dump(int indent, bool alone) const
{
    static const char kBlanks[] = "                                ";
    static const char* const kTypeNames[] = {"animation", "group",  "object", "accel",
                                             "instance",  "camera", "light"};
    const char* typeName = (type >= 0 && type <= 6) ? kTypeNames[type] : "unknown";
    // The indent is the number of blanks printed from a fixed string, and the remainder keeps it
    // within that string: 34 prints 2 blanks.
    tvk_info("%.*s%s: %s, mat=%d, show=%d, del=%d, hide=%d, objid=%d, flags=%x\n", indent % 32, kBlanks,
             typeName, QString::fromUtf8(name).toLatin1().constData(), materialId, shown, deleted, hidden,
             objectId, flags);
    if (alone)
        return;
    for (const VNode* child : children)
        child->dump((indent + 2) % 32, false);
}

// Copies the child pointers, not the children, so both nodes then list the same ones. As the
// destructor deletes what is listed, one of the two must empty its list before it goes. The
// children's parent links still name the old node until registerSubtree() runs on the new one.
void VNode::copyFrom(const VNode& other)
{
    children = other.children;
    flags = other.flags;
    selected = other.selected;
    hidden = other.hidden;
    deleted = other.deleted;
    sceneSetGroup = other.sceneSetGroup;
    objectId = other.objectId;
    materialId = other.materialId;
    name = other.name;
    item = other.item;
    parent = other.parent;
    matrix = other.matrix;
    referenceMatrix = other.referenceMatrix;
    localMatrix = other.localMatrix;
    type = other.type;
    noCollapse = other.noCollapse;
    shown = other.shown;
    isModel = other.isModel;
    expanded = other.expanded;
}

// The common gate for the animation accessors: null for other node types and for a missing item,
// which they turn into their own default.
tvkAnimation* VNode::engineAnimation() const
{
    if (type != NodeAnimation || !item)
        return nullptr;
    return item->animation;
}

int VNode::animationGroupId() const
{
    const tvkAnimation* animation = engineAnimation();
    return animation ? animation->group_id : -1;
}

void VNode::setAnimationGroupId(int id)
{
    tvkAnimation* animation = engineAnimation();
    if (!animation)
        return;
    animation->group_id = id;
    // A linked animation shows another icon.
    if (VSceneTreeModel* model = nodeTreeModel())
        model->lookChanged(this);
}

// Null means that no folder is set, which differs from an empty name. The pointer is good until
// setTimelineFolder() replaces or drops the string.
const char* VNode::timelineFolder() const
{
    const tvkAnimation* animation = engineAnimation();
    if (!animation || !animation->timeline_folder)
        return nullptr;
    return animation->timeline_folder->c_str();
}

void VNode::setTimelineFolder(const char* folder)
{
    tvkAnimation* animation = engineAnimation();
    if (!animation)
        return;
    if (folder)
        animation->timeline_folder = std::make_unique<std::string>(folder);
    else
        animation->timeline_folder.reset();
}

int VNode::timelineOrder() const
{
    const tvkAnimation* animation = engineAnimation();
    return animation ? animation->timeline_order : -1;
}

void VNode::setTimelineOrder(int order)
{
    if (tvkAnimation* animation = engineAnimation())
        animation->timeline_order = order;
}

// Appends in tree order without clearing `out`, so several calls can fill one list. A deleted node
// is skipped itself, but its children are still visited.
void VNode::collectAnimationsByGroup(std::vector<VNode*>& out, int groupId, bool includeDeleted)
{
    if (type == NodeAnimation && engineAnimation() && engineAnimation()->group_id == groupId &&
        (includeDeleted || !deleted))
        out.push_back(this);
    for (VNode* child : children)
        child->collectAnimationsByGroup(out, groupId, includeDeleted);
}

// Also appends to what is there. Unlike the search by group, it accepts an animation node that has
// no engine animation.
void VNode::collectLiveAnimations(std::vector<VNode*>& out)
{
    if (type == NodeAnimation && !deleted)
        out.push_back(this);
    for (VNode* child : children)
        child->collectLiveAnimations(out);
}

VNode_animation::VNode_animation()
{
    type = NodeAnimation;
}

// Goes by the C++ class rather than by `type`: a plain VNode typed as an animation gives null, as
// does a null argument.
VNode_animation* VNode_animation::from(VNode* node)
{
    return dynamic_cast<VNode_animation*>(node);
}

const char* VNode_animation::installerName() const
{
    const tvkAnimation* animation = engineAnimation();
    return animation ? animation->installer_name.c_str() : nullptr;
}

bool VNode_animation::isCameraSwitch() const
{
    const char* installer = installerName();
    return installer && std::strcmp(installer, "camera_switch_event") == 0;
}

// Without an engine animation the answer is -1, as it is for duration().
float VNode_animation::start() const
{
    const tvkAnimation* animation = engineAnimation();
    return animation ? animation->start : -1.0f;
}

void VNode_animation::setStart(float seconds)
{
    if (tvkAnimation* animation = engineAnimation())
        animation->start = seconds;
}

float VNode_animation::duration() const
{
    const tvkAnimation* animation = engineAnimation();
    return animation ? animation->duration : -1.0f;
}

void VNode_animation::setDuration(float seconds)
{
    if (tvkAnimation* animation = engineAnimation())
        animation->duration = seconds;
}

// Tells by installer name whether the animation moves the camera, the model or, for a translation,
// both. An unlisted name leaves Motion at its defaults.
VNode_animation::Motion VNode_animation::motionFlags() const
{
    Motion motion;
    const char* installer = installerName();
    if (!installer)
        return motion;
    const std::string kind = installer;
    if (kind == "translation") {
        motion.camera = motion.model = true;
    } else if (kind == "rotation" || kind == "fade" || kind == "turntable") {
        motion.model = true;
    } else if (kind == "inclination" || kind == "orbit" || kind == "dolly") {
        motion.camera = true;
    }
    return motion;
}

// A group with an empty set name answers null, so callers need not test for an empty string.
const char* VNode::sceneSetName() const
{
    if (type != NodeGroup || !item || !item->group || item->group->scene_set.empty())
        return nullptr;
    return item->group->scene_set.c_str();
}
