// Materials and render layers of scene nodes.
#include "VContext.h"
#include "VNode.h"
#include "VNodeReach.h"
#include "VSceneTreeModel.h"
#include "VSelection.h"
#include "VUndo.h"
#include "tvkMaterial_manager.h"
#include "tvkScene_manager.h"

#include "tvkRT_api.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"
#include "base/tvk_shader_definition.h"

#include <cstring>

namespace
{

// Render-layer fold values besides real layers.
constexpr int kNoInstance = -3;
// Both values lie below -1, which engineLayer itself can return, so the fold can tell them from a
// layer answer with a single >= -1 test.
constexpr int kMixedLayers = -2;

constexpr char kGroundShader[] = "tvk_ground";

// Whether every material of the object is the ground shader; any becomes true when it has one.
bool objectShowsGroundOnly(tvkScene* scene, const tvkObject* object, bool& any)
{
    // An object without material slots passes this loop and returns true with any unchanged, which
    // is why isGroundHelper tests any as well.
    for (const tvkMaterial_slot& slot : object->materials) {
        const tvkMaterial* material = tvk_material_from_id(scene, slot.material_id);
        const tvkShader* shader = material ? material->shader() : nullptr;
        const tvkShader_definition* definition = shader ? shader->definition() : nullptr;
        // A slot whose material, shader or definition cannot be found counts as not ground.
        if (!definition || std::strcmp(definition->name, kGroundShader) != 0)
            return false;
        any = true;
    }
    return true;
}

// The same for every object below the group.
bool groupShowsGroundOnly(tvkScene* scene, const tvkGroup* group, bool& any, int depth)
{
    // The depth limit ends the recursion on extremely deep or cyclic nesting; the false travels
    // up, so such a group is not taken for ground.
    if (!group || depth > 256)
        return false;
    // Items holding neither a group nor an object, such as lights, do not affect the answer.
    for (const tvkGroup_item* it = group->first; it; it = it->next) {
        if (it->group && !groupShowsGroundOnly(scene, it->group, any, depth + 1))
            return false;
        if (it->object && !objectShowsGroundOnly(scene, it->object, any))
            return false;
    }
    return true;
}

bool isGeometry(const VNode* node)
{
    return node->type == NodeInstance || node->type == NodeObject;
}

bool isLiveInstance(const VNode* node)
{
    return isGeometry(node) && node->objectId != -1 && node->materialId != -1 && !node->deleted;
}

void announceMaterial(const VNode* node)
{
    if (VSceneTreeModel* model = nodeTreeModel())
        model->materialChanged(node);
}

void showMaterial(VNode* node, int materialId)
{
    node->materialId = materialId;
    announceMaterial(node);
}

// First result taken; a later different one makes the fold mixed (-1).
void foldMaterial(int& folded, bool& first, int value)
{
    // Once mixed, the fold stays mixed: 5, 5, 7 gives 5, 5, -1, and a further 7 differs from -1
    // and leaves it there. The caller starts with first set to true.
    if (first) {
        folded = value;
        first = false;
    } else if (value != folded) {
        folded = -1;
    }
}

int engineLayer(const VNode* node)
{
    tvkScene* scene = nodeScene();
    return scene ? tvk_object_render_layer_get(scene, node->objectId) : -1;
}

// Sets the layer on each geometry node of the subtree, skipping those already on it, so the undo
// stack holds elements for real changes only.
void setLayerWithUndo(VNode* node, int layer)
{
    if (isGeometry(node) && node->objectId != -1) {
        tvkScene* scene = nodeScene();
        const int previous = engineLayer(node);
        if (scene && previous != layer) {
            if (VUndo* undo = nodeUndo()) {
                VUndo_elem* element = undo->push(UndoRenderLayer, 0, node);
                // The element keeps the object id and the layer it had, both stored before the
                // engine value is overwritten.
                element->valueA = node->objectId;
                element->valueB = previous;
            }
            tvk_object_render_layer_set(scene, node->objectId, layer);
        }
    }
    for (VNode* child : node->children)
        setLayerWithUndo(child, layer);
}

} // namespace

QByteArray VNode::materialText() const
{
    const QByteArray text = materialName();
    return text.isEmpty() ? QByteArray("-") : text;
}

bool VNode::isOneUnit() const
{
    return type == NodeGroup && item && item->group && (item->group->flags & tvkGROUP_ONE_UNIT);
}

bool VNode::isGroundHelper() const
{
    tvkScene* scene = item ? item->scene : nullptr;
    if (!scene)
        return false;
    bool any = false;
    if (type == NodeInstance || type == NodeObject)
        return item->object && objectShowsGroundOnly(scene, item->object, any) && any;
    return isOneUnit() && groupShowsGroundOnly(scene, item->group, any, 0) && any;
}

// Changes this node only; setMaterial and replaceMaterial do the walking. For -1 the row is still
// changed to -1 although the result is false, so false does not always mean that nothing happened.
bool VNode::applyMaterial(int id, bool recordUndo, bool link)
{
    if (id == -1)
        showMaterial(this, -1);
    tvkScene* scene = nodeScene();
    tvkMaterial* material = scene && id != -1 ? tvk_material_get(scene, id) : nullptr;
    if (!material)
        return false;
    VUndo* undo = recordUndo ? nodeUndo() : nullptr;
    // Taken before assign_material, because afterwards the state that undo has to restore may be
    // gone.
    auto mappingBefore = undo ? undo->mappingBeforeAssign() : std::nullopt;
    // The engine must accept the assignment before the row changes, so a refusal leaves materialId
    // as it was. Nodes that are not geometry have nothing to assign and only change what they
    // show.
    if (isGeometry(this)) {
        tvkRT_api* api = nodeApi();
        if (!api || !api->assign_material(id, objectId))
            return false;
    }
    // showMaterial overwrites materialId, so the old id is saved first for the signal and the undo
    // element.
    const int previous = materialId;
    showMaterial(this, id);
    if (link) {
        material->flags |= tvkMATERIAL_MARKED;
        if (tvkMaterial_manager* materials = nodeMaterials()) {
            emit materials->newInprojectMaterial(id);
            emit materials->materialDeleted(previous);
        }
    }
    if (undo)
        undo->pushMaterialAssign(UndoMaterialAssignNode, this, previous, 0, std::move(mappingBefore));
    return true;
}

// Gives the subtree one material and then corrects the ancestors. An animation is left out
// together with everything below it.
void VNode::setMaterial(int id, bool recordUndo, bool link)
{
    if (type == NodeAnimation)
        return;
    applyMaterial(id, recordUndo, link);
    for (VNode* child : children)
        child->setMaterial(id, recordUndo, link);
    for (VNode* up = parent; up; up = up->parent)
        if (up->materialId != id)
            showMaterial(up, -1);
}

// Unlike setMaterial this leaves the ancestors' rows alone and touches only nodes that already
// show a material. Geometry goes through the engine; a one-unit group only changes its row and
// gets an undo element, and its parts follow in the recursion.
void VNode::assignMaterial(VNode* node, int id)
{
    if (!node || node->type == NodeAnimation)
        return;
    VUndo* undo = nodeUndo();
    if (isGeometry(node) && node->objectId != -1 && node->materialId != -1) {
        tvkRT_api* api = nodeApi();
        auto mappingBefore = undo ? undo->mappingBeforeAssign() : std::nullopt;
        if (api && api->assign_material(id, node->objectId)) {
            // Pushed after the engine has accepted but before showMaterial, since node->materialId
            // is still the old id at that moment.
            if (undo)
                undo->pushMaterialAssign(UndoMaterialAssign, node, node->materialId, node->objectId,
                                         std::move(mappingBefore));
            showMaterial(node, id);
        }
    } else if (node->isOneUnit() && node->item->id != -1 && node->materialId != -1) {
        if (undo)
            undo->pushMaterialAssign(UndoMaterialAssign, node, node->materialId, node->item->id,
                                     std::nullopt);
        showMaterial(node, id);
    }
    for (VNode* child : node->children)
        assignMaterial(child, id);
}

// Both ids are taken by value, so unlinkMaterials can pass this node's own materialId: the first
// applyMaterial changes the field, but the children are still compared with the old id.
void VNode::replaceMaterial(int oldId, int newId, bool recordUndo)
{
    if (materialId == oldId)
        applyMaterial(newId, recordUndo, false);
    for (VNode* child : children)
        child->replaceMaterial(oldId, newId, recordUndo);
}

void VNode::assignMaterialWhereUsed(int id, const std::vector<int>& ids)
{
    // The topmost match hands its whole subtree to assignMaterial, so nodes below it change even
    // if their own material is not in ids.
    if (std::find(ids.begin(), ids.end(), materialId) != ids.end()) {
        assignMaterial(this, id);
        return;
    }
    for (VNode* child : children)
        child->assignMaterialWhereUsed(id, ids);
}

// Returns the material the subtree shows afterwards: the new copy, or a fold over the children
// that is -1 when they differ. Two parts of an ordinary group get separate copies, say 11 and 12,
// so the group shows -1.
int VNode::unlinkMaterials()
{
    if (type == NodeAnimation)
        return -1;
    tvkRT_api* api = nodeApi();
    if (isGeometry(this) && objectId != -1 && materialId != -1) {
        // This object alone gets a fresh copy of its material.
        const int copy = api ? api->duplicate_material(materialId, 32) : -1;
        VUndo* undo = nodeUndo();
        auto mappingBefore = undo && copy != -1 ? undo->mappingBeforeAssign() : std::nullopt;
        // copy is -1 whenever api is null, so the short circuit keeps the call from going through
        // a null pointer.
        if (copy == -1 || !api->assign_material(copy, objectId))
            return -1;
        if (undo)
            undo->pushMaterialAssign(UndoMaterialAssign, this, materialId, objectId,
                                     std::move(mappingBefore));
        showMaterial(this, copy);
        return copy;
    }
    int result = -1;
    // A one-unit group makes a single copy, and replaceMaterial gives it to each node below that
    // showed the old material, so they go on sharing one.
    if (isOneUnit() && materialId != -1) {
        result = api ? api->duplicate_material(materialId, 32) : -1;
        if (result != -1)
            replaceMaterial(materialId, result, true);
    } else {
        bool first = true;
        for (VNode* child : children)
            foldMaterial(result, first, child->unlinkMaterials());
    }
    if (type == NodeGroup)
        showMaterial(this, result);
    return result;
}

void VNode::updateMixedMaterialMarks()
{
    unlinkMaterials();
    bool mixed = materialId == -1;
    for (VNode* up = parent; up; up = up->parent) {
        // Once set, mixed stays set for the rest of the climb: the first ancestor with more than
        // one child and all ancestors above it show -1, whatever materials the siblings have.
        if (up->children.size() > 1)
            mixed = true;
        if (mixed)
            showMaterial(up, -1);
    }
}

// Recomputes the group rows from the bottom up without assigning anything in the engine. Geometry
// with a material reports its own id; groups take the fold of their children.
int VNode::refreshMaterialDisplay()
{
    if (type == NodeAnimation)
        return -1;
    if (isGeometry(this) && objectId != -1 && materialId != -1) {
        announceMaterial(this);
        return materialId;
    }
    int result = -1;
    bool first = true;
    for (VNode* child : children)
        foldMaterial(result, first, child->refreshMaterialDisplay());
    if (type == NodeGroup)
        showMaterial(this, result);
    return result;
}

bool VNode::usesMaterialNamed(const QByteArray& wanted) const
{
    if (isLiveInstance(this) && materialName() == wanted)
        return true;
    for (const VNode* child : children)
        if (child->usesMaterialNamed(wanted))
            return true;
    return false;
}

// Adds one entry per live instance, so a material used by three parts appears three times.
void VNode::collectMaterialIds(std::vector<int>& ids) const
{
    if (isLiveInstance(this))
        ids.push_back(materialId);
    for (const VNode* child : children)
        child->collectMaterialIds(ids);
}

// A matching one-unit group stands for its parts, so the walk does not go below it; other matches
// are gathered one by one.
void VNode::collectNodesWithMaterial(std::vector<VNode*>& out, int id)
{
    if (materialId == id && !deleted && (isGeometry(this) || isOneUnit())) {
        out.push_back(this);
        if (isOneUnit())
            return;
    }
    for (VNode* child : children)
        child->collectNodesWithMaterial(out, id);
}

void VNode::collectMaterialNames(std::map<QByteArray, QByteArray>& names) const
{
    if (isLiveInstance(this))
        names.emplace(materialName(), name);
    for (const VNode* child : children)
        child->collectMaterialNames(names);
}

int VNode::rawRenderLayer() const
{
    if (isGeometry(this))
        return engineLayer(this);
    int result = kNoInstance;
    bool first = true;
    for (const VNode* child : children) {
        const int value = child->rawRenderLayer();
        if (first) {
            result = value;
            first = false;
        } else if (result == kNoInstance) {
            result = value;
        } else if (result >= -1 && value != result) {
            // Two different answers settle the result, so the remaining children need not be
            // asked: 2 followed by 3 gives kMixedLayers at once. A child that is itself mixed and
            // comes first also keeps the result mixed, as no branch replaces it.
            return kMixedLayers;
        }
    }
    return result;
}

// Hides the internal kNoInstance value from callers: a subtree without geometry is reported like a
// mixed one.
int VNode::renderLayer() const
{
    const int raw = rawRenderLayer();
    return raw == kNoInstance ? kMixedLayers : raw;
}

void VNode::setRenderLayer(int layer)
{
    VUndo* undo = nodeUndo();
    // The group holds the elements of all parts together, so one layer change on an assembly is
    // not spread over separate undo entries.
    if (undo)
        undo->beginGroup();
    setLayerWithUndo(this, layer);
    if (undo)
        undo->endGroup();
}

// Passing -1 asks whether any real layer is in use, that is a value of 0 or more; another number
// asks for exactly that layer. A mixed node matches neither here and is settled by its children.
bool VNode::usesRenderLayer(int layer) const
{
    const int value = renderLayer();
    if (layer == -1 && value >= 0)
        return true;
    if (layer != -1 && layer == value)
        return true;
    for (const VNode* child : children)
        if (child->usesRenderLayer(layer))
            return true;
    return false;
}

// Closes the gap left by a removed layer. When layer 2 goes, parts on 2 change to -1, parts on 3
// move to 2 and parts on 1 stay.
void VNode::shiftRenderLayerAfterDelete(int layer)
{
    if (isGeometry(this)) {
        const int current = engineLayer(this);
        if (current == layer) {
            setRenderLayer(-1);
            return;
        }
        if (current > layer) {
            setRenderLayer(current - 1);
            return;
        }
    }
    for (VNode* child : children)
        child->shiftRenderLayerAfterDelete(layer);
}
