/*
 * Caches one pixmap per material id and has missing ones rendered by a single worker thread. Ids
 * reach renderThumbnails directly or through pendingIds and the zero-interval timer; while a batch
 * runs, new ids wait in pendingIds until finishedRendering starts the next batch. Results come
 * back through newSphere, which replaces the cached pixmap and announces it. Alongside this,
 * staleViews holds a mark for each registered view: scene updates set the marks, and
 * refreshMaterials clears one while it lists the used materials. Scene updates are ignored until
 * the render API has shown a frame.
 */
#include "VProjectMaterialModel.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VNode.h"
#include "VRenderContext.h"
#include "VSceneTreeModel.h"
#include "VSelection.h"
#include "tvkMaterial_manager.h"
#include "tvkRT_api.h"
#include "tvkScene_manager.h"

#include <QCoreApplication>
#include <QImage>

#include <algorithm>

namespace
{

// Walks the tree depth first. A deleted node ends its branch, so its children are not counted even
// if they are not marked deleted themselves. Ids shared by several nodes are appended repeatedly;
// usedMaterialIds removes the repeats.
void collectUsedMaterials(const VNode* node, std::vector<int>& out)
{
    if (!node || node->deleted)
        return;
    if ((node->type == NodeObject || node->type == NodeInstance) && node->materialId >= 0)
        out.push_back(node->materialId);
    for (const VNode* child : node->children)
        collectUsedMaterials(child, out);
}

} // namespace

VProjectMaterialModel::VProjectMaterialModel(VContext* owner) : context(owner)
{
    refreshTimer.setSingleShot(false);
    // Interval 0 fires once control is back in the event loop. The timer is repeating, so
    // refreshSingleTimerEvent has to stop it, or it would fire on every pass.
    refreshTimer.setInterval(0);
    // Passing this as the timer's context object drops the callback if the model is destroyed
    // during the delay.
    settleScheduler = [this](std::function<void()> run) { QTimer::singleShot(kSceneSettleMs, this, run); };
    if (VRenderContext* render = context->renderContext()) {
        // Slots run in the order they are connected: the worker, which was given the render API,
        // is stopped first, then the pixmaps are freed, then the frame flag is reset so the next
        // API waits for its own first frame.
        connect(render, &VRenderContext::apiShutdown, this,
                qOverload<>(&VProjectMaterialModel::stopRendering));
        connect(render, &VRenderContext::apiShutdown, this, &VProjectMaterialModel::clearSpheres);
        connect(render, &VRenderContext::apiShutdown, this, &VProjectMaterialModel::clearHasRenderedFrame);
        connect(render, &VRenderContext::update_display, this, &VProjectMaterialModel::setHasRenderedFrame);
    }
    connect(&refreshTimer, &QTimer::timeout, this, &VProjectMaterialModel::refreshSingleTimerEvent);
    connect(context, &VContext::sceneUpdated, this, &VProjectMaterialModel::sceneUpdated);
}

VProjectMaterialModel::~VProjectMaterialModel()
{
    stopRendering(nullptr);
    clearSpheres();
}

void VProjectMaterialModel::requestThumbnail(int id)
{
    // The set merges repeats: requests for 4, 7 and 4 in one pass become the batch {4, 7}.
    pendingIds.insert(id);
    refreshTimer.start();
}

void VProjectMaterialModel::refreshSingleTimerEvent()
{
    refreshTimer.stop();
    if (pendingIds.isEmpty())
        return;
    // Copied and cleared before the call, because renderThumbnails puts the ids back into
    // pendingIds when a batch is already running.
    const QSet<int> ids = pendingIds;
    pendingIds.clear();
    renderThumbnails(ids);
}

void VProjectMaterialModel::renderThumbnails(const QSet<int>& ids)
{
    if (renderThread) {
        // What the running batch renders right now is not queued a second time.
        pendingIds.unite(ids);
        // With {1, 2} rendering, a request for {2, 3} leaves only 3 pending.
        pendingIds.subtract(renderingIds);
        return;
    }
    if (ids.size() > 1)
        emit openProgress(int(ids.size()));
    renderThread = new VRenderSphereThread(ids, context->realtimeApi());
    renderingIds = ids;
    connect(renderThread, &VRenderSphereThread::newSphere, this, &VProjectMaterialModel::newSphere);
    connect(renderThread, &QThread::finished, this, &VProjectMaterialModel::finishedRendering);
    connect(renderThread, &VRenderSphereThread::progress, this, &VProjectMaterialModel::progress);
    renderThread->start(QThread::InheritPriority);
}

void VProjectMaterialModel::newSphere(int matId, VSphereBuffer imageBuffer, int previewWidth,
                                      int previewHeight)
{
    // Four bytes per pixel: a 128 x 128 preview needs 65536. Widening to size_t before multiplying
    // keeps the product from overflowing int. A short or null buffer leaves the old thumbnail in
    // place.
    if (!imageBuffer || imageBuffer->size() < size_t(previewWidth) * size_t(previewHeight) * 4u)
        return;
    // QImage only wraps the buffer here; the conversion to a pixmap makes the copy that may
    // outlive it.
    const QImage image(imageBuffer->data(), previewWidth, previewHeight, QImage::Format_ARGB32);
    auto* pixmap = new QPixmap(QPixmap::fromImage(image));
    // A pointer handed out earlier for this id becomes invalid here; holders get its replacement
    // from materialUpdated.
    delete thumbnails.value(matId, nullptr);
    thumbnails.insert(matId, pixmap);
    emit materialUpdated(matId, pixmap);
}

void VProjectMaterialModel::finishedRendering()
{
    emit closeProgress();
    delete renderThread;
    // Must be null before renderThumbnails is called below, or the waiting ids would just be
    // queued again with no thread left to finish.
    renderThread = nullptr;
    renderingIds.clear();
    if (pendingIds.isEmpty())
        return;
    const QSet<int> ids = pendingIds;
    pendingIds.clear();
    renderThumbnails(ids);
}

void VProjectMaterialModel::stopRendering(const QObject* view)
{
    if (!renderThread)
        return;
    // Disconnected before the wait, so that the end of this thread does not call
    // finishedRendering, which would delete it too and start the pending batch.
    disconnect(renderThread, &QThread::finished, this, &VProjectMaterialModel::finishedRendering);
    renderThread->requestStop();
    renderThread->wait();
    delete renderThread;
    renderThread = nullptr;
    emit closeProgress();
    // A registered view is marked stale, so viewNeedsRefresh reports that its batch was cut short.
    // For a null or unregistered view the render API's outstanding commands are waited for
    // instead.
    if (view && staleViews.contains(view)) {
        staleViews[view] = true;
    } else if (tvkRT_api* api = context->realtimeApi()) {
        api->wait_for_commands();
    }
}

void VProjectMaterialModel::clearSpheres()
{
    qDeleteAll(thumbnails);
    thumbnails.clear();
}

void VProjectMaterialModel::removeMaterial(int mat_id)
{
    delete thumbnails.take(mat_id);
    emit materialDeleted(mat_id);
}

void VProjectMaterialModel::newInprojectMaterial(int mat_id)
{
    // The null pixmap announces the material at once; the picture follows through newSphere when
    // its batch has rendered it.
    emit materialUpdated(mat_id, nullptr);
    renderThumbnails({mat_id});
}

void VProjectMaterialModel::markAllViewsStale()
{
    for (auto it = staleViews.begin(); it != staleViews.end(); ++it)
        it.value() = true;
}

void VProjectMaterialModel::inprojectRefresh()
{
    markAllViewsStale();
    emit refreshView();
}

void VProjectMaterialModel::setHasRenderedFrame()
{
    if (hasRenderedFrame)
        return;
    // Set before scheduling, since a scheduler that runs the callback at once would otherwise find
    // sceneUpdated still refusing to work.
    hasRenderedFrame = true;
    settleScheduler([this] { sceneUpdated(); });
}

void VProjectMaterialModel::sceneUpdated()
{
    if (!hasRenderedFrame)
        return;
    // The main manager is made anew with every render API, so its signals are joined here;
    // once each, however often the scene updates.
    if (tvkMaterial_manager* manager = context->materialManager()) {
        connect(manager, &tvkMaterial_manager::newInprojectMaterial, this,
                &VProjectMaterialModel::newInprojectMaterial, Qt::UniqueConnection);
        connect(manager, &tvkMaterial_manager::materialDeleted, this, &VProjectMaterialModel::removeMaterial,
                Qt::UniqueConnection);
        connect(manager, &tvkMaterial_manager::refreshInprojectMaterialsSignal, this,
                &VProjectMaterialModel::inprojectRefresh, Qt::UniqueConnection);
    }
    // Permission to list a large number of materials lasts until the next scene update, after
    // which refreshMaterials may prompt again.
    showAllMaterials = false;
    markAllViewsStale();
    emit refreshView();
}

QPixmap* VProjectMaterialModel::thumbnail(int id)
{
    if (QPixmap* cached = thumbnails.value(id, nullptr))
        return cached;
    renderThumbnails({id});
    return nullptr;
}

std::vector<int> VProjectMaterialModel::usedMaterialIds() const
{
    std::vector<int> ids;
    if (tvkScene_manager* scene = context->sceneManager())
        for (const VNode* node : scene->top_nodes())
            collectUsedMaterials(node, ids);
    // std::unique drops only neighbouring repeats, so the sort has to come first: {5, 2, 5}
    // becomes {2, 5, 5} and then {2, 5}.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

void VProjectMaterialModel::refreshMaterials(const QObject* view, bool showAll)
{
    const bool registered = staleViews.contains(view);
    // Cleared before the listing starts, so a stale mark set while events are processed in the
    // loop below is kept.
    if (registered)
        staleViews[view] = false;
    const std::vector<int> ids = usedMaterialIds();
    const int count = int(ids.size());
    if (showAll)
        showAllMaterials = true;
    const VConfigurationContext* configuration = context->configuration();
    const int limit = configuration ? configuration->maxPromptInprojectMaterials : 50;
    // At the fallback limit of 50, 50 materials are listed and 51 prompt. After a prompt nothing
    // has been listed, so the view goes back to stale.
    if (!showAllMaterials && count > limit) {
        emit promptToViewInprojectMaterials(count);
        if (registered)
            staleViews[view] = true;
        return;
    }
    if (count > 1)
        emit openProgress(count);
    QSet<int> missing;
    int served = 0;
    for (int id : ids) {
        QPixmap* cached = thumbnails.value(id, nullptr);
        emit materialUpdated(id, cached);
        if (!cached)
            missing.insert(id);
        // Lets the window repaint after every hundredth material, at 100 and 200 for 250 of them.
        // User input is held back so that no click or key press lands in the middle of the
        // listing.
        if (++served % 100 == 0)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // When thumbnails are missing, the progress display stays open until finishedRendering or
    // stopRendering closes it.
    if (!missing.isEmpty())
        renderThumbnails(missing);
    else
        emit closeProgress();
}

bool VProjectMaterialModel::renameMaterial(int id, const QString& name)
{
    tvkRT_api* api = context->realtimeApi();
    if (!api)
        return false;
    tvkMaterial_manager manager(context, api);
    manager.edit_material(id, -1);
    const bool renamed = manager.rename_material(name.toUtf8().constData(), false);
    // Edits are released whether or not the name was accepted, and before listeners hear of the
    // rename.
    manager.release_edits();
    if (renamed)
        emit materialRenamed(id, name);
    return renamed;
}

void VProjectMaterialModel::selectPartsWithMaterials(const QList<int>& ids)
{
    emit clearSceneTreeSelection();
    tvkScene_manager* scene = context->sceneManager();
    std::vector<VNode*> nodes;
    for (int id : ids)
        if (scene)
            scene->collect_nodes_with_material(nodes, id);
    if (VSelection* selection = context->selection()) {
        // Without a scene or a matching node the list is empty, and the selection is set to
        // nothing.
        selection->setNodes(nodes);
        // The scene tree marks the rows of the nodes it shows; announced last to first so that
        // it ends scrolled to the first node's row.
        for (auto node = nodes.rbegin(); node != nodes.rend(); ++node)
            if (VSceneTreeModel::nodeData(*node, VSceneTreeModel::PartsColumn,
                                          VSceneTreeModel::RowVisibleRole)
                    .toBool())
                emit selection->nodeSelected(*node, true);
    }
    emit showSceneTree();
}

void VProjectMaterialModel::registerView(const QObject* view)
{
    // A new view starts out stale, so its first check asks for a refresh; registering again marks
    // it stale again.
    staleViews.insert(view, true);
}

bool VProjectMaterialModel::viewNeedsRefresh(const QObject* view) const
{
    return staleViews.value(view, false);
}
