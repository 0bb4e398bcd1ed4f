// The scene manager: the scene's node tree, cameras and scene sets over the render API.
#pragma once
#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class VContext;
class VSceneTreeModel;
#include "VNode.h"

struct tvkMesh_request;
class tvkCamera;
class tvkGroup;
class tvkRT_api;
class tvkScene;
struct VMaterialTemplateMapping;
class VMaterialTemplate;
class VPatternProgress;
class tvkGroup_item;
struct VCameraRecord;
struct VRender_parm;
struct tvkRT_pick;

class tvkScene_manager : public QObject
{
    Q_OBJECT

  public:
    explicit tvkScene_manager(VContext* context);
    ~tvkScene_manager() override;

    void set_render_api(tvkRT_api* api) { renderApi = api; }
    tvkRT_api* render_api() const { return renderApi; }

    // Every change of the view goes through here on its way to the render API.
    void set_camera(const VCameraRecord& record);
    // The active camera's lock bit and its own environment.
    void set_camera_locked(bool on);
    void set_active_camera_viewset(bool on);

    // The scene's animation time, in seconds; sent to the engine unless the tree is rebuilding.
    void set_time(float seconds);
    float time() const { return timeSeconds; }
    // Discards and rebuilds the whole node tree from the engine hierarchy. This is the one way
    // to a new tree: its model announces it as a reset.
    void rebuild_tree();
    void clear_nodes();
    // Gives a non-empty hierarchy root its acceleration structure.
    void ensure_hierarchy_accel();
    // The camera nodes beside the tree.
    void rebuild_camera_list();
    bool is_empty() const { return polygonTotal == 0; }

    bool save_scene(const char* path);
    bool render_output(VRender_parm* parm);
    // The engine was asked to save the render of a running job (its image is kept).
    bool save_requested() const;

    // The node tree as an item model for the views (owned by the manager).
    VSceneTreeModel* tree_model() const { return treeModel; }

    // Look-ups.
    const std::vector<VNode*>& top_nodes() const { return topNodes; }
    const std::vector<VNode*>& camera_nodes() const { return cameraNodes; }
    VNode* node_by_object_id(int id) const;
    VNode* node_by_group_id(int itemId) const;
    VNode* find_node_by_item_id(int id) const;
    VNode* selection_target(VNode* node) const;
    bool pick_hit(int x, int y, tvkRT_pick* pick);
    bool pick(int x, int y, int* objectId, int* materialId, double* hit = nullptr);
    VNode* node_at_pixel(int x, int y);

    // Operations on picked objects and on the selection (each one undo step).
    void select_object(int objectId);
    void hide_object(int objectId);
    void delete_object(int objectId);
    void hide_selection();
    void delete_selection();
    void select_by_material(int materialId);

    // Render layers, named in the engine.
    QStringList render_layers() const;
    int add_render_layer(const QString& name);
    bool rename_render_layer(int n, const QString& name);
    bool delete_render_layer(int n);
    bool uses_render_layer(int n) const;
    void set_render_layer_names(const QStringList& names);

    void dump_tree() const;
    // The dump under a "scene_manager:" heading, as engine warnings.
    void dump_tree_with_heading() const;

    // Cameras.
    VNode* active_camera() const { return activeCamera; }
    VNode* free_camera_node() const;
    VNode* find_camera_node(const QByteArray& cameraName) const;
    void set_active_camera(VNode* node, bool apply);
    void apply_active_camera();
    // Saves the current view as a camera ("name n" with the first free n when unique).
    VNode* add_camera(const QByteArray& cameraName, bool unique);
    void set_camera_editing(bool editing, bool showControl);
    bool camera_editing() const { return cameraEditing; }

    // Transforms: deltas folded into the nodes' matrices and sent to the engine.
    void apply_node_transform(VNode* node, const tvkMatrix& m, bool toEngine, bool fast);
    bool transform_node(VNode* node, const tvkMatrix& delta, bool fast);
    void node_matrices(VNode* node, tvkMatrix& world, tvkMatrix& local) const;
    void set_node_matrices(VNode* node, const tvkMatrix& world, const tvkMatrix& local);
    // Scale ratios, rotation in degrees, translation and uniform scale of localMatrix x
    // referenceMatrix; a degenerate scale gives ratios (1, 1, 1).
    bool node_transform_components(VNode* node, double scaleRatios[3], double rotation[3],
                                   double translation[3], float& uniformScale) const;
    // Refuses non-finite input and singular current transforms.
    bool set_node_transform_components(VNode* node, const double scaleRatios[3], const double rotation[3],
                                       const double translation[3], float uniformScale);
    void reset_transforms(const std::vector<VNode*>& nodes);
    void reset_node_transform(VNode* node);
    bool place_nodes(const std::vector<VNode*>& nodes, bool snapToGround, bool centre);
    void scale_scene(float factor);
    bool node_center(VNode* node, double centre[3]) const;
    // The object's box in the scene (its geometry's box carried by the instance placing it);
    // zeros when the render API has no box for it; false for an unknown object.
    bool object_bounds(int objectId, double min[3], double max[3]) const;
    // The same of the instance owning the object.
    bool owner_object_bounds(int objectId, double min[3], double max[3]) const;
    // The owning instance's geometry box in its own space; false when there is none.
    bool owner_object_own_bounds(int objectId, double min[3], double max[3]) const;
    VNode* selectable_node_of_object(int objectId) const;

    // 3D-print export: the nodes with an engine object, breadth-first from the model roots;
    // the box of their owning objects (hidden and deleted ones too; zeros when none); and the
    // meshes with their world matrices of those whose selectable node is neither hidden nor
    // deleted (objects without a mesh add neither).
    std::vector<VNode*> export_nodes() const;
    void export_bounds(const std::vector<VNode*>& nodes, double min[3], double max[3]) const;
    void export_meshes(const std::vector<VNode*>& nodes, std::vector<tvkMesh_request>& meshes,
                       std::vector<tvkMatrix>& matrices) const;
    bool apply_object_matrix(int objectId, const tvkMatrix& world);

    // Scene sets: groups directly under the model root, one of them active.
    bool add_scene_set(const char* setName);
    bool delete_scene_set(const char* setName);
    bool rename_scene_set(const char* oldName, const char* newName);
    bool set_scene_set_camera(const char* setName, const char* cameraName);
    const char* scene_set_camera(const char* setName) const;
    void scene_set_names(std::set<QByteArray>& names) const;
    QStringList scene_sets_using_camera(const QByteArray& cameraName) const;
    void activate_scene_set(const char* setName);
    QString active_scene_set_name() const;
    void clone_group_tree(VNode* node, tvkGroup* target);
    void make_materials_unique(tvkGroup* group);
    void collect_scene_set_animations(std::vector<VNode*>& out);

    // Statistics kept current by deletion and undeletion.
    void adjust_polygon_total(qint64 delta) { polygonTotal += delta; }

    // Animations.
    int new_animation_group_id();
    void collect_animations(std::vector<VNode*>& out, int groupId, bool includeDeleted);
    void clear_camera_switch_target(const QByteArray& cameraName);
    // Names the cameras a camera-switch event switches from and to ("camera1", "camera2") and
    // waits until the render thread took them; false (the event keeps its defaults) when the
    // event has neither parameter. The edit is released either way.
    bool set_camera_switch_cameras(VNode* event, const QByteArray& from, const QByteArray& to);
    void count_animation_node(VNode_animation* node);
    int kind_counter(const char* installer) const;
    void increment_kind_counter(const char* installer);
    int animation_node_count() const { return animationNodeCount; }
    const std::map<int, std::vector<VNode*>>& material_color_animations() const
    {
        return materialColorAnimations;
    }
    // Keys a new colour-change animation to its material (its installer said nothing yet
    // when the node was counted).
    void add_material_color_animation(int materialId, VNode* node)
    {
        materialColorAnimations[materialId].push_back(node);
    }
    const std::vector<VNode*>& camera_switch_events() const { return cameraSwitchEvents; }
    std::vector<VNode*> order_animation_nodes(const std::vector<VNode*>& nodes) const;
    void duplicate_animations(const std::vector<VNode*>& nodes, std::vector<VNode*>* copies = nullptr);
    void mirror_animations(const std::vector<VNode*>& nodes, std::vector<VNode*>* copies = nullptr);
    bool setup_vr_animations(int horizontalFrames, int verticalFrames, float objectBegin, float objectEnd,
                             float cameraBegin, float cameraEnd);
    bool turntable_animations_set() const { return turntableAnimationsSet; }
    // The group new groups go into: the active scene set's group, else the first model root.
    VNode* active_scene_set_group() const;
    // Model roots: the top nodes.
    int model_root_count() const { return int(topNodes.size()); }

    // Filled by the tree build.
    void register_item_node(int itemId, VNode* node);
    void register_object_node(int objectId, VNode* node);
    void register_animation_group_id(int id);
    int next_animation_group_id() const { return nextAnimationGroupId; }
    const std::set<int>& animation_group_ids() const { return animationGroupIds; }
    const QByteArray& active_scene_set() const { return activeSceneSet; }
    bool rebuilding() const { return rebuildingFlag; }

    // Statistics of the last rebuild.
    qint64 polygon_total() const { return polygonTotal; }
    qint64 secondary_total() const { return secondaryTotal; }
    int special_count() const { return specialCount; }
    int counted_instances() const { return countedInstances; }

    // The scene holds NURBS data.
    bool nurbs_data = false;
    // Triangles of the last import.
    qint64 last_import_triangles = 0;

    // Materials (tvkScene_manager_materials.cpp).
    int duplicate_material(int materialId, int flags);
    // Whether the scene holds a material of that id.
    bool material_exists(int materialId) const;
    // Gives the object's node that material (a copy of it, linked, for every node sharing the
    // old one, as asked); the node, or null when nothing changed.
    VNode* assign_material(int materialId, int objectId, bool makeCopy, bool link, bool recordUndo,
                           bool allSharing);
    VNode* assign_material_copy(int materialId, int objectId, bool link, bool recordUndo);
    void replace_material(int oldId, int newId, bool recordUndo);
    void reassign_materials(int materialId, const std::vector<int>& ids);
    void show_all();
    void used_material_ids(std::vector<int>& ids) const;
    void collect_nodes_with_material(std::vector<VNode*>& nodes, int materialId) const;
    void used_material_names(std::map<QByteArray, QByteArray>& names) const;
    // Bulk edits and animation services (tvkScene_manager_edits.cpp).
    static constexpr int kMaxPatternCopies = 10000;
    // Copies of group and instance nodes right after their sources (each group's materials
    // copied unless linked); the tree is rebuilt.
    void duplicate_nodes(const std::vector<VNode*>& nodes, bool linked);
    // count copies of one node for the pattern tool (at most kMaxPatternCopies); the copies'
    // item ids are appended to ids. False for a null node.
    bool duplicate_node_copies(VNode* node, bool linked, int count, std::vector<int>& ids,
                               VPatternProgress* progress);
    VNode* node_of_item(const tvkGroup_item* item) const;
    // A square ground plane of the ground size (none when it is 0).
    void add_ground_plane();
    // The animation clipboard: copying takes animation nodes only; pasting clones the copy
    // onto the target (no mirror, a fresh group id).
    bool copy_animation(VNode* node);
    VNode* paste_animation(VNode* target, bool link, bool keepName);
    VNode* copied_animation();
    bool copied_animation_motion_flags(bool& cameraMotion, bool& modelMotion) const;
    // Live camera-switch events whose "camera1" is that camera.
    std::vector<VNode*> camera_switch_events_for(const QByteArray& cameraName);
    // Removes the turntable's object and camera animations (one top node only).
    bool remove_vr_animations();
    // Chains each material's colour animations by start time from the material's own colour.
    void evaluate_material_animations();

    // Maps the materials of node's subtree (the first model root when null) through the
    // template's rules to clones of library materials.
    void apply_material_template(VNode* node, const VMaterialTemplate& materialTemplate, bool recordUndo);
    // Whether a live instance under a model root uses a material of that name.
    bool uses_material_named(const QByteArray& name) const;
    // The first free material name built from name into out: its number (0 when name itself
    // is free), or -1 when every candidate is taken.
    int unique_material_name(const QByteArray& name, QByteArray& out) const;
    // Index of the first template row that matches the node (by its material's original name,
    // found through mapping of original to current names, or by its own name), or -1.
    static int match_template_rule(const VNode* node, const std::map<std::string, std::string>& mapping,
                                   const std::vector<VMaterialTemplateMapping>& rows);

  signals:
    void transformationUpdated(VNode* node);
    // rebuild_tree is about to destroy every node.
    void nodesAboutToBeRebuilt();

  private:
    tvkGroup_item* clone_node_item(VNode* node, bool linked, bool& instance);
    void finish_new_items();
    void countStatistics();
    VNode* make_camera_node(tvkScene* scene, tvkCamera* camera);
    VNode* scene_set_node(const char* setName) const;
    std::map<int, std::vector<VNode*>> animationsByGroupId(const std::vector<VNode*>& ordered);

    VSceneTreeModel* treeModel;
    std::vector<VNode*> topNodes;
    std::vector<VNode*> cameraNodes;
    std::map<int, std::vector<VNode*>> materialColorAnimations;
    std::vector<VNode*> cameraSwitchEvents;
    int kindCounters[6] = {0, 0, 0, 0, 0, 0};
    VNode* activeCamera = nullptr;
    bool cameraEditing = false;
    bool lockBeforeEditing = false;
    tvkRT_api* renderApi = nullptr;
    VContext* context;
    bool clipboardFilled = false;
    VNode_animation animationClipboard;
    bool rebuildingFlag = false;
    bool turntableAnimationsSet = false;
    float timeSeconds = 0.0f;
    qint64 polygonTotal = 0;
    qint64 secondaryTotal = 0;
    int specialCount = 0;
    int countedInstances = 0;
    int animationNodeCount = 0;
    std::map<int, VNode*> objectIdMap;
    std::map<int, VNode*> itemIdMap;
    int nextAnimationGroupId = 1;
    std::set<int> animationGroupIds;
    QByteArray activeSceneSet;
    // UTF-8 copies of the render-layer names handed to the engine.
    std::vector<std::string> layerNameCopies;
    std::vector<const char*> layerNamePointers;
};
