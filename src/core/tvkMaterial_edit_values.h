// Typed access to the entries of a shader edit for the material manager: values are read
// and written by parameter name, and only when the entry has the expected type.
#pragma once
#include "render_api/tvkShader_edit.h"
#include "tvkShader_edit_parm.h"
#include "runtime/tvk_memory.h"
#include "scene/tvk_shader.h"
#include "base/tvk_types.h"

#include <cstring>

namespace edit_values
{

// The type code of an entry holding a list of shaders: the array bit combined with the element
// type.
constexpr int kShaderList = tvkARRAY | tvkSHADER;

inline const char* type_name(const tvkShader_edit* edit)
{
    return edit && edit->shader ? edit->shader->type_name() : nullptr;
}

// An absent edit, shader or type name counts as no match, so strcmp never receives null from
// type_name().
inline bool is_type(const tvkShader_edit* edit, const char* name)
{
    const char* type = type_name(edit);
    return type && std::strcmp(type, name) == 0;
}

inline tvkShader_edit_parm* find(tvkShader_edit* edit, const char* name)
{
    return edit ? edit->entry(name) : nullptr;
}

inline tvkShader_edit_parm* first_with_hint(tvkShader_edit* edit, int hint)
{
    if (!edit)
        return nullptr;
    // One shared bit is enough: a hint of several bits matches an entry that carries any of them.
    // The first match in entry order wins.
    for (tvkShader_edit_parm& entry : edit->entries)
        if (entry.flags & hint)
            return &entry;
    return nullptr;
}

// Float, int or bool entries as a number; false when absent or of another type.
inline bool read_number(tvkShader_edit* edit, const char* name, double& out)
{
    const tvkShader_edit_parm* entry = find(edit, name);
    if (!entry)
        return false;
    if (entry->type == tvkFLOAT) {
        float value;
        // The value is copied bytewise into a typed local, because the entry stores it as raw
        // storage whose meaning depends on type.
        std::memcpy(&value, entry->value, sizeof value);
        out = value;
        return true;
    }
    if (entry->type == tvkINT || entry->type == tvkBOOLEAN) {
        int32_t value;
        std::memcpy(&value, entry->value, sizeof value);
        out = value;
        return true;
    }
    return false;
}

// An absent entry or one of another type is left as it is, without any report to the caller.
inline void write_number(tvkShader_edit* edit, const char* name, double number)
{
    tvkShader_edit_parm* entry = find(edit, name);
    if (!entry)
        return;
    if (entry->type == tvkFLOAT) {
        const float value = static_cast<float>(number);
        std::memcpy(entry->value, &value, sizeof value);
    } else if (entry->type == tvkINT || entry->type == tvkBOOLEAN) {
        // The cast drops the fraction, so 2.9 is stored as 2 and 0.5 in a boolean entry as 0. The
        // number must fit the int32_t range.
        const int32_t value = static_cast<int32_t>(number);
        std::memcpy(entry->value, &value, sizeof value);
    }
}

// Points into the entry itself, so writing through the result changes the edit. Null for an absent
// entry or another type.
inline float* color_of(tvkShader_edit_parm* entry)
{
    return entry && entry->type == tvkCOLOR ? reinterpret_cast<float*>(entry->value) : nullptr;
}

inline bool read_color(tvkShader_edit* edit, const char* name, float out[3])
{
    const float* color = color_of(find(edit, name));
    if (!color)
        return false;
    std::memcpy(out, color, 3 * sizeof(float));
    return true;
}

inline void write_color(tvkShader_edit* edit, const char* name, const float value[3])
{
    if (float* color = color_of(find(edit, name)))
        std::memcpy(color, value, 3 * sizeof(float));
}

// The entry's 128-byte matrix copy (16 doubles), or null.
inline double* matrix_of(tvkShader_edit* edit, const char* name)
{
    tvkShader_edit_parm* entry = find(edit, name);
    if (!entry || entry->type != tvkMATRIX)
        return nullptr;
    // The entry holds a pointer to the matrix rather than the 16 doubles, so the pointer is what
    // gets copied out. Changes made through it reach the entry's matrix.
    double* matrix = nullptr;
    std::memcpy(&matrix, entry->value, sizeof matrix);
    return matrix;
}

// Returns the address of the stored pointer so that write_string() can replace the text. Callers
// must check for null first, as write_string() dereferences the slot unchecked.
inline char** string_slot(tvkShader_edit* edit, const char* name)
{
    tvkShader_edit_parm* entry = find(edit, name);
    return entry && entry->type == tvkSTRING ? reinterpret_cast<char**>(entry->value) : nullptr;
}

// Replaces a string entry's own copy (the old text is freed).
inline void write_string(char** slot, const char* text)
{
    // The old text is freed before the new one is duplicated, so text must not point into the
    // string being replaced. A null text leaves the slot null.
    tvk_free(*slot);
    *slot = text ? tvk_strdup(text) : nullptr;
}

inline tvkShader* shader_value(const tvkShader_edit_parm* entry)
{
    tvkShader* shader = nullptr;
    if (entry && entry->type == tvkSHADER)
        std::memcpy(&shader, entry->value, sizeof shader);
    return shader;
}

// Only the pointer is overwritten; no reference is taken on the new shader or released on the old
// one here.
inline void set_shader_value(tvkShader_edit_parm* entry, tvkShader* shader)
{
    if (entry && entry->type == tvkSHADER)
        std::memcpy(entry->value, &shader, sizeof shader);
}

// Unlike the other accessors this checks neither null nor type: the caller must already know that
// the entry holds an array, for example by comparing its type with kShaderList.
inline tvkArray& list_of(tvkShader_edit_parm* entry)
{
    return *reinterpret_cast<tvkArray*>(entry->value);
}

} // namespace edit_values
