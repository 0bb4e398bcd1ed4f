// The drag side of VRealtimeImage: environment and backplate images and materials dropped on
// the view with a live preview, and the Shift-click copy and paste of materials.
#include "VContext.h"
#include "VContextServices.h"
#include "VDragFormats.h"
#include "VNode.h"
#include "VRealtimeContext.h"
#include "VRealtimeEngineOps.h"
#include "VRealtimeImage.h"
#include "VRenderContext.h"
#include "VUndo.h"
#include "tvkMaterial_manager.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"
#include "tvkScene_manager.h"

#include <QApplication>
#include <QMimeData>

namespace
{

constexpr int kHintEnvironment = 1;
constexpr int kHintBackplate = 2;
constexpr int kHintMaterial = 3;

bool hasImage(const QMimeData* data)
{
    return data->hasFormat(VDragFormats::HdriData) || data->hasFormat(VDragFormats::BackplateData);
}

bool hasMaterial(const QMimeData* data)
{
    return data->hasFormat(VDragFormats::MaterialData) ||
           data->hasFormat(VDragFormats::InprojectMaterialData);
}

// Without a realtime API this does nothing. The two flags passed with the zeroed settings name the
// one value being sent.
void setAnimationUpdate(VContext* context, bool on)
{
    tvkRT_api* api = context->realtimeApi();
    if (!api)
        return;
    tvkRT_settings settings{};
    settings.extra.b = on ? 1 : 0;
    api->set_settings(&settings, RTSET_EXTRA, RTX_ANIMATION_UPDATE);
}

// While previews are applied or taken back: the undo manager leaves the in-project material
// list alone, the renderer's animation update is off and the material editor ignores the
// changes. Everything is put back when the step ends, on every path.
class PreviewStep
{
  public:
    // The old states are read in the initialiser list, before the body changes them. Saving
    // activeBefore, rather than assuming false, keeps the flag right if a step begins while it is
    // already set.
    explicit PreviewStep(VContext* context)
        : context(context), undo(context->undo()), refreshBefore(undo && undo->refreshMaterialsOnUndo()),
          activeBefore(context->dragPreviewActive())
    {
        if (undo)
            undo->setRefreshMaterialsOnUndo(false);
        context->setDragPreviewActive(true);
        setAnimationUpdate(context, false);
    }
    // The animation update has no saved value: it is switched on here whatever it was before the
    // step. The other two settings return to what the constructor read.
    ~PreviewStep()
    {
        setAnimationUpdate(context, true);
        context->setDragPreviewActive(activeBefore);
        if (undo)
            undo->setRefreshMaterialsOnUndo(refreshBefore);
    }
    PreviewStep(const PreviewStep&) = delete;
    PreviewStep& operator=(const PreviewStep&) = delete;

  private:
    VContext* context;
    // Must stay declared above refreshBefore: members are initialised in declaration order, and
    // the initialiser of refreshBefore reads this pointer.
    VUndo* undo;
    bool refreshBefore;
    bool activeBefore;
};

} // namespace

QString VRealtimeImage::getName(const QMimeData* data, QString format)
{
    if (!data || !data->hasFormat(format))
        return {};
    const QStringList texts = VDragFormats::decodeStrings(data->data(format));
    return texts.isEmpty() ? QString() : texts.front();
}

// Every failure comes back as -1: a missing format, text that does not parse, or a negative
// number. The drag code uses -1 throughout as its mark for no material.
int VRealtimeImage::getMaterialId(const QMimeData* data, QString format)
{
    int id = -1;
    return VDragFormats::parseMaterialId(getName(data, format), id) && id >= 0 ? id : -1;
}

// The in-project format wins when the data carries both. An id that parses but is unknown to the
// engine also gives -1. The data must not be null here; the callers test it first.
int VRealtimeImage::draggedMaterial(const QMimeData* data, bool* inProject)
{
    const bool project = data->hasFormat(VDragFormats::InprojectMaterialData);
    if (inProject)
        *inProject = project;
    const int id = getMaterialId(data, QString::fromLatin1(project ? VDragFormats::InprojectMaterialData
                                                                   : VDragFormats::MaterialData));
    return VRealtimeEngineOps::materialExists(context, id) ? id : -1;
}

// Reads the keys at the moment of the call, so pressing or releasing Alt or Control between the
// preview and the drop changes the outcome. With neither held, -1 tells the caller to use the
// material itself or a plain copy.
int VRealtimeImage::variantFor(int materialId, int partMaterialId)
{
    // The modifiers Qt remembers from its last event can be stale during a drag, so the fallback
    // asks the window system for the current state.
    const Qt::KeyboardModifiers held =
        keyboardModifiers ? keyboardModifiers() : QApplication::queryKeyboardModifiers();
    const bool keepTextures = held & Qt::AltModifier;
    const bool keepLabels = held & Qt::ControlModifier;
    if (!keepTextures && !keepLabels)
        return -1;
    return VRealtimeEngineOps::materialVariant(context, materialId, partMaterialId, keepTextures, keepLabels);
}

// The formats are tried in a fixed order, so data with both an HDRI and a backplate gets the
// environment hint. A hint of 0 is stored too, which clears one left by an earlier drag.
bool VRealtimeImage::dragEnter(const QMimeData* data, const QPoint&)
{
    int hint = 0;
    if (!data)
        hint = 0;
    else if (data->hasFormat(VDragFormats::HdriData))
        hint = kHintEnvironment;
    else if (data->hasFormat(VDragFormats::BackplateData))
        hint = kHintBackplate;
    else if (hasMaterial(data) && draggedMaterial(data, nullptr) != -1)
        hint = kHintMaterial;
    context->setDropHint(hint);
    return hint != 0;
}

void VRealtimeImage::takeBackPreview()
{
    if (previewMaterial == -1)
        return;
    if (VUndo* undo = context->undo())
        undo->undoGroup(previewGroup);
    // Released only after the undo, because until then the part still uses the material. A
    // material not made for the preview, such as an in-project one shown directly, is left alone.
    if (previewOwned)
        VRealtimeEngineOps::releasePreviewMaterial(context, previewMaterial);
    previewOwned = false;
    previewCopySource = -1;
    previewMaterial = -1;
    previewGroup = -1;
}

bool VRealtimeImage::dragMove(const QMimeData* data, const QPoint& position)
{
    if (!data)
        return false;
    if (hasImage(data))
        return true;
    bool inProject = false;
    const int material = hasMaterial(data) ? draggedMaterial(data, &inProject) : -1;
    tvkScene_manager* scene = context->sceneManager();
    VUndo* undo = context->undo();
    if (material == -1 || !scene || !undo)
        return false;
    PreviewStep step(context);
    VNode* node = nodeAt(position);
    // Over empty space the preview is withdrawn but the drag stays accepted, so it can go on to
    // another part.
    if (!node) {
        takeBackPreview();
        return true;
    }
    if (node->materialId == previewMaterial)
        return true;
    takeBackPreview();
    // A library material is previewed as a copy (or a variant, itself a copy): the library's
    // own stays as the file has it.
    int shown = variantFor(material, node->materialId);
    const bool copied = shown == -1 && !inProject;
    if (copied)
        shown = VRealtimeEngineOps::previewCopy(context, material);
    // Take library material 7. With no keys held a copy, say 31, is shown and owned, and
    // previewCopySource is 7. With Alt held a variant, say 32, is shown and owned, but the source
    // stays -1, so drop will not reuse it. An in-project 7 with no keys held is shown itself and
    // is not owned.
    previewOwned = shown != -1;
    previewCopySource = copied && previewOwned ? material : -1;
    previewMaterial = previewOwned ? shown : material;
    undo->beginGroup();
    // Read while the group is open, so that it names the group takeBackPreview has to undo.
    previewGroup = undo->currentGroupId();
    scene->assign_material(previewMaterial, node->objectId, false, false, true, true);
    undo->endGroup();
    restartPoll(5, false);
    return true;
}

bool VRealtimeImage::dragLeave(const QMimeData* data, const QPoint&)
{
    if (data && hasMaterial(data) && previewMaterial != -1) {
        PreviewStep step(context);
        takeBackPreview();
        restartPoll(5, false);
    }
    context->setDropHint(0);
    return true;
}

bool VRealtimeImage::drop(const QMimeData* data, const QPoint& position)
{
    context->setDropHint(0);
    if (!data)
        return false;
    VRenderContext* render = context->renderContext();
    if (data->hasFormat(VDragFormats::HdriData))
        return render &&
               render->setEnvironmentImage(getName(data, QString::fromLatin1(VDragFormats::HdriData)), false);
    if (data->hasFormat(VDragFormats::BackplateData))
        return render &&
               render->setBackplate(getName(data, QString::fromLatin1(VDragFormats::BackplateData)));
    if (!hasMaterial(data))
        return false;
    bool inProject = false;
    const int material = draggedMaterial(data, &inProject);
    // The preview's copy of this library material is kept for the drop: it is the fresh copy
    // the parts get.
    int previewCopy = -1;
    // The preview is undone before the real assignment, so the drop starts from the part's own
    // material, which variantFor also needs to see. The block ends the PreviewStep early,
    // restoring normal undo and editor handling for the assignment below.
    if (previewMaterial != -1) {
        PreviewStep step(context);
        if (previewOwned && previewCopySource == material && material != -1) {
            previewCopy = previewMaterial;
            // Clearing the flag hands the copy over to previewCopy: takeBackPreview then undoes
            // the assignment without releasing the material. From here on the copy must be either
            // assigned or released.
            previewOwned = false;
        }
        takeBackPreview();
    }
    tvkScene_manager* scene = context->sceneManager();
    VNode* node = scene && material != -1 ? nodeAt(position) : nullptr;
    if (!node) {
        VRealtimeEngineOps::releasePreviewMaterial(context, previewCopy);
        restartPoll(5, false);
        return false;
    }
    const int objectId = node->objectId;
    const int variant = variantFor(material, node->materialId);
    VUndo* undo = context->undo();
    if (undo)
        undo->beginGroup();
    VNode* assigned = nullptr;
    if (inProject)
        assigned =
            scene->assign_material(variant != -1 ? variant : material, objectId, false, false, true, true);
    else if (variant != -1)
        assigned = scene->assign_material(variant, objectId, false, true, true, true);
    else if (previewCopy != -1)
        assigned = scene->assign_material(previewCopy, objectId, false, true, true, true);
    else
        assigned = scene->assign_material_copy(material, objectId, true, true);
    if (undo)
        undo->endGroup();
    // The copy is kept only if the part really ended up with it. It is released when a variant was
    // used instead, when the assignment gave no node, or when the part carries another id.
    if (previewCopy != -1 && (variant != -1 || !assigned || assigned->materialId != previewCopy))
        VRealtimeEngineOps::releasePreviewMaterial(context, previewCopy);
    tvkMaterial_manager* materials = context->materialManager();
    if (inProject && materials)
        emit materials->refreshInprojectMaterialsSignal();
    if (assigned && realtime)
        realtime->requestUpdateEditMaterial(assigned->materialId, objectId);
    restartPoll(5, false);
    return true;
}

VNode* VRealtimeImage::nodeAt(const QPoint& viewPosition) const
{
    tvkScene_manager* scene = context->sceneManager();
    const QPoint at = imagePixel(viewPosition);
    return scene ? scene->node_at_pixel(at.x(), at.y()) : nullptr;
}

// Returns 0, not -1, where there is no part, and then leaves the material copied earlier in place.
int VRealtimeImage::copyMaterialAt(const QPoint& position)
{
    tvkScene_manager* scene = context->sceneManager();
    VNode* node = scene ? nodeAt(position) : nullptr;
    if (!node)
        return 0;
    context->setCopiedMaterialId(node->materialId);
    return node->materialId;
}

void VRealtimeImage::pasteMaterialAt(const QPoint& position)
{
    paste(position, false);
}

void VRealtimeImage::pasteLinkedMaterialAt(const QPoint& position)
{
    paste(position, true);
}

void VRealtimeImage::paste(const QPoint& position, bool linked)
{
    tvkScene_manager* scene = context->sceneManager();
    const int copied = context->copiedMaterialId();
    VNode* node = scene && copied >= 0 ? nodeAt(position) : nullptr;
    if (!node)
        return;
    VNode* target = scene->selection_target(node);
    // If the selection target is the part itself, only that object is assigned. Otherwise the
    // material goes to the target that a click would select, inside one undo group.
    if (target == node) {
        // A library material is never shared, so even the linked paste copies it.
        const bool copy = !linked || VRealtimeEngineOps::isLibraryMaterial(context, copied);
        scene->assign_material(copied, node->objectId, copy, true, true, false);
    } else {
        VUndo* undo = context->undo();
        if (undo)
            undo->beginGroup();
        target->setMaterial(copied, true, true);
        if (undo)
            undo->endGroup();
        if (tvkMaterial_manager* materials = context->materialManager())
            emit materials->refreshInprojectMaterialsSignal();
    }
    restartPoll(5, false);
}

// Runs from mouseRelease, so it looks at pressButtons, the buttons recorded at the press. The
// modifiers are compared for equality and must already be reduced by keys(), or a keypad bit would
// defeat the match.
void VRealtimeImage::materialClick(int modifiers)
{
    constexpr int kShift = Qt::ShiftModifier;
    constexpr int kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const QPoint position = current;
    const bool copied = context->copiedMaterialId() >= 0;
    const bool oldStylePaste = VContextServices::current().configuration().oldStyleMaterialPaste;
    // By default Shift with the right button pastes linked and Control+Shift pastes a copy;
    // oldStyleMaterialPaste swaps the two.
    if (modifiers == kShift) {
        if (pressButtons & Qt::LeftButton)
            copyMaterialAt(position);
        else if (copied && (pressButtons & Qt::RightButton))
            oldStylePaste ? pasteMaterialAt(position) : pasteLinkedMaterialAt(position);
    }
    if (modifiers == kCtrlShift && (pressButtons & Qt::RightButton) && copied)
        oldStylePaste ? pasteLinkedMaterialAt(position) : pasteMaterialAt(position);
}
