// The application context as the import's host.
#include "VCameraContext.h"
#include "VContext.h"
#include "VImportSession.h"
#include "VMaterialPreviewGate.h"
#include "VMoveTool.h"
#include "VNode.h"
#include "VRenderContext.h"
#include "VSelection.h"
#include "VTimelineContext.h"
#include "VUndo.h"
#include "math/tvk_matrix.h"
#include "scene/tvk_material.h"
#include "scene/tvk_scene.h"
#include "tvkMaterial_manager.h"
#include "tvkRT_api.h"
#include "tvkScene_manager.h"

#include <QXmlStreamWriter>

#include <climits>
#include <cstdint>
#include <cstring>

// Carries out what an import asks of the application by passing each request to the scene manager,
// camera, timeline, selection, undo or render context that the context holds. Those parts may be
// absent, so they are tested before use, and a missing one turns the request into a no-op or a
// null, false or empty result. The second half answers queries: the scene tree and material
// details are copied out or written as XML, while a preview is returned as a job to run later
// through the shared preview gate.
tvkRT_api* VContext::importApi()
{
    return realtimeApi();
}

void VContext::activateCamera(const char* name)
{
    if (cameraContext)
        cameraContext->activateCamera(name);
}

void VContext::fitCameraToBox(const double min[3], const double max[3])
{
    if (cameraContext)
        cameraContext->fitBoxFromAbove(min, max);
}

// Null when there is no scene manager, no active set node, or the node's set name is null or
// empty; a node without a set name therefore never yields its group.
tvkGroup* VContext::activeSceneSetGroup()
{
    VNode* node = sceneManagerObject ? sceneManagerObject->active_scene_set_group() : nullptr;
    const char* set = node ? node->sceneSetName() : nullptr;
    return set && *set ? node->engineGroup() : nullptr;
}

bool VContext::liveLinkImport()
{
    return importSessionObject && importOptions && importSessionObject->liveLinkImport(*importOptions);
}

void VContext::clearForImport(bool newScene)
{
    // The selection is dropped only for a new scene, whereas the timeline is cleared in both
    // cases.
    if (newScene && selectionObject)
        selectionObject->clear(true);
    if (timelineContext)
        timelineContext->clear();
}

void VContext::rebuildSceneTree()
{
    if (!sceneManagerObject)
        return;
    sceneManagerObject->rebuild_tree();
    const std::vector<VNode*>& roots = sceneManagerObject->top_nodes();
    if (!roots.empty() && !roots.front()->children.empty())
        sceneManagerObject->transform_node(roots.front(), tvkMatrix(), false);
    VNode* camera = sceneManagerObject->active_camera();
    const char* active = cameraContext ? cameraContext->activeCameraName() : nullptr;
    // Activates the tree's camera only when its name differs from the current one or none is
    // current, so a rebuild does not activate the same camera again.
    if (camera && cameraContext && (!active || camera->name != active))
        cameraContext->activateCamera(camera->name.constData());
}

bool VContext::stopTimelinePlayback()
{
    // Read before stopping, because the result must tell whether playback was running when the
    // call came in.
    const bool playing = timelineContext && timelineContext->playing();
    if (playing)
        timelineContext->stopPlayback();
    return playing;
}

void VContext::startTimelinePlayback()
{
    if (timelineContext)
        timelineContext->beginPlayback();
}

void VContext::prepareModelImport()
{
    if (moveToolObject)
        moveToolObject->exitMove();
    if (timelineContext)
        timelineContext->stopPlayback();
    if (renderContextObject)
        renderContextObject->setRenderPaused(false);
}

void VContext::modelImported()
{
    if (sceneManagerObject && sceneManagerObject->nurbs_data && sceneManagerObject->is_empty() &&
        renderContextObject)
        renderContextObject->setNURBSRendering(true);
    if (undoManager)
        undoManager->clear();
}

bool VContext::queryCamera(double* position, double* direction, double* up)
{
    // On false the three output arrays are left unwritten.
    if (!cameraContext)
        return false;
    for (int i = 0; i < 3; ++i) {
        position[i] = cameraContext->position()[i];
        direction[i] = cameraContext->direction()[i];
        up[i] = cameraContext->up()[i];
    }
    return true;
}

namespace
{

// Copies the node and, by recursion, its whole subtree by value, so the result holds no pointers
// into the tree. Deleted and hidden nodes are included and only flagged; null children are
// skipped.
VQueryNode queryNode(const VNode* node)
{
    VQueryNode out;
    out.name = node->name;
    // Objects stand in the tree as their instances: clients are told of them as objects.
    out.type = node->type == NodeInstance ? NodeObject : node->type;
    out.materialId = node->materialId;
    out.shown = node->shown != 0;
    out.deleted = node->deleted != 0;
    for (const VNode* child : node->children)
        if (child)
            out.children.push_back(queryNode(child));
    return out;
}

tvkMaterial* queriedMaterial(tvkRT_api* api, qint64 id)
{
    // The range is checked before narrowing to 32 bits: 4294967297 would otherwise typically
    // become 1 and find another material.
    if (!api || id < INT32_MIN || id > INT32_MAX)
        return nullptr;
    return tvk_material_get(api->scene(), int32_t(id));
}

} // namespace

std::vector<VQueryNode> VContext::querySceneNodes()
{
    std::vector<VQueryNode> nodes;
    if (sceneManagerObject)
        for (const VNode* node : sceneManagerObject->top_nodes())
            if (node)
                nodes.push_back(queryNode(node));
    return nodes;
}

bool VContext::writeMaterialInfo(qint64 id, QXmlStreamWriter& writer)
{
    tvkMaterial* material = queriedMaterial(realtimeApi(), id);
    // Tested before the first element is written, so a false result leaves the writer untouched.
    if (!material)
        return false;
    writer.writeTextElement(QStringLiteral("name"), QString::fromStdString(material->name));
    // A local manager does the reading, so the context's own material manager keeps the material
    // it is editing.
    tvkMaterial_manager manager(this, realtimeApi());
    manager.edit_material(material->id, -1);
    const char* shader = manager.base_shader_name();
    writer.writeTextElement(QStringLiteral("type"), QString::fromUtf8(shader ? shader : ""));
    manager.write_parameters_xml(writer);
    return true;
}

VMaterialPreviewJob VContext::materialPreviewJob(qint64 id, int size)
{
    tvkRT_api* api = realtimeApi();
    if (!api || size <= 0)
        return {};
    // The worker looks the material up under the API's lock, where a preview rendering meanwhile
    // cannot be in the way; an unknown id renders nothing.
    previewGate->useApi(api);
    // The job shares ownership of the gate, which thus outlives the context if need be, but holds
    // the API as a plain pointer. The stop count is taken now, not when the job runs, so render()
    // receives the count from before any later stopMaterialPreview().
    return [gate = previewGate, api, stops = previewGate->stopsSoFar(), id, size](QByteArray& rgba) {
        return gate->render(api, stops, id, size, rgba);
    };
}

void VContext::stopMaterialPreview()
{
    previewGate->stop();
}
