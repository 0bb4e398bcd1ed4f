/*
 * Keeps an animation's parameter values in one block, laid out from its installer's parameter
 * table. layout gives each row an offset and fills in the defaults; value() turns a row index into
 * a pointer into the block, through which the other methods read and write. String slots hold heap
 * texts that the animation owns. Start and duration can exist twice, as record fields and as
 * parameters, and set_parameter updates both. Types are read from the installer on each access, so
 * it must outlive the animation.
 */
#include "scene/tvk_animation.h"

#include <algorithm>
#include <cstring>

#include "defs/tvk_installer.h"
#include "defs/tvk_animation_installer.h"
#include "defs/tvk_parameter_value.h"
#include "runtime/tvk_memory.h"

namespace
{

// The bounds check behind index lookups: a null installer or an index outside the table gives
// null. Loops that stay below parameter_count() may use the result untested.
const tvkInstaller_parameter* row(const tvkInstaller* installer, int index)
{
    if (!installer || index < 0 || index >= installer->parameter_count())
        return nullptr;
    return &installer->parameter_table()[index];
}

int slot_size(int type)
{
    const int size = tvk_parameter_type_size(type);
    return size > 0 ? size : 8; // codes without a known size still get a 64-bit slot
}

// set_parameter stores these names in the animation's own fields and returns, even if the
// installer declares a parameter of the same name.
bool is_record_field(const char* name)
{
    return std::strcmp(name, "timeline_order") == 0 || std::strcmp(name, "timeline_folder") == 0 ||
           std::strcmp(name, "animation_group") == 0;
}

} // namespace

int tvk_animation_kind(const char* installer_name)
{
    static const struct {
        const char* name;
        int kind;
    } kinds[] = {{"translation", 0}, {"dolly", 0},          {"rotation", 1},           {"orbit", 1},
                 {"inclination", 1}, {"turntable", 2},      {"vr_object", 2},          {"vr_camera", 2},
                 {"fade", 5},        {"material_color", 5}, {"camera_switch_event", 6}};
    if (!installer_name)
        return 0;
    for (const auto& k : kinds)
        if (std::strcmp(k.name, installer_name) == 0)
            return k.kind;
    // Unlisted names share kind 0 with translation and dolly.
    return 0;
}

tvkAnimation::tvkAnimation(tvkInstaller* installer_in, const char* installer_name_in, const char* name_in)
    : installer(installer_in), installer_name(installer_name_in ? installer_name_in : ""),
      name(name_in ? name_in : ""), kind(tvk_animation_kind(installer_name_in))
{
    layout();
}

tvkAnimation::~tvkAnimation()
{
    release_values();
}

void tvkAnimation::layout()
{
    int offset = 0;
    m_offsets.clear();
    for (int i = 0; i < parameter_count(); ++i) {
        m_offsets.push_back(offset);
        // Rounds each slot up to a multiple of 8, so values of 4, 12 and 8 bytes start at offsets
        // 0, 8 and 24.
        offset += (slot_size(row(installer, i)->type) + 7) & ~7;
    }
    // Doubles give the block 8-byte alignment, and the extra one keeps it non-empty without
    // parameters. The zeros make string slots null, which the defaults rely on when they free the
    // old text. Filled string slots would be lost here, so release_values must come first if
    // layout ever runs again.
    m_block.assign(static_cast<size_t>(offset) / 8 + 1, 0.0);
    apply_installer_defaults();
}

// A new animation starts from its installer's defaults (a turntable turns 360 degrees about
// the model, pivots are -1 = none), not from zeros.
void tvkAnimation::apply_installer_defaults()
{
    // Null for a missing installer or one of another class; the slots then stay zero.
    const auto* animation_installer = dynamic_cast<const tvkAnimation_installer*>(installer);
    if (!animation_installer)
        return;
    for (int i = 0; i < parameter_count(); ++i) {
        const char* text = animation_installer->parameter_default(i);
        if (!text)
            continue;
        const int type = row(installer, i)->type;
        if (type == tvkSTRING) {
            auto** slot = static_cast<char**>(value(i));
            tvk_free(*slot);
            *slot = tvk_strdup(text);
        } else if (tvk_parameter_is_plain(type)) {
            tvk_parameter_parse_text(type, text, value(i));
        }
    }
    // The record's span follows the parameters that mirror it.
    const int start_index = parameter_index("start_time"), duration_index = parameter_index("duration");
    // Converted rather than copied, because the installer may declare these parameters with a type
    // other than float.
    if (start_index >= 0)
        tvk_parameter_convert(tvkFLOAT, &start, row(installer, start_index)->type, value(start_index));
    if (duration_index >= 0)
        tvk_parameter_convert(tvkFLOAT, &duration, row(installer, duration_index)->type,
                              value(duration_index));
}

// Each slot is nulled after its text is freed, so a second call finds nothing left to free.
void tvkAnimation::release_values()
{
    for (int i = 0; i < parameter_count(); ++i)
        if (row(installer, i)->type == tvkSTRING) {
            auto** text = static_cast<char**>(value(i));
            tvk_free(*text);
            *text = nullptr;
        }
}

int tvkAnimation::parameter_count() const
{
    return installer ? installer->parameter_count() : 0;
}

// Each output pointer may be null when the caller does not want that item. The offset counts bytes
// from the start of the block, and the length is the slot's size before rounding up to 8.
bool tvkAnimation::parameter_data(int index, const char** name_out, int* type, int* offset, int* length) const
{
    const tvkInstaller_parameter* p = row(installer, index);
    if (!p)
        return false;
    if (name_out)
        *name_out = p->name;
    if (type)
        *type = p->type;
    if (offset)
        *offset = m_offsets[static_cast<size_t>(index)];
    if (length)
        *length = slot_size(p->type);
    return true;
}

const char* tvkAnimation::parameter_help(int index) const
{
    const tvkInstaller_parameter* p = row(installer, index);
    return p ? p->help : nullptr;
}

// The caller must cast to the type the installer's row declares; for a string the slot holds a
// char*, so the result is a char**.
void* tvkAnimation::value(int index)
{
    if (!row(installer, index))
        return nullptr;
    return reinterpret_cast<unsigned char*>(m_block.data()) + m_offsets[static_cast<size_t>(index)];
}

const void* tvkAnimation::value(int index) const
{
    // The other overload changes nothing, so casting const away only shares the lookup.
    return const_cast<tvkAnimation*>(this)->value(index);
}

int tvkAnimation::parameter_index(const char* name_in) const
{
    return installer && name_in ? installer->parameter_index(name_in) : -1;
}

// Tries the record's own fields, then the installer's parameters, then the start and duration
// fields for installers that declare no such parameter. source points at the value, so for a
// string it points at a char pointer. A value that finds no place among the parameters is kept in
// m_unknown and gives false; a mistyped record field gives false without being kept.
bool tvkAnimation::set_parameter(const char* name_in, int type, const void* source)
{
    if (!name_in)
        return false;
    int32_t number = 0;
    if (is_record_field(name_in)) {
        if (std::strcmp(name_in, "timeline_folder") == 0) {
            if (type != tvkSTRING || !source)
                return false;
            const char* text = *static_cast<const char* const*>(source);
            // A null text becomes an empty folder name, which differs from a null timeline_folder.
            timeline_folder = std::make_unique<std::string>(text ? text : "");
            return true;
        }
        if (!tvk_parameter_is_plain(type) || !tvk_parameter_convert(tvkINT, &number, type, source))
            return false;
        (std::strcmp(name_in, "timeline_order") == 0 ? timeline_order : group_id) = number;
        return true;
    }
    const int index = parameter_index(name_in);
    if (index >= 0) {
        const int declared = row(installer, index)->type;
        void* slot = value(index);
        bool stored = false;
        if (declared == tvkSTRING && type == tvkSTRING && source) {
            // Copied before the old text is freed, because source may point at this very slot.
            char* copy = tvk_strdup(*static_cast<const char* const*>(source));
            tvk_free(*static_cast<char**>(slot));
            *static_cast<char**>(slot) = copy;
            stored = true;
        } else if (tvk_parameter_is_plain(declared) && tvk_parameter_is_plain(type)) {
            stored = tvk_parameter_convert(declared, slot, type, source);
        }
        // The fields are refreshed from the slot, not from source, so they hold the value as the
        // declared type stored it.
        if (stored) {
            // The timeline edits write the record fields; keep both views equal.
            if (std::strcmp(name_in, "start_time") == 0)
                tvk_parameter_convert(tvkFLOAT, &start, declared, slot);
            if (std::strcmp(name_in, "duration") == 0)
                tvk_parameter_convert(tvkFLOAT, &duration, declared, slot);
            return true;
        }
    } else if (std::strcmp(name_in, "start_time") == 0 || std::strcmp(name_in, "duration") == 0) {
        // No such parameter in this installer, so the record field alone holds the time.
        float seconds = 0.0f;
        if (tvk_parameter_is_plain(type) && tvk_parameter_convert(tvkFLOAT, &seconds, type, source)) {
            (std::strcmp(name_in, "start_time") == 0 ? start : duration) = seconds;
            return true;
        }
    }
    // Reached by names the installer does not know and by values whose type could not be stored;
    // clone carries them along.
    m_unknown.set(name_in, type, source);
    return false;
}

std::unique_ptr<tvkAnimation> tvkAnimation::clone() const
{
    // The same installer gives the copy the same offsets, so slots match index by index.
    auto copy = std::make_unique<tvkAnimation>(installer, installer_name.c_str(), name.c_str());
    for (int i = 0; i < parameter_count(); ++i) {
        const int type = row(installer, i)->type;
        if (type == tvkSTRING)
            *static_cast<char**>(copy->value(i)) = tvk_strdup(*static_cast<char* const*>(value(i)));
        else
            std::memcpy(copy->value(i), value(i), static_cast<size_t>(slot_size(type)));
    }
    copy->start = start;
    copy->duration = duration;
    // Flags are not carried over; the copy starts with none set.
    copy->flags = 0;
    copy->group_id = group_id;
    if (timeline_folder)
        copy->timeline_folder = std::make_unique<std::string>(*timeline_folder);
    copy->timeline_order = timeline_order;
    // Replaces the kind that the constructor derived from the name, so a kind changed since then
    // is kept.
    copy->kind = kind;
    copy->m_unknown = m_unknown;
    return copy;
}

// Turns the motion around in place by negating amounts and swapping from/to pairs; a second call
// restores the first state. Start and duration stay as they are. Parameters that the installer
// lacks or declares with another type are skipped, so one list serves different kinds of
// animation.
void tvkAnimation::reverse()
{
    // Insists on the exact type because the callers reinterpret the slot's raw bytes.
    auto slot = [this](const char* parameter, int type) -> unsigned char* {
        const int index = parameter_index(parameter);
        if (index < 0 || row(installer, index)->type != type)
            return nullptr;
        return static_cast<unsigned char*>(value(index));
    };
    auto negate = [&](const char* parameter, int type, int count) {
        if (auto* p = slot(parameter, type))
            for (int i = 0; i < count; ++i)
                reinterpret_cast<float*>(p)[i] = -reinterpret_cast<float*>(p)[i];
    };
    auto swap = [&](const char* a, const char* b, int type) {
        unsigned char* first = slot(a, type);
        unsigned char* second = slot(b, type);
        // Both ends must exist; half a pair is left untouched.
        if (first && second)
            std::swap_ranges(first, first + slot_size(type), second);
    };
    // The three floats of the slot are a vector here: (1, 2, -3) becomes (-1, -2, 3).
    negate("translation", tvkCOLOR, 3);
    negate("degrees", tvkFLOAT, 1);
    negate("distance", tvkFLOAT, 1);
    swap("fade from", "fade to", tvkFLOAT);
    swap("color1", "color2", tvkCOLOR);
    swap("begin_angle", "end_angle", tvkFLOAT);
    // Ease 1 (t²) played backwards is ease 2 (1 − (1 − t)²); linear and in-out are symmetric.
    if (auto* ease = reinterpret_cast<int32_t*>(slot("ease", tvkINT))) {
        // The else below matters: without it a 1 just turned into 2 would be turned back.
        if (*ease == 1)
            *ease = 2;
        else if (*ease == 2)
            *ease = 1;
    }
}

bool tvk_parameter_data(const tvkAnimation* animation, int index, const char** name, int* type, int* offset,
                        int* length)
{
    // A null animation gives false and leaves the outputs untouched.
    return animation && animation->parameter_data(index, name, type, offset, length);
}

const char* tvk_parameter_help(const tvkAnimation* animation, int index)
{
    return animation ? animation->parameter_help(index) : nullptr;
}
