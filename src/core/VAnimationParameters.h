// Installer parameter records of animation nodes, for the windows that edit them: the entries of
// a record, copies, the linked animations' records and the undo steps of the animation panel.
// A record is fetched from, written back through and released by the render API; the windows
// see its entries only (the record's class belongs to the render front end).
#pragma once
#include "tvkShader_edit_parm.h"

#include <vector>

class VContext;
class VNode;
class VNode_animation;
class tvkAnimation;
class tvkInstaller_edit;
class tvkRT_api;

class VAnimationParameters
{
  public:
    // The node's record from the context's render API; null without an API or an engine animation.
    static tvkInstaller_edit* fetch(VContext* context, const VNode* node);
    // Releases a record through the context's render API (queued behind its writes).
    static void release(VContext* context, tvkInstaller_edit* record);
    static bool apply(VContext* context, tvkInstaller_edit* record);

    static std::vector<tvkShader_edit_parm>& entries(tvkInstaller_edit* record);
    // The entry of that name, or null.
    static tvkShader_edit_parm* entry(tvkInstaller_edit* record, const char* name);
    // A deep copy the caller owns (released like a fetched record).
    static tvkInstaller_edit* clone(const tvkInstaller_edit* record);
    static tvkAnimation* owner(const tvkInstaller_edit* record);
    // The installer name of the record's animation, or null.
    static const char* installerName(const tvkInstaller_edit* record);

    // Entry by entry, the values of from go into to, for entries of the same name and type.
    static void copyValues(tvkInstaller_edit* to, const tvkInstaller_edit* from);
    // Every node of nodes other than except (and other than the record's own animation) gets a
    // fresh record with the values of record, written back and then released.
    static void copyToNodes(VContext* context, const tvkInstaller_edit* record,
                            const std::vector<VNode*>& nodes, const VNode* except);
    // The animation nodes sharing the animation's group id (deleted ones included); empty when
    // it has none.
    static std::vector<VNode*> linkedNodes(VContext* context, const tvkAnimation* animation);
    // The animation's node in the scene tree (deleted ones included), or null.
    static VNode_animation* nodeOf(VContext* context, const tvkAnimation* animation);
    static float start(const tvkAnimation* animation);
    static float duration(const tvkAnimation* animation);
    static void setStart(tvkAnimation* animation, float seconds);
    static void setDuration(tvkAnimation* animation, float seconds);

    // Typed reads and writes of an entry's inline value.
    static float floatValue(const tvkShader_edit_parm& entry, int component = 0);
    static void setFloat(tvkShader_edit_parm& entry, float value, int component = 0);
    static int intValue(const tvkShader_edit_parm& entry);
    static void setInt(tvkShader_edit_parm& entry, int value);
    static bool boolValue(const tvkShader_edit_parm& entry);
    static void setBool(tvkShader_edit_parm& entry, bool value);
    static const char* stringValue(const tvkShader_edit_parm& entry);
    // Stores a fresh engine copy of text; the old text stays where it is (the engine or an undo
    // record may still hold it).
    static void setString(tvkShader_edit_parm& entry, const char* text);
    // The inclusive range of the "-limits lo hi" hint in the help text the engine gives the
    // entry's parameter; false without one.
    static bool limits(const tvkInstaller_edit* record, const tvkShader_edit_parm& entry, int& low,
                       int& high);
};
