/*
 * Keeps a tree of nodes that mirrors the engine's group hierarchy, with maps from engine object
 * and item ids to those nodes. A rebuild drops the old tree, reads the hierarchy under the render
 * API's lock, registers the new nodes and then recounts the statistics. Picks, selection, hiding
 * and deletion go from a pixel or object id through the maps to a node, and from there to the
 * selection or the undo stack. Render-layer names are read from the engine on demand, and changes
 * send the whole list back.
 */
#include "tvkScene_manager.h"
#include "VSceneTreeModel.h"

#include "VContext.h"
#include "VNode.h"
#include "VRenderContext.h"
#include "VSelection.h"
#include "VUndo.h"
#include "tvkMaterial_manager.h"

#include "output/VOutputThread.h"
#include "output/VRenderOutputObserver.h"
#include "VContextServices.h"
#include "VMoveTool.h"
#include "VCameraRecord.h"
#include "VRender_parm.h"
#include "tvkRT_api.h"
#include "tvkRT_pick.h"
#include "base/tvk_ray.h"
#include "runtime/tvk_files.h"
#include "runtime/tvk_messages.h"
#include "api/tvk_engine.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_object.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_builder.h"
#include "scene/tvk_status.h"
#include "shading/tvk_animation_eval.h"
#include "VTimelineContext.h"

#include <QFileInfo>
#include <QtDebug>

#include <algorithm>
#include <mutex>
#include <new>

// The model receives this while the members declared after it, the node lists among them, are not
// yet constructed, so its constructor must not read the tree.
tvkScene_manager::tvkScene_manager(VContext* context)
    : QObject(nullptr), treeModel(new VSceneTreeModel(this, this)), context(context)
{
}

tvkScene_manager::~tvkScene_manager()
{
    // treeModel must still exist here, because clear_nodes announces a reset through it.
    clear_nodes();
}

void tvkScene_manager::set_time(float seconds)
{
    if (renderApi && !rebuildingFlag)
        renderApi->set_animation_time(seconds);
    // The time is stored even when the engine is not told, so time() stays current during a
    // rebuild or without a render API.
    timeSeconds = seconds;
}

void tvkScene_manager::clear_nodes()
{
    const VSceneTreeModel::Rebuild reset(treeModel);
    for (VNode* node : topNodes)
        delete node;
    for (VNode* node : cameraNodes)
        delete node;
    topNodes.clear();
    cameraNodes.clear();
    activeCamera = nullptr;
    cameraEditing = false;
    // The maps hold plain pointers to the nodes just deleted; an entry left behind would make a
    // look-up return freed memory.
    objectIdMap.clear();
    itemIdMap.clear();
    animationGroupIds.clear();
    nextAnimationGroupId = 1;
}

void tvkScene_manager::rebuild_tree()
{
    clipboardFilled = false;
    animationNodeCount = 0;
    materialColorAnimations.clear();
    cameraSwitchEvents.clear();
    std::fill(std::begin(kindCounters), std::end(kindCounters), 0);
    VNode::setContext(context);
    // Whoever keeps node pointers lets go of them before the nodes go.
    emit nodesAboutToBeRebuilt();

    if (context) {
        if (VSelection* selection = context->selection())
            selection->clear(true);
        if (VMoveTool* tool = context->moveTool())
            tool->exitMove();
        if (VTimelineContext* timeline = context->timeline())
            timeline->clear();
    }
    // The views hear of one reset: from the old nodes going to the new tree being built.
    const VSceneTreeModel::Rebuild reset(treeModel);
    clear_nodes();
    if (context && context->undo())
        context->undo()->clear();
    if (!renderApi || !renderApi->scene())
        return;
    // This takes the render API's lock itself, so it runs before batch does.
    ensure_hierarchy_accel();

    // While this is set, set_time only stores its value and sends nothing to the engine.
    rebuildingFlag = true;
    std::unique_lock batch(*renderApi);
    tvkRT_settings settings{};
    activeSceneSet.clear();
    // QByteArray copies the text, so the set's name does not depend on the engine's buffer
    // afterwards.
    if (renderApi->get_settings(&settings, RTSET_EXTRA, RTX_CODE_25) && settings.extra.text)
        activeSceneSet = QByteArray(settings.extra.text);
    tvkScene* scene = renderApi->scene();
    auto* root = new VNode;
    VNode::buildGroup(root, scene, tvk_scene_hierarchy_get(scene), -1, 0,
                      activeSceneSet.isEmpty() ? nullptr : activeSceneSet.constData());
    topNodes.push_back(root);
    // The lock covers only the reading of settings and hierarchy; registration and counting run
    // after its release.
    batch.unlock();
    rebuildingFlag = false;

    root->registerSubtree();
    // clear_nodes emptied this list, so it has entries here only if building or registering the
    // tree added some.
    if (cameraNodes.empty())
        rebuild_camera_list();
    countStatistics();
    tvk_scene_hierarchy_update_locations(scene);
}

void tvkScene_manager::countStatistics()
{
    // All four totals are passed by reference and start from zero, so an empty tree counts as
    // nothing. Only the first top node is counted, which is the single root rebuild_tree creates.
    polygonTotal = secondaryTotal = 0;
    specialCount = countedInstances = 0;
    if (!topNodes.empty())
        topNodes.front()->countGeometry(polygonTotal, secondaryTotal, specialCount, countedInstances);
    // The scene holds NURBS data when any live part is a NURBS part.
    nurbs_data = specialCount > 0;
}

void tvkScene_manager::ensure_hierarchy_accel()
{
    if (!renderApi || !renderApi->scene())
        return;
    tvkScene* scene = renderApi->scene();
    bool needed = false;
    {
        // The lock is held just for the test and is released before rendering is paused. An absent
        // or empty root, or one already named "auto2", needs no work.
        std::lock_guard batch(*renderApi);
        tvkGroup* root = tvk_scene_hierarchy_get(scene);
        needed = root && root->accel_name != "auto2" && !root->is_empty();
    }
    if (!needed)
        return;
    renderApi->set_paused(true, true);
    tvkRender* render = tvk_get_scene_render(scene);
    tvkScene_builder* builder = render ? render->scene_builder() : nullptr;
    if (builder) {
        builder->set_flags_word(tvkBUILD_PROGRAMMATIC, tvkBUILD_PROGRAMMATIC);
        tvk_mode_set(scene, "Setup");
        builder->begin_accel("auto2");
        builder->end_accel();
        render->update(tvkUPDATE_GEOMETRY);
        builder->set_flags_word(0, ~0);
    }
    // Reached with or without a builder, so each pause is matched by a resume.
    renderApi->set_paused(false, false);
}

bool tvkScene_manager::save_scene(const char* path)
{
    if (!renderApi)
        return false;
    VRenderContext* render = context ? context->renderContext() : nullptr;
    if (render && render->renderOutput())
        renderApi->set_render_parm(render->renderOutput());
    // Material animations are evaluated at time 0 before the scene is written, whatever time the
    // manager currently holds.
    tvk_animation_materials_eval(renderApi->scene(), 0.0f);
    renderApi->save_scene(path);
    return true;
}

bool tvkScene_manager::render_output(VRender_parm* parm)
{
    if (!renderApi || !parm)
        return false;
    // Only the folder is added: for /work/car.x that is /work. An unsaved scene has no file name
    // and adds nothing.
    if (context && !context->fileName().isEmpty())
        tvk_add_path(QFileInfo(context->fileName()).absolutePath().toUtf8().constData());
    // Standalone and queued jobs go straight to the render API, and running out of memory there is
    // logged and returned as false. Other jobs continue to the output window below.
    if (parm->standalone || parm->add_to_queue) {
        try {
            return renderApi->render_image(parm);
        } catch (const std::bad_alloc& failure) {
            qWarning() << "Exception when rendering the image." << failure.what();
            return false;
        }
    }
    renderApi->set_render_parm(parm);
    // A negative setting is raised to 0 before the cast; otherwise -1 would turn into the largest
    // 64-bit value and lift the limit.
    set_output_window_memory_limit(
        uint64_t(std::max<qint64>(0, VContextServices::current().configuration().maxOutputWindowMemory)));
    return start_gui_output_render(renderApi, false);
}

bool tvkScene_manager::save_requested() const
{
    tvkScene* scene = renderApi ? renderApi->scene() : nullptr;
    return scene && tvk_save_requested(scene);
}

VNode* tvkScene_manager::node_by_object_id(int id) const
{
    const auto found = objectIdMap.find(id);
    return found == objectIdMap.end() ? nullptr : found->second;
}

VNode* tvkScene_manager::node_by_group_id(int itemId) const
{
    const auto found = itemIdMap.find(itemId);
    return found == itemIdMap.end() ? nullptr : found->second;
}

VNode* tvkScene_manager::find_node_by_item_id(int id) const
{
    // Walks the trees instead of using itemIdMap, and stops at the first match.
    for (VNode* top : topNodes)
        if (VNode* found = top->findByItemId(id))
            return found;
    return nullptr;
}

// Decides which node stands for a picked one. If the direct parent's group is flagged as one unit,
// the nearest ancestor that is shown and not deleted is taken, starting with that parent. If no
// ancestor qualifies, or the parent has no such flag, the node itself is returned.
VNode* tvkScene_manager::selection_target(VNode* node) const
{
    if (!node)
        return nullptr;
    VNode* parent = node->parent;
    const bool parentIsOneUnit =
        parent && parent->item && parent->item->group && (parent->item->group->flags & tvkGROUP_ONE_UNIT);
    if (!parentIsOneUnit)
        return node;
    for (VNode* up = parent; up; up = up->parent)
        if (up->shown && !up->deleted)
            return up;
    return node;
}

bool tvkScene_manager::pick_hit(int x, int y, tvkRT_pick* pick)
{
    return renderApi && renderApi->pick(x, y, pick);
}

bool tvkScene_manager::pick(int x, int y, int* objectId, int* materialId, double* hit)
{
    tvkRT_pick record;
    // On a miss the caller's outputs keep their old values. Each output may be null; hit needs
    // room for three doubles.
    if (!pick_hit(x, y, &record))
        return false;
    if (objectId)
        *objectId = record.object_id;
    if (materialId)
        *materialId = record.material_id;
    if (hit)
        for (int i = 0; i < 3; ++i)
            hit[i] = record.position[i];
    return true;
}

VNode* tvkScene_manager::node_at_pixel(int x, int y)
{
    tvkRT_pick record;
    if (!pick_hit(x, y, &record) || !record.ray || !record.ray->hit_object)
        return nullptr;
    return node_by_object_id(record.ray->hit_object->id);
}

void tvkScene_manager::select_object(int objectId)
{
    VSelection* selection = context ? context->selection() : nullptr;
    if (!selection)
        return;
    // The old selection goes before the look-up, so an id without a node leaves nothing selected.
    selection->clear(true);
    VNode* node = selection_target(node_by_object_id(objectId));
    if (!node)
        return;
    // Climbs to the nearest model node, or to the root of the tree if there is none on the way.
    while (node->parent && !node->isModel)
        node = node->parent;
    selection->add(node, true);
}

void tvkScene_manager::hide_object(int objectId)
{
    VNode* node = selection_target(node_by_object_id(objectId));
    // All conditions are checked before the undo group opens, so no return can leave it open.
    if (!node || !context || !context->undo())
        return;
    context->undo()->beginGroup();
    node->hide(false, true);
    context->undo()->endGroup();
}

void tvkScene_manager::delete_object(int objectId)
{
    VNode* node = selection_target(node_by_object_id(objectId));
    if (!node || !context || !context->undo())
        return;
    context->undo()->beginGroup();
    node->remove(true, true);
    context->undo()->endGroup();
    // materialId is read after the removal, which relies on the node object outliving remove.
    if (tvkMaterial_manager* materials = context->materialManager())
        emit materials->materialDeleted(node->materialId);
}

void tvkScene_manager::hide_selection()
{
    if (!context || !context->undo() || !context->selection())
        return;
    context->undo()->beginGroup();
    for (VNode* node : context->selection()->nodes())
        node->hide(false, true);
    context->undo()->endGroup();
}

void tvkScene_manager::delete_selection()
{
    if (!context || !context->undo() || !context->selection())
        return;
    tvkMaterial_manager* materials = context->materialManager();
    // One group spans the loop, so a single undo brings back the whole selection. The signal is
    // sent per node, hence repeatedly when nodes share a material.
    context->undo()->beginGroup();
    for (VNode* node : context->selection()->nodes()) {
        node->remove(true, true);
        if (materials)
            emit materials->materialDeleted(node->materialId);
    }
    context->undo()->endGroup();
}

void tvkScene_manager::select_by_material(int materialId)
{
    if (!context || !context->selection())
        return;
    context->selection()->clear(true);
    for (VNode* top : topNodes)
        top->selectByMaterial(materialId);
}

QStringList tvkScene_manager::render_layers() const
{
    QStringList names;
    if (!renderApi)
        return names;
    tvkRT_settings settings{};
    if (!renderApi->get_settings(&settings, RTSET_EXTRA, RTX_RENDER_LAYERS))
        return names;
    // The engine returns an array of UTF-8 strings in extra.p and its length in extra2.i; a null
    // array yields an empty list.
    const auto* list = static_cast<const char* const*>(settings.extra.p);
    for (int i = 0; list && i < settings.extra2.i; ++i)
        names << QString::fromUtf8(list[i]);
    return names;
}

int tvkScene_manager::add_render_layer(const QString& name)
{
    QStringList names = render_layers();
    if (names.contains(name))
        return -1;
    names << name;
    set_render_layer_names(names);
    // The new layer is last, so its index is the old count: adding "c" to "a" and "b" returns 2,
    // while adding "a" again returns -1.
    return int(names.size()) - 1;
}

bool tvkScene_manager::rename_render_layer(int n, const QString& name)
{
    QStringList names = render_layers();
    // The whole list is searched, so renaming a layer to its present name is refused too.
    if (n < 0 || n >= names.size() || names.contains(name))
        return false;
    names[n] = name;
    set_render_layer_names(names);
    return true;
}

bool tvkScene_manager::delete_render_layer(int n)
{
    QStringList names = render_layers();
    if (n >= names.size())
        return false;
    // Removing a name moves the later ones down by one: of three layers, deleting 0 turns 2 into
    // 1. The nodes are therefore adjusted along with the list.
    for (VNode* top : topNodes)
        top->shiftRenderLayerAfterDelete(n);
    if (n >= 0)
        names.removeAt(n);
    set_render_layer_names(names);
    return true;
}

bool tvkScene_manager::uses_render_layer(int n) const
{
    for (const VNode* top : topNodes)
        if (top->usesRenderLayer(n))
            return true;
    return false;
}

void tvkScene_manager::set_render_layer_names(const QStringList& names)
{
    if (!renderApi)
        return;
    std::vector<std::string> copies;
    for (const QString& name : names)
        copies.push_back(name.toUtf8().toStdString());
    // The engine is given raw pointers, so the strings live in a member that outlasts this call.
    // After the swap, copies holds the former strings until the function returns, past the
    // hand-over of the new list.
    layerNameCopies.swap(copies);
    layerNamePointers.clear();
    for (const std::string& copy : layerNameCopies)
        layerNamePointers.push_back(copy.c_str());
    tvkRT_settings settings{};
    // An empty list is sent as null with count 0, which render_layers reads back as no layers.
    settings.extra.p = layerNamePointers.empty() ? nullptr : layerNamePointers.data();
    settings.extra2.i = int(layerNamePointers.size());
    renderApi->set_settings(&settings, RTSET_EXTRA, RTX_RENDER_LAYERS);
}

void tvkScene_manager::dump_tree_with_heading() const
{
    tvk_warning("scene_manager:\n");
    dump_tree();
}

void tvkScene_manager::dump_tree() const
{
    for (const VNode* top : topNodes)
        top->dump(0, false);
}

void tvkScene_manager::register_item_node(int itemId, VNode* node)
{
    // Registering an id again replaces the earlier node, so look-ups return the latest one; object
    // ids below behave alike.
    itemIdMap[itemId] = node;
}

void tvkScene_manager::register_object_node(int objectId, VNode* node)
{
    objectIdMap[objectId] = node;
}

void tvkScene_manager::register_animation_group_id(int id)
{
    animationGroupIds.insert(id);
    nextAnimationGroupId = int(animationGroupIds.size()) + 1;
}
