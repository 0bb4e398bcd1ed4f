// Engine look-ups and edits behind the in-project material views: material names, the material
// a colour-change animation drives, and the making of such animations.
#pragma once
#include <QString>

#include <optional>

class VContext;
class VNode_animation;

class VInprojectMaterials
{
  public:
    // The engine material's name, or nothing when the scene has no material of that id.
    static std::optional<QString> materialName(VContext* context, int materialId);
    // The "material_id" a colour-change animation carries; -1 when it has none (or -1).
    static int animationMaterialId(VContext* context, VNode_animation* node);
    // A material whose first colour can be animated: a base shader other than "pellamy_paint"
    // with at least one colour parameter and no colour map in use.
    static bool supportsColorChange(VContext* context, int materialId);
    // Adds a "material_color" animation of the material's first colour to the first model root
    // (one "Add animation" undo step), keyed to the material in the scene manager; the new node,
    // or null without a model root, a render API or a colour parameter.
    static VNode_animation* addColorChange(VContext* context, int materialId);
};
