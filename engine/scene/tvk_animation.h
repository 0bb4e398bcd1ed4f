// Animations: instances of an installer ("turntable", "translation", ...) with their
// parameter block (laid out by the installer's table) and the timeline fields.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/tvk_parameter_set.h"
#include "base/tvk_types.h"

enum tvkAnimation_flag : int32_t {
    tvkANIMATION_HIDDEN = 0x1,
    tvkANIMATION_DELETED = 0x2,
    tvkANIMATION_TURNTABLE_HIDDEN = 0x8
};

class tvkAnimation
{
  public:
    tvkAnimation(tvkInstaller* installer, const char* installer_name, const char* name);
    ~tvkAnimation();
    tvkAnimation(const tvkAnimation&) = delete;
    tvkAnimation& operator=(const tvkAnimation&) = delete;

    tvkInstaller* installer;
    std::string installer_name;
    std::string name;
    tvkGroup_item* item = nullptr;     // its own group item
    tvkGroup_item* animated = nullptr; // the item it animates
    float start = 0.0f;
    float duration = 0.0f;
    int32_t flags = 0;
    int32_t group_id = -1;
    std::unique_ptr<std::string> timeline_folder; // null when never set
    int32_t timeline_order = -1;
    int kind = 0;

    const char* get_name() const { return installer_name.c_str(); }
    int parameter_count() const;
    // Walks the installer's table; false past the end.
    bool parameter_data(int index, const char** name, int* type, int* offset, int* length) const;
    const char* parameter_help(int index) const;
    void* value(int index);
    const void* value(int index) const;
    int parameter_index(const char* name) const;
    // Typed write of one parameter (record fields "start_time", "duration",
    // "timeline_order", "timeline_folder", "animation_group" included). Unknown names are
    // kept among the unknown parameters; false then.
    bool set_parameter(const char* name, int type, const void* value);
    const tvkParameter_set& unknown_parameters() const { return m_unknown; }
    // Base of the parameter block (offsets of parameter_data are relative to it).
    void* parameter_block() { return m_block.data(); }
    // Copy with flags 0 (the caller sets the group id).
    std::unique_ptr<tvkAnimation> clone() const;
    // Turns the motion around so that, played over the same span, it takes back what the
    // animation did: moves and turns are negated, from/to pairs swapped, ease-in becomes
    // ease-out and back.
    void reverse();

  private:
    void layout();
    void apply_installer_defaults();
    void release_values();
    std::vector<int> m_offsets;
    std::vector<double> m_block;
    tvkParameter_set m_unknown;
};

// Parameter descriptions of an animation's installer with offsets into its block (walk
// 0, 1, ... until false); the help text carries the panel flags ("-hide-", ...).
bool tvk_parameter_data(const tvkAnimation* animation, int index, const char** name, int* type, int* offset,
                        int* length);
const char* tvk_parameter_help(const tvkAnimation* animation, int index);

// Kind code of an installer name (0 move, 1 rotate, 2 turntable, 5 appearance, 6 switch).
int tvk_animation_kind(const char* installer_name);
