// Changing the base shader of the materials a subtree shows.
#include "VContext.h"
#include "VNode.h"
#include "tvkMaterial_manager.h"

#include <cstring>

// Gathers in converted the ids whose shader was really changed; a null name or a missing material
// manager ends the call at once.
void VNode::setMaterialShader(const char* shaderName, std::set<int>& converted)
{
    VContext* context = VNode::context();
    tvkMaterial_manager* materials = context ? context->materialManager() : nullptr;
    if (!materials || !shaderName)
        return;
    if (materialId != -1) {
        // The calls that follow take no material id, so this one has to come first to choose the
        // material they work on.
        materials->edit_material(materialId, objectId);
        const char* current = materials->base_shader_name();
        if (!current || std::strcmp(current, shaderName) != 0) {
            // Pushed before set_shader, while the old shader is still in place.
            materials->push_material_undo();
            if (materials->set_shader(shaderName)) {
                materials->rebuild_composite();
                converted.insert(materialId);
            }
        }
    }
    for (VNode* child : children)
        child->setMaterialShader(shaderName, converted);
}
