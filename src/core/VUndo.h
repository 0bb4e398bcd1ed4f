// The undo manager: edits record what they are about to change in an element pushed here.
#pragma once
#include "math/tvk_matrix.h"
#include "VCameraRecord.h"
#include "tvkRT_settings.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class VContext;
class VNode;
class tvkAnimation;
class tvkInstaller_edit;
class tvkShader_edit;

enum VUndoType : int {
    UndoResolution = 1,
    UndoSettings = 2,
    UndoEffects = 3,
    UndoEnvironment = 4,
    UndoBackplate = 5,
    UndoCamera = 6,
    UndoNodeDelete = 7,
    UndoNodeUndelete = 8,
    UndoNodeHide = 9,
    UndoNodeShow = 10,
    UndoMaterialChange = 11,
    UndoMaterialChange2 = 12,
    UndoMaterialAssign = 13,
    UndoMaterialLink = 14,
    UndoMaterialAssignNode = 15,
    UndoMoveModel = 16,
    UndoReset = 17,
    UndoRename = 18,
    UndoMoveModelByObject = 19,
    UndoMoveObject = 20,
    UndoRenderLayer = 21,
    UndoEnvironmentTransform = 22,
    UndoAddAnimation = 23,
    UndoPasteAnimation = 24,
    UndoAnimationChange = 25,
    UndoAnimationDuration = 26,
    UndoAnimationStart = 27,
    UndoRotate = 28,
    UndoTranslate = 29,
    UndoScale = 30,
    UndoDepthOfField = 31,
    UndoNewGroup = 32,
    UndoReorganize = 33,
    UndoConvertUnits = 34,
    UndoCorrelateUnits = 35,
    UndoSceneSetDelete = 36,
    UndoPattern = 37,
};

// One undo element: its type, the group it belongs to and the payload of its type.
struct VUndo_elem {
    int type = 0;
    int groupId = -1;
    // Types 6 and 31: the camera before the change.
    VCameraRecord camera;
    // Types 2 and 3: the settings before the change; only the fields of the mask are meaningful.
    tvkRT_settings settings{};
    uint32_t mask = 0;
    // Types 4 and 5: the previous image path (UTF-8); type 18: the previous name.
    QByteArray path;
    QByteArray text;
    // Type 22: the previous environment rotation in degrees.
    float angle = 0.0f;
    // The node the element is about (7-10, 15-18, 23, 24, 28-33, 36, 37 source).
    VNode* node = nullptr;
    // Type 7 of a removed camera: the scene sets that were bound to it (UTF-8 names), bound
    // to it again when the removal is undone.
    std::vector<QByteArray> sceneSets;
    // Type 33: previous parent and sibling.
    VNode* previousParent = nullptr;
    VNode* previousSibling = nullptr;
    // Type 1: width, height; 13: previous material, object id; 15: previous material;
    // 21: object id, previous layer.
    int valueA = 0;
    int valueB = 0;
    // Type 1: the aspect the view kept (height over width, 0 when none was recorded) and
    // whether it was locked; set when the view only took another aspect inside the window,
    // which then keeps its size when the step is undone.
    double aspectRatio = 0.0;
    bool keepAspect = false;
    bool viewOnly = false;
    // Types 13 and 15: the render API's material mapping before the assignment, put back
    // when the element is undone (only when restoresMapping is set).
    bool restoresMapping = false;
    std::map<std::string, std::string> materialMapping;
    // Types 16, 17: previous matrices.
    tvkMatrix matrix;
    tvkMatrix localMatrix;
    // Types 28-30 and 37: previous transform components.
    double rotation[3] = {0, 0, 0};
    double translation[3] = {0, 0, 0};
    double scale[3] = {1, 1, 1};
    float uniformScale = 1.0f;
    // Types 26, 27: the engine animation and its previous duration or start.
    tvkAnimation* animation = nullptr;
    float seconds = 0.0f;
    // Type 34: factor, unit, ground size, environment size; 35: unit; 37: sizes.
    float factor = 0.0f;
    float units = 0.0f;
    float groundSize = 0.0f;
    float environmentSize = 0.0f;
    // Type 36: the scene set's name (the engine group's own text, not owned).
    const char* sceneSetName = nullptr;
    // Owned payloads: 11 material snapshot, 25 parameter copy, 37 null-terminated copies.
    tvkShader_edit* snapshot = nullptr;
    tvkInstaller_edit* installerEdit = nullptr;
    VNode** copies = nullptr;
};

// The stack of elements, most recent at the back; while blocked it refuses new elements.
class VUndoStack
{
  public:
    // The cap: more than this many elements make the oldest go before a new one comes.
    static constexpr int kMaxElements = 10000;

    ~VUndoStack();
    bool isEmpty() const { return elements.empty(); }
    VUndo_elem* top() { return elements.empty() ? nullptr : &elements.back(); }
    int size() const { return int(elements.size()); }
    VUndo_elem* at(int index) { return &elements.at(std::size_t(index)); }
    const VUndo_elem* at(int index) const { return &elements.at(std::size_t(index)); }
    bool blocked() const { return blockedFlag; }
    void setBlocked(bool on) { blockedFlag = on; }

    // A new element on top, or null when the push is to record nothing (the top element of the
    // same kind already holds the older value, and `mayCoalesce` lets it stand for both).
    VUndo_elem* newElement(int type, int keyValue, VNode* keyNode, bool mayCoalesce = true);
    void popTop();
    void removeAt(int index);
    void clear();

    // Releases what an element owns; called for every element dropped at the cap or by clear.
    std::function<void(VUndo_elem&)> release;

  private:
    std::deque<VUndo_elem> elements;
    std::deque<int> keys;
    bool blockedFlag = false;
};

class VUndo : public QObject
{
    Q_OBJECT

  public:
    explicit VUndo(VContext* context);
    ~VUndo() override;

    void beginGroup();
    void endGroup();
    // While set, begin and end only count the nesting and keep the current group id.
    bool groupHold = false;

    // A new element of that type for the caller to fill with the previous state; the scratch
    // element when nothing is to be recorded. Never null.
    VUndo_elem* push(int type, int keyValue, VNode* keyNode);
    // Records the view's size before a change of it, with the aspect the view keeps and its
    // lock as they stand now (an undone size needs the aspect it was laid out with). With
    // `viewOnly` the change leaves the window's size alone.
    VUndo_elem* pushResolution(int width, int height, bool viewOnly = false);
    VUndo_elem* scratchElement() { return &scratch; }

    // Material assignments (types 13 and 15) also change the render API's material mapping.
    // Before an assignment that will be recorded, this takes the mapping as it stands; nothing
    // when the current group already holds one (a group is undone as a whole, its first
    // element last) or while undoing.
    std::optional<std::map<std::string, std::string>> mappingBeforeAssign();
    // Records an assignment: the node, its previous material, the object (or group item) id
    // for type 13, and the mapping taken before it.
    VUndo_elem* pushMaterialAssign(int type, VNode* node, int previousMaterial, int objectId,
                                   std::optional<std::map<std::string, std::string>> mappingBefore);

    void undo();
    // Undoes the elements of one group, newest first, wherever they lie on the stack: steps
    // pushed after the group (by other edits meanwhile) stay. Nothing for -1 or an unknown id.
    void undoGroup(int id);
    void clear();
    void showLastHidden();
    // Whether a hide is on the stack for showLastHidden to take back.
    bool hasHiddenNode() const;
    void apply(VUndo_elem* element);

    static QString typeText(int type);
    QString topText() const;
    int topType() const;
    VUndoStack* undoStack() { return &stack; }
    int currentGroupId() const { return groupId; }

    void setRefreshMaterialsOnUndo(bool on) { refreshMaterials = on; }
    bool refreshMaterialsOnUndo() const { return refreshMaterials; }

    // Undo of the types whose owners live in later layers (materials, transforms, animation,
    // reorganisation, units, pattern): the owner registers how its elements are applied.
    using Handler = std::function<void(VUndo_elem*)>;
    void setHandler(int type, Handler handler);

    int count() const { return const_cast<VUndoStack&>(stack).size(); }
    const VUndo_elem* element(int index) const { return const_cast<VUndoStack&>(stack).at(index); }

  signals:
    void changeResolution(int width, int height);
    // An undone view change that left the window's size alone: the view is laid out in the
    // window again at the aspect given back.
    void restoreViewSize(int width, int height);
    void undo_delete_scene_set(const char* name);
    // A unit conversion or correlation was undone: the scene's units (and perhaps size) changed.
    void sceneUnitsRestored();
    void refreshEnvironmentAndGroundSize(float environmentSize, float groundSize);

  private:
    void applyResolution(VUndo_elem* element);
    void applySettings(VUndo_elem* element);
    void applyCamera(VUndo_elem* element);
    void applyNode(VUndo_elem* element);
    void rebindSceneSets(VUndo_elem* element);
    void applyMaterialAssign(VUndo_elem* element);
    void applyPattern(VUndo_elem* element);
    void applyUnits(VUndo_elem* element);
    void applyReorganize(VUndo_elem* element);
    void applyEngineTimes(VUndo_elem* element);

    VContext* context;
    VUndoStack stack;
    int groupId = -1;
    int nextGroupId = 1;
    int groupWithMapping = -1;
    int nesting = 0;
    bool refreshMaterials = true;
    VUndo_elem scratch;
    std::function<void(VUndo_elem*)> handlers[38];
};
