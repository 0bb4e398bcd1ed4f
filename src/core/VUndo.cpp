/*
 * Records the values an action is about to overwrite and puts them back on undo. A caller pushes
 * an element and fills in the old values; when the change merges into the element on top or
 * recording is blocked, it fills a scratch element that is thrown away. undo() applies elements
 * from the top down while they share a group id, and blocks the stack meanwhile so that restoring
 * records nothing. apply() passes an element to a registered handler or else to the restore
 * routine for its type. Whatever an element still owns is freed through the stack's release
 * callback when it leaves.
 */
#include "VUndo.h"

#include <algorithm>

#include "VCameraContext.h"
#include "VContext.h"
#include "VNode.h"
#include "VRenderContext.h"
#include "VSceneTreeModel.h"
#include "tvkMaterial_manager.h"
#include "tvkScene_manager.h"

#include "tvkRT_api.h"
#include "defs/tvk_options.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_animation.h"
#include "scene/tvk_scene.h"
#include "VWaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace
{

// Types that never coalesce with the element below them.
bool alwaysNew(int type)
{
    // Two changes of a listed type in a row are two steps: type 7 pushed twice leaves two
    // elements, type 6 pushed twice in one group leaves one.
    return type == 4 || type == 5 || (type >= 7 && type <= 17) || type == 19 || type == 21 ||
           (type >= 23 && type <= 27) || type == 32 || type == 33 || (type >= 34 && type <= 37);
}

// Types whose coalescing also compares the key node, or the key value (the settings mask).
bool keyedByNode(int type)
{
    // The range test needs the transform types to keep consecutive numbers.
    return type == UndoRename || (type >= UndoRotate && type <= UndoScale);
}

bool keyedByValue(int type)
{
    return type == UndoSettings || type == UndoEffects;
}

bool knownType(int type)
{
    // The two types left out have a display text but are not applied.
    return type >= 1 && type <= 37 && type != UndoMaterialChange2 && type != UndoMaterialLink;
}

} // namespace

VUndoStack::~VUndoStack()
{
    // Elements still on the stack may own engine edits and arrays, which the release callback
    // frees here.
    clear();
}

// Null means nothing was pushed: recording is blocked, or the element on top already holds the
// older values, which are the ones an undo must return to.
VUndo_elem* VUndoStack::newElement(int type, int keyValue, VNode* keyNode, bool mayCoalesce)
{
    // Tested first, so a blocked push does not cost the oldest element its place.
    if (blockedFlag)
        return nullptr;
    if (mayCoalesce && !elements.empty() && !alwaysNew(type)) {
        const VUndo_elem& topElement = elements.back();
        // Merging looks at the top element alone. Renames of node A and then node B stay apart,
        // settings changes with masks 4 and 8 stay apart, and types without a key merge on the
        // type alone.
        if (topElement.type == type) {
            if (keyedByNode(type) && topElement.node == keyNode)
                return nullptr;
            if (keyedByValue(type) && keys.back() == keyValue)
                return nullptr;
            if (!keyedByNode(type) && !keyedByValue(type))
                return nullptr;
        }
    }
    // The size is tested before the push, so the stack holds at most kMaxElements + 1 elements.
    // The oldest goes first, which can cut the early part off a long group.
    if (int(elements.size()) > kMaxElements) {
        if (release)
            release(elements.front());
        elements.pop_front();
        keys.pop_front();
    }
    elements.emplace_back();
    // The keys run parallel to the elements; whatever adds or removes one must do the same to the
    // other at the same position.
    keys.push_back(keyValue);
    elements.back().type = type;
    elements.back().node = keyNode;
    return &elements.back();
}

void VUndoStack::popTop()
{
    if (elements.empty())
        return;
    // Whatever the apply did not take over (an installer copy, a snapshot) goes with the element.
    if (release)
        release(elements.back());
    elements.pop_back();
    keys.pop_back();
}

void VUndoStack::removeAt(int index)
{
    // The index is not checked and must be in range. Release comes before the erase, while the
    // element still exists.
    if (release)
        release(elements[std::size_t(index)]);
    elements.erase(elements.begin() + index);
    keys.erase(keys.begin() + index);
}

void VUndoStack::clear()
{
    if (release)
        for (VUndo_elem& element : elements)
            release(element);
    elements.clear();
    keys.clear();
}

VUndo::VUndo(VContext* owner) : QObject(nullptr), context(owner)
{
    // An element owns its two engine edits and its array of copies, but not the nodes in that
    // array. The pointers are reset, so releasing an element twice frees nothing twice. Without an
    // engine the edits are just forgotten.
    stack.release = [this](VUndo_elem& element) {
        tvkRT_api* api = context ? context->realtimeApi() : nullptr;
        if (element.snapshot && api)
            api->free_shader_edit(element.snapshot);
        if (element.installerEdit && api)
            api->free_installer_edit(element.installerEdit);
        element.snapshot = nullptr;
        element.installerEdit = nullptr;
        delete[] element.copies;
        element.copies = nullptr;
    };
}

VUndo::~VUndo() = default;

void VUndo::beginGroup()
{
    ++nesting;
    // Only the outermost group draws a new id; groups opened inside it share that id and are
    // undone with it. While groupHold is set, the id stays as it is.
    if (!groupHold && nesting <= 1)
        groupId = nextGroupId++;
}

void VUndo::endGroup()
{
    --nesting;
    // Id -1 marks elements outside any group, which are undone one at a time.
    if (!groupHold && nesting <= 0)
        groupId = -1;
}

VUndo_elem* VUndo::push(int type, int keyValue, VNode* keyNode)
{
    // An element of a group never merges into an element of another step: the group would
    // then be undone without it.
    const VUndo_elem* top = stack.top();
    // Outside groups both ids are -1, so ungrouped repeats can still merge.
    const bool sameStep = top && top->groupId == groupId;
    VUndo_elem* element = stack.newElement(type, keyValue, keyNode, sameStep);
    if (!element) {
        // Callers can fill the result without a null check. What they write here is lost, and the
        // next refused push resets it.
        scratch = VUndo_elem();
        scratch.type = type;
        scratch.node = keyNode;
        return &scratch;
    }
    element->groupId = groupId;
    return element;
}

VUndo_elem* VUndo::pushResolution(int width, int height, bool viewOnly)
{
    VUndo_elem* element = push(UndoResolution, 0, nullptr);
    element->valueA = width;
    element->valueB = height;
    if (context) {
        // The aspect is read at this moment, so the push must come before the aspect changes;
        // width and height are the caller's old values.
        element->aspectRatio = context->aspectRatio();
        element->keepAspect = context->keepAspect();
    }
    element->viewOnly = viewOnly;
    return element;
}

std::optional<std::map<std::string, std::string>> VUndo::mappingBeforeAssign()
{
    tvkRT_api* api = context ? context->realtimeApi() : nullptr;
    // Within a group, the first recorded mapping is enough: undo runs from the newest element to
    // the oldest, so that mapping is restored last and covers the whole group.
    if (!api || stack.blocked() || (groupId != -1 && groupId == groupWithMapping))
        return std::nullopt;
    // Earlier assignments still queued change the mapping when they run.
    api->wait_for_commands();
    tvkRT_material_map mapping;
    api->get_material_mapping(mapping);
    return mapping;
}

VUndo_elem* VUndo::pushMaterialAssign(int type, VNode* node, int previousMaterial, int objectId,
                                      std::optional<std::map<std::string, std::string>> mappingBefore)
{
    VUndo_elem* element = push(type, 0, node);
    element->node = node;
    element->valueA = previousMaterial;
    element->valueB = objectId;
    // A scratch element must not mark the group as having its mapping, or no later element would
    // record one.
    if (mappingBefore && element != &scratch) {
        element->restoresMapping = true;
        element->materialMapping = std::move(*mappingBefore);
        groupWithMapping = groupId;
    }
    return element;
}

void VUndo::undo()
{
    int stepGroup = -1;
    bool first = true;
    while (!stack.isEmpty()) {
        VUndo_elem* element = stack.top();
        // With group ids 3, -1, 4, 4 from bottom to top, the first undo takes both 4s, the second
        // takes the -1 alone and the third takes the 3.
        if (!first && (element->groupId == -1 || element->groupId != stepGroup))
            break;
        // Restoring calls code that may itself push; while blocked, those pushes land in the
        // scratch element.
        stack.setBlocked(true);
        if (first) {
            stepGroup = element->groupId;
            first = false;
        }
        // Blocked pushes cannot change the size, so a difference afterwards means the stack was
        // cleared and the element pointer is no longer valid.
        const int sizeBefore = stack.size();
        {
            VWaitCursor cursor;
            apply(element);
        }
        // An element whose undo rebuilt the tree has cleared the stack with it.
        if (stack.size() != sizeBefore)
            break;
        stack.popTop();
        if (stepGroup == -1)
            break;
    }
    // Reached from every way out of the loop, so recording resumes even after the stack was
    // cleared.
    stack.setBlocked(false);
}

void VUndo::undoGroup(int id)
{
    // All ungrouped elements share -1, so taking it as a group would undo every one of them.
    if (id == -1)
        return;
    // Goes from newest to oldest, so values come back in reverse order. Removing at an index
    // shifts only the elements above it, which have already been visited.
    for (int index = stack.size() - 1; index >= 0; --index) {
        VUndo_elem* element = stack.at(index);
        // Unlike undo(), this steps over elements of other groups and leaves them on the stack.
        if (element->groupId != id)
            continue;
        stack.setBlocked(true);
        const int sizeBefore = stack.size();
        {
            VWaitCursor cursor;
            apply(element);
        }
        stack.setBlocked(false);
        // An element whose undo rebuilt the tree has cleared the stack with it.
        if (stack.size() != sizeBefore)
            return;
        stack.removeAt(index);
    }
}

void VUndo::clear()
{
    stack.clear();
}

void VUndo::showLastHidden()
{
    // Finds the newest hide wherever it lies; later steps above it stay and can still be undone.
    for (int index = stack.size() - 1; index >= 0; --index) {
        VUndo_elem* element = stack.at(index);
        if (element->type != UndoNodeHide)
            continue;
        stack.setBlocked(true);
        if (element->node)
            element->node->show(false, true);
        stack.setBlocked(false);
        // Removed even if it has no node, so the same entry is not found again.
        stack.removeAt(index);
        return;
    }
}

bool VUndo::hasHiddenNode() const
{
    for (int index = 0; index < stack.size(); ++index)
        if (stack.at(index)->type == UndoNodeHide)
            return true;
    return false;
}

QString VUndo::typeText(int type)
{
    // The type number is the index, so 18 reads "Rename" and slot 0 is an unused filler. A new
    // type needs its text at its own position and the bounds raised here, in setHandler() and in
    // knownType(). The macro only marks the texts for translation; tr() translates them when
    // asked.
    static const char* const kTexts[] = {
        nullptr,
        QT_TRANSLATE_NOOP("VUndo", "Resolution change"),
        QT_TRANSLATE_NOOP("VUndo", "Settings change"),
        QT_TRANSLATE_NOOP("VUndo", "Effects change"),
        QT_TRANSLATE_NOOP("VUndo", "New environment"),
        QT_TRANSLATE_NOOP("VUndo", "New backplate"),
        QT_TRANSLATE_NOOP("VUndo", "Camera change"),
        QT_TRANSLATE_NOOP("VUndo", "Node delete"),
        QT_TRANSLATE_NOOP("VUndo", "Node undelete"),
        QT_TRANSLATE_NOOP("VUndo", "Node hide"),
        QT_TRANSLATE_NOOP("VUndo", "Node show"),
        QT_TRANSLATE_NOOP("VUndo", "Material change"),
        QT_TRANSLATE_NOOP("VUndo", "Material change"),
        QT_TRANSLATE_NOOP("VUndo", "Material assign"),
        QT_TRANSLATE_NOOP("VUndo", "Material link"),
        QT_TRANSLATE_NOOP("VUndo", "Material assign"),
        QT_TRANSLATE_NOOP("VUndo", "Move Model"),
        QT_TRANSLATE_NOOP("VUndo", "Reset"),
        QT_TRANSLATE_NOOP("VUndo", "Rename"),
        QT_TRANSLATE_NOOP("VUndo", "Move Model"),
        QT_TRANSLATE_NOOP("VUndo", "Move Model"),
        QT_TRANSLATE_NOOP("VUndo", "Render layer change"),
        QT_TRANSLATE_NOOP("VUndo", "Environment transformation"),
        QT_TRANSLATE_NOOP("VUndo", "Add animation"),
        QT_TRANSLATE_NOOP("VUndo", "Paste animation"),
        QT_TRANSLATE_NOOP("VUndo", "Animation change"),
        QT_TRANSLATE_NOOP("VUndo", "Animation change"),
        QT_TRANSLATE_NOOP("VUndo", "Animation change"),
        QT_TRANSLATE_NOOP("VUndo", "Rotate"),
        QT_TRANSLATE_NOOP("VUndo", "Translate"),
        QT_TRANSLATE_NOOP("VUndo", "Scale"),
        QT_TRANSLATE_NOOP("VUndo", "Depth of Field"),
        QT_TRANSLATE_NOOP("VUndo", "New Group"),
        QT_TRANSLATE_NOOP("VUndo", "Reorganize scene tree"),
        QT_TRANSLATE_NOOP("VUndo", "Convert scene units"),
        QT_TRANSLATE_NOOP("VUndo", "Correlate scene units"),
        QT_TRANSLATE_NOOP("VUndo", "Scene set delete"),
        QT_TRANSLATE_NOOP("VUndo", "Pattern"),
    };
    if (type < 1 || type > 37)
        return tr("Unknown");
    return tr(kTexts[type]);
}

QString VUndo::topText() const
{
    return stack.isEmpty() ? QString() : typeText(topType());
}

int VUndo::topType() const
{
    // The cast is used for reading only; nothing is changed through it.
    return stack.isEmpty() ? 0 : const_cast<VUndoStack&>(stack).top()->type;
}

void VUndo::setHandler(int type, Handler handler)
{
    // An empty handler counts as none and brings the built-in restoring back.
    if (type >= 1 && type <= 37)
        handlers[type] = std::move(handler);
}

// Restores one element and leaves its removal to the caller, which also drops elements that could
// not be restored.
void VUndo::apply(VUndo_elem* element)
{
    const int type = element->type;
    if (!knownType(type)) {
        tvk_warning("Unknown undo type?\n");
        return;
    }
    // A registered handler replaces the built-in restoring for its type; the two do not both run.
    if (handlers[type]) {
        handlers[type](element);
        return;
    }
    switch (type) {
    case UndoResolution:
        applyResolution(element);
        break;
    case UndoSettings:
    case UndoEffects:
    case UndoEnvironment:
    case UndoBackplate:
    case UndoEnvironmentTransform:
        applySettings(element);
        break;
    case UndoCamera:
    case UndoDepthOfField:
        applyCamera(element);
        break;
    case UndoNodeDelete:
    case UndoNodeUndelete:
    case UndoNodeHide:
    case UndoNodeShow:
    case UndoRename:
    case UndoAddAnimation:
    case UndoPasteAnimation:
    case UndoNewGroup:
        applyNode(element);
        break;
    case UndoMaterialAssign:
    case UndoMaterialAssignNode:
        applyMaterialAssign(element);
        break;
    case UndoPattern:
        applyPattern(element);
        break;
    case UndoMoveModel:
    case UndoReset:
        if (tvkScene_manager* manager = context ? context->sceneManager() : nullptr)
            manager->set_node_matrices(element->node, element->matrix, element->localMatrix);
        break;
    case UndoRotate:
    case UndoTranslate:
    case UndoScale:
        if (tvkScene_manager* manager = context ? context->sceneManager() : nullptr;
            manager && element->node) {
            // The components go in before the signal, so its listeners read the restored
            // transform.
            manager->set_node_transform_components(element->node, element->scale, element->rotation,
                                                   element->translation, element->uniformScale);
            emit manager->transformationUpdated(element->node);
        }
        break;
    case UndoConvertUnits:
    case UndoCorrelateUnits:
        applyUnits(element);
        emit sceneUnitsRestored();
        break;
    case UndoReorganize:
        applyReorganize(element);
        break;
    case UndoRenderLayer: {
        tvkRT_api* api = context ? context->realtimeApi() : nullptr;
        if (api && api->scene())
            tvk_object_render_layer_set(api->scene(), element->valueA, element->valueB);
        break;
    }
    case UndoAnimationChange:
        // The element keeps its copy of the old parameters; it is freed with the element.
        if (tvkRT_api* api = context ? context->realtimeApi() : nullptr; api && element->installerEdit)
            api->apply_installer_edit(element->installerEdit);
        if (context)
            context->emitUndoAction(element);
        break;
    case UndoAnimationDuration:
    case UndoAnimationStart:
        applyEngineTimes(element);
        break;
    case UndoSceneSetDelete:
        // The node is back before listeners hear the name of its scene set.
        if (element->node)
            element->node->undelete(true);
        emit undo_delete_scene_set(element->sceneSetName);
        break;
    default:
        // Applied by the handler its owner registers; nothing to restore without one.
        break;
    }
}

void VUndo::applyResolution(VUndo_elem* element)
{
    // The aspect goes back before the size, so the view is laid out at the aspect it had.
    if (context && element->aspectRatio > 0.0) {
        context->setKeepAspect(element->keepAspect);
        context->setAspectRatio(element->aspectRatio);
        if (tvkRT_api* api = context->realtimeApi()) {
            // The struct starts zeroed and one field is filled; the mask names that field, so the
            // zeros are not meant as values.
            tvkRT_settings settings{};
            settings.keep_aspect = element->keepAspect ? 1 : 0;
            api->set_settings(&settings, tvkRT_settings_mask(RTSET_KEEP_ASPECT), RTX_NONE);
        }
        context->emitUndoAction(element);
    }
    if (element->viewOnly)
        emit restoreViewSize(element->valueA, element->valueB);
    else
        emit changeResolution(element->valueA, element->valueB);
}

void VUndo::applySettings(VUndo_elem* element)
{
    tvkRT_api* api = context ? context->realtimeApi() : nullptr;
    switch (element->type) {
    case UndoSettings:
    case UndoEffects:
        if (context)
            context->emitUndoAction(element);
        // The mask selects the fields to restore. It is also the key for merging, so an element
        // covers one set of fields.
        if (api)
            api->set_settings(&element->settings, tvkRT_settings_mask(element->mask), RTX_NONE);
        break;
    case UndoEnvironment:
        if (context)
            context->emitUndoAction(element);
        if (api)
            api->set_environment(element->path.constData(), false);
        element->path.clear();
        break;
    case UndoBackplate:
        if (context)
            context->emitUndoAction(element);
        // No earlier picture: the loaded one goes.
        if (api)
            api->set_backplate(element->path.isEmpty() ? nullptr : element->path.constData());
        element->path.clear();
        break;
    case UndoEnvironmentTransform: {
        VRenderContext* render = context ? context->renderContext() : nullptr;
        // Read before the action is announced, as a listener may change it. Without a render
        // context the current angle counts as 0.
        const float currentDegrees = render ? render->environmentRotation() : 0.0f;
        tvkMatrix rotation;
        // The rotation is the difference from the present angle: going back to 90 degrees from 120
        // turns by -30.
        rotation.rotate_deg(0.0, double(element->angle - currentDegrees), 0.0);
        if (api)
            api->set_environment_transform(rotation.data(), false);
        if (context)
            context->emitUndoAction(element);
        break;
    }
    default:
        break;
    }
}

void VUndo::applyCamera(VUndo_elem* element)
{
    if (!context)
        return;
    if (tvkScene_manager* manager = context->sceneManager())
        manager->set_camera(element->camera);
    // The scene and the camera context each get the record, so they agree on the camera.
    if (VCameraContext* camera = context->camera())
        camera->setCameraRecord(element->camera);
}

void VUndo::rebindSceneSets(VUndo_elem* element)
{
    tvkScene_manager* manager = context ? context->sceneManager() : nullptr;
    if (!manager)
        return;
    // Sets refer to their camera by name. The node must not be null, which applyNode() has
    // checked, and it has been undeleted by the time this runs.
    for (const QByteArray& set : element->sceneSets)
        manager->set_scene_set_camera(set.constData(), element->node->name.constData());
    element->sceneSets.clear();
}

void VUndo::applyNode(VUndo_elem* element)
{
    VNode* node = element->node;
    if (!node)
        return;
    // Each case does the opposite of what was recorded: a delete is undeleted, and whatever
    // brought a node into the scene removes it again.
    switch (element->type) {
    case UndoNodeDelete:
        node->undelete(true);
        rebindSceneSets(element);
        break;
    case UndoNodeUndelete:
    case UndoAddAnimation:
    case UndoPasteAnimation:
    case UndoNewGroup:
        node->remove(true, true);
        break;
    case UndoNodeHide:
        node->show(false, true);
        break;
    case UndoNodeShow:
        node->hide(false, true);
        break;
    case UndoRename:
        node->rename(element->text);
        element->text.clear();
        break;
    default:
        break;
    }
}

void VUndo::applyEngineTimes(VUndo_elem* element)
{
    // Writes straight into the engine's animation; the action announced afterwards tells listeners
    // that a time has changed.
    if (element->animation) {
        if (element->type == UndoAnimationDuration)
            element->animation->duration = element->seconds;
        else
            element->animation->start = element->seconds;
    }
    if (context)
        context->emitUndoAction(element);
}

// The pattern's copies go (quietly), and the ground and environment sizes come back.
void VUndo::applyPattern(VUndo_elem* element)
{
    // The array ends with a null entry, and the array itself may be null when no copies were
    // recorded.
    for (VNode** copy = element->copies; copy && *copy; ++copy)
        (*copy)->remove(true, false);
    delete[] element->copies;
    // Reset because the release callback runs on this element later and would delete the array
    // again.
    element->copies = nullptr;
    tvkScene_manager* manager = context ? context->sceneManager() : nullptr;
    if (element->node && manager)
        manager->set_node_transform_components(element->node, element->scale, element->rotation,
                                               element->translation, element->uniformScale);
    tvkRT_api* api = context ? context->realtimeApi() : nullptr;
    if (api) {
        tvkRT_settings settings{};
        settings.ground_size = element->groundSize;
        settings.environment_size = element->environmentSize;
        api->set_settings(&settings, tvkRT_settings_mask(RTSET_GROUND_SIZE | RTSET_ENVIRONMENT_SIZE), 0);
    }
    // Sent even without an engine. The environment size comes first, then the ground size.
    emit refreshEnvironmentAndGroundSize(element->environmentSize, element->groundSize);
}

void VUndo::applyMaterialAssign(VUndo_elem* element)
{
    VNode* node = element->node;
    // The node variant leaves the work to the node. The other variant tells the engine itself,
    // then updates the node's material id and the tree row.
    if (element->type == UndoMaterialAssignNode) {
        if (node)
            node->applyMaterial(element->valueA, false, false);
    } else {
        tvkRT_api* api = context ? context->realtimeApi() : nullptr;
        // Without a node, the object id in valueB is the whole target, so the engine is still
        // told.
        const bool geometry = node && (node->type == NodeInstance || node->type == NodeObject);
        // Object ids and group item ids share one space; a one-unit group only shows the id.
        if (api && (geometry || !node))
            api->assign_material(element->valueA, element->valueB);
        if (node) {
            node->materialId = element->valueA;
            if (tvkScene_manager* manager = context ? context->sceneManager() : nullptr)
                manager->tree_model()->materialChanged(node);
        }
    }
    // The assignment back adds a mapping entry of its own when it runs: the recorded mapping
    // replaces it afterwards.
    if (element->restoresMapping)
        if (tvkRT_api* api = context ? context->realtimeApi() : nullptr) {
            // Waiting lets the queued assignment finish first; otherwise it could add its entry on
            // top of the restored mapping.
            api->wait_for_commands();
            api->set_material_mapping(element->materialMapping);
        }
    if (refreshMaterials && context)
        if (tvkMaterial_manager* materials = context->materialManager())
            emit materials->refreshInprojectMaterialsSignal();
}

void VUndo::applyUnits(VUndo_elem* element)
{
    tvkRT_api* api = context ? context->realtimeApi() : nullptr;
    if (!api)
        return;
    tvkRT_settings units{};
    // The unit travels in the general extra field, and RTX_SCENE_UNITS tells the engine what that
    // field holds.
    units.extra.f = element->units;
    api->set_settings(&units, RTSET_EXTRA, RTX_SCENE_UNITS);
    // The scene's own options carry the unit as well, scaled by a tenth: units of 10 give a
    // scene_scale of 1.
    if (tvkScene* scene = api->scene())
        if (auto* options = static_cast<tvkOptions*>(tvk_info(scene, tvkINFO_OPTIONS)))
            options->scene_scale = element->units * 0.1f;
    // A correlation changed the unit alone and is finished here. A conversion also resized the
    // scene, so it goes on, provided its factor is above 0, which keeps the division below valid.
    if (element->type != UndoConvertUnits || !(element->factor > 0.0f))
        return;
    tvkRT_settings sizes{};
    sizes.ground_size = element->groundSize;
    sizes.environment_size = element->environmentSize;
    api->set_settings(&sizes, RTSET_GROUND_SIZE | RTSET_ENVIRONMENT_SIZE, RTX_NONE);
    // The inverse factor undoes the resize: a conversion by 100 is scaled back by 0.01.
    if (tvkScene_manager* manager = context->sceneManager())
        manager->scale_scene(1.0f / element->factor);
}

void VUndo::applyReorganize(VUndo_elem* element)
{
    VNode* node = element->node;
    // Without the previous parent there is no place to move back to, so the tree is left as it is.
    if (!node || !element->previousParent)
        return;
    // The move reaches the scene tree's views through its model.
    VNode::moveTo(node, element->previousParent, element->previousSibling);
    // The node, or the ancestor whose row stands for it, must now be back among the children.
    VNode* standIn = node;
    // Climbs past parents that are not shown, but not past the top node. If the node sits in an
    // unshown parent H below a shown group G, H is the one looked for among the children. An
    // animation is looked for itself.
    if (node->type != NodeAnimation)
        while (standIn->parent && standIn->parent->parent && !standIn->parent->shown)
            standIn = standIn->parent;
    const auto& siblings = element->previousParent->children;
    // A miss is only logged; the move stands and the element still leaves the stack.
    if (std::find(siblings.begin(), siblings.end(), standIn) == siblings.end())
        tvk_warning("Could not find: %s\n", QString::fromUtf8(node->name).toLocal8Bit().constData());
}
