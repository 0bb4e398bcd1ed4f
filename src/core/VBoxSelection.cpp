/*
 * Turns a pixel band into a narrowed projection and walks the scene tree with it, children before
 * parents. Parts are tested by their mesh, and a group is added when each of its children reports
 * being touched as a whole. The matrix is shared by the whole walk, so select must set it before
 * selectNode runs.
 */
#include "VBoxSelection.h"

#include "VContext.h"
#include "VNode.h"
#include "VOverlayScene.h"
#include "VSelection.h"
#include "tvkScene_manager.h"

#include <QRectF>

#include <algorithm>

VBoxSelection::VBoxSelection(VContext* owner, int viewWidth, int viewHeight)
    : context(owner), width(viewWidth), height(viewHeight)
{
}

bool VBoxSelection::select(int x1, int y1, int x2, int y2)
{
    tvkScene_manager* manager = context ? context->sceneManager() : nullptr;
    VOverlayCamera camera;
    if (!manager || manager->top_nodes().empty() || !VOverlayScene::camera(context, camera))
        return false;
    // The corners may come in any order; a band dragged up and to the left is turned round here.
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    // GL window pixels count from the bottom; a band of no size still covers one pixel.
    const QRectF band(double(x1), double(height - y2), std::max(x2 - x1, 1), std::max(y2 - y1, 1));
    projectionView = VOverlayScene::projection(camera, width, height, &band) * VOverlayScene::view(camera);
    selectNode(manager->top_nodes().front());
    return true;
}

bool VBoxSelection::meshTouched(const VNode* node) const
{
    VOverlayMesh mesh;
    return VOverlayScene::objectMesh(context, node->objectId, mesh) &&
           VOverlayScene::meshTouches(mesh, projectionView);
}

bool VBoxSelection::selectNode(VNode* node)
{
    if (!node || (node->flags & kNodeExcluded))
        return false;
    VSelection* selection = context->selection();
    bool allChildren = true;
    // The loop does not stop at the first miss, because the recursion itself selects the siblings
    // that are hit.
    for (VNode* child : node->children)
        if (!selectNode(child))
            allChildren = false;
    bool touched = false;
    if (allChildren && !node->children.empty()) {
        // A model node is not added itself but still counts as touched for its parent.
        if (node->displayKind() != DisplayModel && selection)
            selection->add(node, true);
        touched = true;
    }
    const bool part = node->type == NodeObject || node->type == NodeInstance;
    if (part && !node->deleted && !node->hidden) {
        if (!VOverlayScene::objectExists(context, node->objectId))
            return false;
        if (meshTouched(node)) {
            if (selection)
                selection->add(node, true);
            touched = true;
        }
    }
    // A hidden or deleted part without children ends up untouched here, which keeps the groups
    // above it from being selected as a whole.
    return allChildren && touched;
}
