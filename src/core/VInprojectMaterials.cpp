/*
 * Reads and changes engine data through short-lived edit objects: get an edit, look up entries by
 * name, copy values out or in, apply if something changed, then release. Pointers obtained from an
 * edit are used only before its release. Each function tolerates a null context or a missing
 * render API and then gives its empty answer: nothing, -1, false or null.
 */
#include "VInprojectMaterials.h"

#include "VContext.h"
#include "VNode.h"
#include "tvkMaterial_manager.h"
#include "tvkScene_manager.h"

#include "tvkRT_api.h"
#include "render_api/tvkShader_edit.h"
#include "runtime/tvk_memory.h"
#include "scene/tvk_material.h"
#include "base/tvk_types.h"
#include "shading/tvk_animation_eval.h"

#include <QDebug>

#include <cstring>

namespace
{

tvkRT_api* renderApi(VContext* context)
{
    return context ? context->realtimeApi() : nullptr;
}

// Checks the type as well as the name, because callers copy raw bytes to or from the entry's value
// and a different type would have another layout.
tvkShader_edit_parm* installerEntry(tvkInstaller_edit* edit, const char* name, int type)
{
    tvkShader_edit_parm* entry = edit->entry(name);
    return entry && entry->type == type ? entry : nullptr;
}

} // namespace

std::optional<QString> VInprojectMaterials::materialName(VContext* context, int materialId)
{
    tvkRT_api* api = renderApi(context);
    tvkScene* scene = api ? api->scene() : nullptr;
    const tvkMaterial* material = scene && materialId >= 0 ? tvk_material_get(scene, materialId) : nullptr;
    if (!material)
        return std::nullopt;
    return QString::fromStdString(material->name);
}

int VInprojectMaterials::animationMaterialId(VContext* context, VNode_animation* node)
{
    tvkRT_api* api = renderApi(context);
    tvkInstaller_edit* edit = api && node && node->item ? api->get_installer_edit(node->item) : nullptr;
    if (!edit)
        return -1;
    // Stays -1 when the entry is absent or not an integer.
    int id = -1;
    if (tvkShader_edit_parm* entry = installerEntry(edit, "material_id", tvkINT))
        std::memcpy(&id, entry->value, sizeof id);
    // The edit was only read: it goes back without being applied.
    api->free_installer_edit(edit);
    return id;
}

bool VInprojectMaterials::supportsColorChange(VContext* context, int materialId)
{
    tvkRT_api* api = renderApi(context);
    if (!api)
        return false;
    tvkMaterial_manager materials(context, api);
    materials.edit_material(materialId, -1);
    const char* shader = materials.base_shader_name();
    const bool supported = shader && std::strcmp(shader, "pellamy_paint") != 0 &&
                           !materials.color_parameters().empty() && !materials.color_map.enabled;
    // Comes after the last use of the shader name and the colour list, both obtained from the
    // edit.
    materials.release_edits();
    return supported;
}

VNode_animation* VInprojectMaterials::addColorChange(VContext* context, int materialId)
{
    tvkRT_api* api = renderApi(context);
    tvkScene_manager* scene = context ? context->sceneManager() : nullptr;
    // All of this is checked before the scene is touched, so a refusal leaves no half-made
    // animation behind.
    if (!api || !scene || scene->top_nodes().empty() || !api->scene())
        return nullptr;
    // Material animations are evaluated at time 0 before the colour is read, so the colour does
    // not depend on the current playback position.
    tvk_animation_materials_eval(api->scene(), 0.0f);

    tvkMaterial_manager materials(context, api);
    materials.edit_material(materialId, -1);
    const std::vector<tvkShader_edit_parm*> colors = materials.color_parameters();
    if (colors.empty()) {
        materials.release_edits();
        return nullptr;
    }
    // The colour and both names are copied out here, as the entries are not used after
    // release_edits().
    float color[3];
    std::memcpy(color, colors.front()->value, sizeof color);
    // A parameter called "tint" is stored as "surface/tint".
    const QByteArray parameter = QByteArray("surface/") + QByteArray(colors.front()->name);
    const QString name = QStringLiteral("%1 color change").arg(QString::fromUtf8(materials.material_name()));
    materials.release_edits();
    qDebug().noquote() << "ADD_COLOR_CHANGE:" << color[0] << color[1] << color[2];

    VNode* root = scene->top_nodes().front();
    auto* node =
        VNode_animation::from(root->addAnimation("material_color", name.toUtf8().constData(), true, true));
    if (!node)
        return nullptr;
    if (tvkInstaller_edit* edit = node->item ? api->get_installer_edit(node->item) : nullptr) {
        if (tvkShader_edit_parm* entry = installerEntry(edit, "parameter", tvkSTRING)) {
            // The value slot holds a pointer to a string. The old string is freed and the new one
            // allocated with the engine's own functions, so the engine can free it later.
            auto** text = reinterpret_cast<char**>(entry->value);
            tvk_free(*text);
            *text = tvk_strdup(parameter.constData());
        }
        if (tvkShader_edit_parm* entry = installerEntry(edit, "material_id", tvkINT))
            std::memcpy(entry->value, &materialId, sizeof materialId);
        // Both colours begin as the material's present colour.
        for (const char* key : {"color1", "color2"})
            if (tvkShader_edit_parm* entry = installerEntry(edit, key, tvkCOLOR))
                std::memcpy(entry->value, color, sizeof color);
        // The entries written above take effect through this call; freeing the edit alone would
        // drop them.
        api->apply_installer_edit(edit);
        api->free_installer_edit(edit);
    }
    // Also reached when the node offered no edit: the animation is then registered and returned
    // with the entries it was created with.
    scene->add_material_color_animation(materialId, node);
    return node;
}
