// The scene side of the 3D-print export: which objects, their box, their meshes.
#include "tvkScene_manager.h"

#include "tvkRT_api.h"
#include "scene/tvk_object.h"

#include <algorithm>
#include <cstring>
#include <deque>

// Walks the tree breadth first from topNodes, so a parent comes before its children. Deleted and
// hidden nodes are still listed here; export_meshes leaves them out later.
std::vector<VNode*> tvkScene_manager::export_nodes() const
{
    std::vector<VNode*> nodes;
    tvkScene* scene = renderApi ? renderApi->scene() : nullptr;
    if (!scene)
        return nodes;
    std::deque<VNode*> queue(topNodes.begin(), topNodes.end());
    while (!queue.empty()) {
        VNode* node = queue.front();
        queue.pop_front();
        // An id of -1, or one the scene cannot resolve, drops the node itself, yet its children
        // are still queued.
        if (node->objectId != -1 && tvk_object_from_id(scene, node->objectId))
            nodes.push_back(node);
        queue.insert(queue.end(), node->children.begin(), node->children.end());
    }
    return nodes;
}

void tvkScene_manager::export_bounds(const std::vector<VNode*>& nodes, double min[3], double max[3]) const
{
    bool any = false;
    for (VNode* node : nodes) {
        double lo[3], hi[3];
        if (!owner_object_bounds(node->objectId, lo, hi))
            continue;
        for (int k = 0; k < 3; ++k) {
            // The first box found is copied, not merged, so the caller need not set min and max
            // beforehand.
            min[k] = any ? std::min(min[k], lo[k]) : lo[k];
            max[k] = any ? std::max(max[k], hi[k]) : hi[k];
        }
        any = true;
    }
    if (!any)
        for (int k = 0; k < 3; ++k)
            min[k] = max[k] = 0.0;
}

// Appends to both vectors in step: meshes[i] is placed by matrices[i], and a skipped node adds to
// neither.
void tvkScene_manager::export_meshes(const std::vector<VNode*>& nodes, std::vector<tvkMesh_request>& meshes,
                                     std::vector<tvkMatrix>& matrices) const
{
    tvkScene* scene = renderApi ? renderApi->scene() : nullptr;
    if (!scene)
        return;
    for (VNode* node : nodes) {
        // The flags are read from the selectable node, which may be the one-unit parent, so hiding
        // that parent drops the objects it stands for.
        VNode* selectable = selectable_node_of_object(node->objectId);
        if (selectable && (selectable->deleted || selectable->hidden))
            continue;
        tvkObject* object = tvk_object_from_id(scene, node->objectId);
        tvkMesh_request mesh;
        // The mesh query needs no ray: none is taken from a pick.
        if (!object || !object->mesh_request(nullptr, 3, &mesh) || mesh.triangles.empty())
            continue;
        tvkMatrix world;
        std::memcpy(world.m, object->full, sizeof(world.m));
        meshes.push_back(std::move(mesh));
        matrices.push_back(world);
    }
}
