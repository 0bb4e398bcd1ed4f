/*
 * Reads and changes the parameters of animation nodes through edit records obtained from the
 * render API. The calls go in a fixed order: fetch a record, edit its entries, apply it, release
 * it. Copying to other nodes runs this whole cycle once per target. Values lie in an entry as raw
 * bytes, so the typed getters and setters move them with memcpy, and the caller must pick the one
 * that fits the entry's type.
 */
#include "VAnimationParameters.h"

#include "VContext.h"
#include "VNode.h"
#include "tvkScene_manager.h"

#include "tvkRT_api.h"
#include "render_api/tvkShader_edit.h"
#include "runtime/tvk_memory.h"
#include "scene/tvk_animation.h"
#include "base/tvk_types.h"

#include <cstdio>
#include <cstring>

namespace
{

// Searches depth first, the node before its children, and returns the first match. The node must
// not be null.
VNode_animation* findAnimation(VNode* node, const tvkAnimation* animation)
{
    if (node->type == NodeAnimation && node->engineAnimation() == animation)
        return VNode_animation::from(node);
    for (VNode* child : node->children)
        if (VNode_animation* found = findAnimation(child, animation))
            return found;
    return nullptr;
}

} // namespace

// Returns null unless the node is an animation with both a scene item and an engine animation. A
// record obtained here goes back through release().
tvkInstaller_edit* VAnimationParameters::fetch(VContext* context, const VNode* node)
{
    tvkRT_api* api = context ? context->realtimeApi() : nullptr;
    if (!api || !node || node->type != NodeAnimation || !node->item || !node->engineAnimation())
        return nullptr;
    return api->get_installer_edit(node->item);
}

void VAnimationParameters::release(VContext* context, tvkInstaller_edit* record)
{
    tvkRT_api* api = context ? context->realtimeApi() : nullptr;
    if (api && record)
        api->free_installer_edit(record);
}

// False means that there was no API or record, or that the API did not accept the record.
bool VAnimationParameters::apply(VContext* context, tvkInstaller_edit* record)
{
    tvkRT_api* api = context ? context->realtimeApi() : nullptr;
    return api && record && api->apply_installer_edit(record);
}

// The record must not be null; the reference lasts only as long as the record.
std::vector<tvkShader_edit_parm>& VAnimationParameters::entries(tvkInstaller_edit* record)
{
    return record->entries;
}

tvkShader_edit_parm* VAnimationParameters::entry(tvkInstaller_edit* record, const char* name)
{
    return record ? record->entry(name) : nullptr;
}

tvkInstaller_edit* VAnimationParameters::clone(const tvkInstaller_edit* record)
{
    return record ? record->clone() : nullptr;
}

tvkAnimation* VAnimationParameters::owner(const tvkInstaller_edit* record)
{
    return record ? record->owner : nullptr;
}

const char* VAnimationParameters::installerName(const tvkInstaller_edit* record)
{
    // The text belongs to the owning animation, so the pointer must not be freed or kept beyond
    // it.
    return record && record->owner ? record->owner->installer_name.c_str() : nullptr;
}

// Entries are paired by name and must agree in type, so records of different installers can be
// mixed: what has no partner keeps its value.
void VAnimationParameters::copyValues(tvkInstaller_edit* to, const tvkInstaller_edit* from)
{
    if (!to || !from || to == from)
        return;
    for (const tvkShader_edit_parm& source : from->entries) {
        tvkShader_edit_parm* target = to->entry(source.name);
        // Matrices are heap copies of each record's own; the installers carry none.
        if (target && target->type == source.type && source.type != tvkMATRIX)
            std::memcpy(target->value, source.value, sizeof target->value);
    }
}

void VAnimationParameters::copyToNodes(VContext* context, const tvkInstaller_edit* record,
                                       const std::vector<VNode*>& nodes, const VNode* except)
{
    if (!record)
        return;
    for (VNode* node : nodes) {
        // Nodes that share the record's own animation are skipped, as they already use the values
        // being copied.
        if (node == except || !node || node->engineAnimation() == record->owner)
            continue;
        tvkInstaller_edit* copy = fetch(context, node);
        if (!copy)
            continue;
        // The values go over a freshly fetched record, so parameters missing from the source stay
        // as that node had them.
        copyValues(copy, record);
        apply(context, copy);
        // The release is queued behind the write, so the copy is read before it goes.
        release(context, copy);
    }
}

// A group id of -1 stands for no group and gives an empty list.
std::vector<VNode*> VAnimationParameters::linkedNodes(VContext* context, const tvkAnimation* animation)
{
    std::vector<VNode*> nodes;
    tvkScene_manager* manager = context ? context->sceneManager() : nullptr;
    if (manager && animation && animation->group_id != -1)
        manager->collect_animations(nodes, animation->group_id, true);
    return nodes;
}

VNode_animation* VAnimationParameters::nodeOf(VContext* context, const tvkAnimation* animation)
{
    tvkScene_manager* manager = context ? context->sceneManager() : nullptr;
    if (!manager || !animation)
        return nullptr;
    // The top nodes are searched before the cameras, which the manager lists separately.
    for (VNode* top : manager->top_nodes())
        if (VNode_animation* found = findAnimation(top, animation))
            return found;
    for (VNode* camera : manager->camera_nodes())
        if (VNode_animation* found = findAnimation(camera, animation))
            return found;
    return nullptr;
}

float VAnimationParameters::start(const tvkAnimation* animation)
{
    return animation ? animation->start : 0.0f;
}

float VAnimationParameters::duration(const tvkAnimation* animation)
{
    return animation ? animation->duration : 0.0f;
}

void VAnimationParameters::setStart(tvkAnimation* animation, float seconds)
{
    if (animation)
        animation->start = seconds;
}

void VAnimationParameters::setDuration(tvkAnimation* animation, float seconds)
{
    if (animation)
        animation->duration = seconds;
}

float VAnimationParameters::floatValue(const tvkShader_edit_parm& entry, int component)
{
    float value = 0.0f;
    // An entry holds up to four floats: component 2 starts at byte 8. An index outside 0 to 3
    // reads as 0.
    if (component >= 0 && component < 4)
        std::memcpy(&value, entry.value + component * sizeof value, sizeof value);
    return value;
}

void VAnimationParameters::setFloat(tvkShader_edit_parm& entry, float value, int component)
{
    // An index outside 0 to 3 leaves the entry as it was.
    if (component >= 0 && component < 4)
        std::memcpy(entry.value + component * sizeof value, &value, sizeof value);
}

int VAnimationParameters::intValue(const tvkShader_edit_parm& entry)
{
    int32_t value = 0;
    std::memcpy(&value, entry.value, sizeof value);
    return value;
}

void VAnimationParameters::setInt(tvkShader_edit_parm& entry, int value)
{
    // Fixes the stored width at four bytes, matching what intValue() reads.
    const int32_t stored = value;
    std::memcpy(entry.value, &stored, sizeof stored);
}

bool VAnimationParameters::boolValue(const tvkShader_edit_parm& entry)
{
    return entry.value[0] != 0;
}

void VAnimationParameters::setBool(tvkShader_edit_parm& entry, bool value)
{
    // Booleans are 32-bit ints in the parameter block: all four bytes are written.
    setInt(entry, value ? 1 : 0);
}

const char* VAnimationParameters::stringValue(const tvkShader_edit_parm& entry)
{
    // The block holds the address of the text, not its characters; the result can be null and
    // still belongs to the entry.
    const char* text = nullptr;
    std::memcpy(&text, entry.value, sizeof text);
    return text;
}

void VAnimationParameters::setString(tvkShader_edit_parm& entry, const char* text)
{
    // The entry gets its own copy, so the caller's text need not outlive this call; null is stored
    // as a null pointer.
    char* copy = text ? tvk_strdup(text) : nullptr;
    std::memcpy(entry.value, &copy, sizeof copy);
}

bool VAnimationParameters::limits(const tvkInstaller_edit* record, const tvkShader_edit_parm& entry, int& low,
                                  int& high)
{
    // The record's own help field is a placeholder; the engine's table holds the hints.
    const char* help = record && record->owner ? tvk_parameter_help(record->owner, entry.index) : nullptr;
    const char* hint = help ? std::strstr(help, "-limits") : nullptr;
    int a = 0, b = 0;
    // Reading starts behind the 7 characters of "-limits": "-limits 0 10" gives 0 and 10. With one
    // number, or a reversed pair such as "10 0", the result is false and low and high keep their
    // values.
    if (!hint || std::sscanf(hint + 7, "%d %d", &a, &b) != 2 || a > b)
        return false;
    low = a;
    high = b;
    return true;
}
