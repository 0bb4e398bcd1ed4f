/*
 * Takes snapshots of engine parameters that can be changed freely and written back later. Building
 * an edit walks the engine's parameter table and copies each accepted value out of the parameter
 * block into an entry, which also keeps the offset, length and index needed to put it back. Shader
 * edits form a tree through nested edits and own their texts, lists and matrices; installer edits
 * are flat and own their matrices alone, while their other pointers stay borrowed. Cloning gives a
 * second set of entries with the same ownership rules. The engine's values change only when an
 * edit is applied.
 */
#include "render_api/tvkShader_edit.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "runtime/tvk_memory.h"
#include "scene/tvk_animation.h"
#include "scene/tvk_material.h"
#include "scene/tvk_shader.h"
#include "base/tvk_shader_definition.h"
#include "shading/tvk_info_shader.h"

namespace
{

// Both type bits together mark a list of shaders; being a constant expression, it can serve as a
// case label below.
constexpr int kShaderList = tvkARRAY | tvkSHADER;
// Size of each matrix heap copy and the upper limit for a matrix parameter's length.
constexpr int kMatrixBytes = 128;
// Shader trees are shallow; a deeper one can only be a cycle.
constexpr int kMaxDepth = 32;

// Decides by exact type value, so the shader list is the one array type that gets through;
// everything unlisted is left out of the edit.
bool editable_type(int type)
{
    switch (type) {
    case tvkCOLOR:
    case tvkRAW2:
    case tvkFLOAT:
    case tvkINT:
    case tvkBOOLEAN:
    case tvkMATRIX:
    case tvkSTRING:
    case tvkSHADER:
    case kShaderList:
        return true;
    default:
        return false;
    }
}

bool hidden(const char* help)
{
    // A parameter without help text counts as visible.
    return help && std::strstr(help, "-hide-");
}

int hint_flags(const char* help)
{
    if (!help)
        return 0;
    // Hints add up: a help text with both "-tex-" and "-color-" yields both flags.
    int flags = 0;
    if (std::strstr(help, "-tex-"))
        flags |= tvkShader_edit_parm::TextureHint;
    if (std::strstr(help, "-color-"))
        flags |= tvkShader_edit_parm::ColorHint;
    if (std::strstr(help, "-specular-"))
        flags |= tvkShader_edit_parm::SpecularHint;
    return flags;
}

// Bytes of an entry's value that live in `value` (a matrix lives in its heap copy).
size_t inline_bytes(const tvkShader_edit_parm& entry)
{
    // A length of 12 gives 12, a negative one gives 0, and one larger than the value field is cut
    // to its size, so the copies in and out cannot run past it.
    return std::min<size_t>(static_cast<size_t>(std::max(entry.length, 0)), sizeof entry.value);
}

unsigned char*& matrix_copy(tvkShader_edit_parm& entry)
{
    // For a matrix entry the value bytes hold a pointer to the heap copy, not the matrix itself.
    // Use this on matrix entries only; for other types the same bytes are plain data.
    return *reinterpret_cast<unsigned char**>(entry.value);
}

const unsigned char* matrix_copy(const tvkShader_edit_parm& entry)
{
    return *reinterpret_cast<const unsigned char* const*>(entry.value);
}

// Strings and shader lists of a shader edit are the edit's own heap copies: a snapshot taken
// before an edit still holds its texts and lists after the shader's values were replaced.
char*& string_value(tvkShader_edit_parm& entry)
{
    return *reinterpret_cast<char**>(entry.value);
}

tvkArray& list_value(tvkShader_edit_parm& entry)
{
    return *reinterpret_cast<tvkArray*>(entry.value);
}

// Copies the array of pointers, not the shaders they point to: three shaders on a 64-bit build
// take 3 * 8 = 24 bytes. An empty list or one without data gives a default array with nothing
// allocated.
tvkArray copy_list(const tvkArray& source)
{
    tvkArray copy;
    if (source.count <= 0 || !source.data)
        return copy;
    const size_t bytes = sizeof(tvkShader*) * static_cast<size_t>(source.count);
    copy.data = tvk_malloc(bytes);
    std::memcpy(copy.data, source.data, bytes);
    copy.count = source.count;
    return copy;
}

// Replaces the entry's borrowed string or list pointer by a copy of its own.
void own_value(tvkShader_edit_parm& entry)
{
    // Call this once per entry, straight after the raw bytes were copied in. The old pointer is
    // overwritten without being freed because it still belongs to the block or to the source
    // entry; a second call would lose the first copy.
    if (entry.type == tvkSTRING) {
        if (char*& text = string_value(entry))
            text = tvk_strdup(text);
    } else if (entry.type == kShaderList) {
        tvkArray& list = list_value(entry);
        list = copy_list(list);
    }
}

// Counterpart of own_value, meant for shader edits only. Whatever text or list the entry holds at
// this point goes to tvk_free, so a replacement put into the value must come from the matching
// allocator.
void release_owned_value(tvkShader_edit_parm& entry)
{
    if (entry.type == tvkSTRING) {
        tvk_free(string_value(entry));
        string_value(entry) = nullptr;
    } else if (entry.type == kShaderList) {
        tvk_free(list_value(entry).data);
        list_value(entry) = tvkArray{};
    }
}

// Writes a shader edit's string or list into the block: the block's previous value is freed
// and gets a fresh copy, so block and edit never share memory.
bool write_owned_value(const tvkShader_edit_parm& entry, unsigned char* block)
{
    if (entry.type == tvkSTRING) {
        auto** slot = reinterpret_cast<char**>(block + entry.offset);
        const char* text = *reinterpret_cast<char* const*>(entry.value);
        // Equal pointers are both null or the very same memory; freeing the slot in the second
        // case would destroy the text about to be copied.
        if (*slot == text)
            return true;
        tvk_free(*slot);
        *slot = text ? tvk_strdup(text) : nullptr;
        return true;
    }
    if (entry.type == kShaderList) {
        auto* slot = reinterpret_cast<tvkArray*>(block + entry.offset);
        const tvkArray& list = *reinterpret_cast<const tvkArray*>(entry.value);
        // The same guard for lists: the slot's data must not be freed while it is also the source
        // of the copy.
        if (slot->data == list.data)
            return true;
        tvk_free(slot->data);
        *slot = copy_list(list);
        return true;
    }
    // False tells write_values that the type is a plain one and copy_value_out has to write it.
    return false;
}

void copy_value_in(tvkShader_edit_parm& entry, const unsigned char* block)
{
    if (entry.type == tvkMATRIX) {
        // The buffer has the full 128 bytes even for a shorter parameter, which lets copy_entry
        // copy 128 bytes without looking at the length.
        auto* copy = static_cast<unsigned char*>(tvk_malloc(kMatrixBytes));
        std::memcpy(copy, block + entry.offset, std::min(entry.length, kMatrixBytes));
        matrix_copy(entry) = copy;
    } else {
        std::memcpy(entry.value, block + entry.offset, inline_bytes(entry));
    }
}

void copy_value_out(const tvkShader_edit_parm& entry, unsigned char* block)
{
    if (entry.type == tvkMATRIX) {
        // A matrix entry without a heap copy leaves the block's matrix as it is.
        if (const unsigned char* copy = matrix_copy(entry))
            std::memcpy(block + entry.offset, copy, std::min(entry.length, kMatrixBytes));
    } else {
        std::memcpy(block + entry.offset, entry.value, inline_bytes(entry));
    }
}

// Entry fields without sub-trees; a matrix gets a copy of its own.
tvkShader_edit_parm copy_entry(const tvkShader_edit_parm& source)
{
    tvkShader_edit_parm copy;
    std::memcpy(copy.name, source.name, sizeof copy.name);
    copy.type = source.type;
    copy.flags = source.flags;
    std::memcpy(copy.value, source.value, sizeof copy.value);
    // The byte copy above left the source's pointer in the new entry. Sharing it would free one
    // matrix twice, once for each edit, so the copy gets its own buffer.
    if (source.type == tvkMATRIX && matrix_copy(source)) {
        auto* block = static_cast<unsigned char*>(tvk_malloc(kMatrixBytes));
        std::memcpy(block, matrix_copy(source), kMatrixBytes);
        matrix_copy(copy) = block;
    }
    copy.help = source.help;
    copy.offset = source.offset;
    copy.length = source.length;
    copy.index = source.index;
    return copy;
}

// Frees what both kinds of edit own: nested edits, each of which frees its own subtree in its
// destructor, and the matrix copy. Strings and lists are left alone here because an installer
// entry only borrows them.
void release_entry(tvkShader_edit_parm& entry)
{
    delete entry.sub_edit;
    entry.sub_edit = nullptr;
    for (tvkShader_edit* edit : entry.sub_edit_list)
        delete edit;
    entry.sub_edit_list.clear();
    if (entry.type == tvkMATRIX) {
        tvk_free(matrix_copy(entry));
        matrix_copy(entry) = nullptr;
    }
}

void fill_common(tvkShader_edit_parm& entry, const char* name, int type, int offset, int length, int index)
{
    // At most 30 characters are kept and the terminator is set by hand, since strncpy writes none
    // when the name fills the range. A missing name becomes an empty one.
    std::strncpy(entry.name, name ? name : "", 30);
    entry.name[30] = '\0';
    entry.type = type;
    entry.offset = offset;
    entry.length = length;
    entry.index = index;
}

// Whether a value of this entry's length fits where apply would write it.
bool fits(int type, int offset, int length, size_t block_bytes)
{
    // Negative numbers are refused first, as the casts below would turn them into huge sizes.
    if (offset < 0 || length < 0)
        return false;
    // With a block of 128 bytes, offset 120 and length 16 need 136 bytes and are refused; offset
    // 112 with the same length just fits.
    const size_t needed = static_cast<size_t>(offset) + static_cast<size_t>(length);
    if (needed > block_bytes)
        return false;
    // The value must also fit its holder: the heap copy for a matrix, the inline field for the
    // rest.
    return type == tvkMATRIX ? length <= kMatrixBytes
                             : static_cast<size_t>(length) <= sizeof(tvkShader_edit_parm::value);
}

// Base of a shader's parameter block (the table's offsets are relative to it).
unsigned char* block_of(tvkShader* shader)
{
    const tvkShader_definition* definition = tvk_shader_definition(shader);
    if (!definition || definition->parameter_count <= 0)
        return nullptr;
    // The shader hands out the address of its first parameter, not of the block. If that parameter
    // sits at offset 16, the address is base + 16, and taking 16 off gives the base.
    return static_cast<unsigned char*>(shader->value(0)) - definition->parameters[0].offset;
}

tvkShader_edit_parm* find_entry(std::vector<tvkShader_edit_parm>& entries, const char* name)
{
    // Compares with the stored name, which fill_common may have cut to 30 characters. The first
    // match wins, and a null name finds nothing.
    for (tvkShader_edit_parm& entry : entries)
        if (name && std::strcmp(entry.name, name) == 0)
            return &entry;
    return nullptr;
}

} // namespace

bool tvkShader_is_light(const tvkShader* shader)
{
    // Null is allowed, since apply also asks about the material's current shader, which may be
    // missing.
    if (!shader)
        return false;
    const char* name = shader->type_name();
    return name && (std::strcmp(name, "tvk_mesh_light") == 0 || std::strcmp(name, "tvk_point_light") == 0 ||
                    std::strcmp(name, "tvk_ies_light") == 0);
}

// ---------------------------------------------------------------- shader edits

tvkShader_edit::~tvkShader_edit()
{
    for (tvkShader_edit_parm& entry : entries) {
        release_owned_value(entry);
        release_entry(entry);
    }
}

tvkShader_edit* tvkShader_edit::build(tvkMaterial* material, tvkShader* shader)
{
    // An explicitly given shader takes precedence over the material's own.
    if (!shader && material)
        shader = material->shader();
    return shader ? build_tree(material, shader, 0) : nullptr;
}

tvkShader_edit* tvkShader_edit::build_tree(tvkMaterial* material, tvkShader* shader, int depth)
{
    // The root has depth 0, so depths 0 to 32 are built and a shader at depth 33 becomes a null
    // nested edit. This ends the recursion when shaders refer to each other in a circle.
    if (!shader || depth > kMaxDepth)
        return nullptr;
    auto edit = std::make_unique<tvkShader_edit>(); // freed whole if the build throws
    edit->material = material;
    edit->shader = shader;
    const char* attributes = tvk_shader_attributes_get(shader);
    edit->attributes = attributes ? attributes : "";
    const auto* definition = tvk_shader_definition(shader);
    const size_t block_bytes = definition ? static_cast<size_t>(definition->block_size) : 0;
    const unsigned char* block = block_of(shader);

    const char* name = nullptr;
    int type = 0, offset = 0, length = 0;
    // The index counts skipped parameters too. An entry therefore keeps the engine's parameter
    // number, which can be higher than its position in entries.
    for (int index = 0; tvk_shader_parameter_data(shader, index, &name, &type, &offset, &length); ++index) {
        const char* help = tvk_shader_parameter_help(shader, index);
        if (hidden(help) || !editable_type(type) || !block || !fits(type, offset, length, block_bytes))
            continue;
        // This reference stays valid through the recursion below, because nested calls add entries
        // to their own edits and never to this vector.
        tvkShader_edit_parm& entry = edit->entries.emplace_back();
        fill_common(entry, name, type, offset, length, index);
        entry.flags = hint_flags(help);
        entry.help = help;
        // Order matters: the raw copy brings in the block's pointers, and own_value then swaps a
        // text or list for the edit's own.
        copy_value_in(entry, block);
        own_value(entry);
        if (entry.flags & tvkShader_edit_parm::ColorHint)
            edit->flags |= HasColor;
        if (entry.flags & tvkShader_edit_parm::SpecularHint)
            edit->flags |= HasSpecular;

        if (type == kShaderList) {
            tvkArray list;
            // Only a view of the entry's list, so nothing is freed here. A null element adds a
            // null nested edit, which keeps sub_edit_list in step with the list's positions.
            std::memcpy(&list, entry.value, sizeof list);
            auto* const* shaders = static_cast<tvkShader* const*>(list.data);
            for (int32_t i = 0; shaders && i < list.count; ++i)
                entry.sub_edit_list.push_back(build_tree(material, shaders[i], depth + 1));
            continue;
        }
        // For a shader parameter the value itself names the sub-shader; if it is empty, or the
        // parameter has another type, the shader attached to the parameter is used instead.
        tvkShader* value_shader = nullptr;
        if (type == tvkSHADER)
            std::memcpy(&value_shader, entry.value, sizeof value_shader);
        tvkShader* sub = value_shader ? value_shader : tvk_shader_parameter_get_subshader(shader, index);
        entry.sub_edit = build_tree(material, sub, depth + 1);
    }
    edit->count = static_cast<int>(edit->entries.size());
    if (!tvkShader_is_light(shader))
        edit->flags |= NotLight;
    return edit.release();
}

tvkShader_edit* tvkShader_edit::clone() const
{
    auto copy = std::make_unique<tvkShader_edit>();
    copy->material = material;
    copy->shader = shader;
    copy->attributes = attributes;
    copy->count = count;
    copy->flags = flags;
    copy->further = further;
    copy->entries.reserve(entries.size());
    for (const tvkShader_edit_parm& source : entries) {
        // The new entry still points at the source's text or list until own_value replaces it. Its
        // nested edits are cloned separately because copy_entry leaves them out.
        tvkShader_edit_parm& entry = copy->entries.emplace_back(copy_entry(source));
        own_value(entry);
        entry.sub_edit = source.sub_edit ? source.sub_edit->clone() : nullptr;
        for (const tvkShader_edit* sub : source.sub_edit_list)
            entry.sub_edit_list.push_back(sub ? sub->clone() : nullptr);
    }
    return copy.release();
}

tvkShader_edit_parm* tvkShader_edit::entry(const char* name)
{
    return find_entry(entries, name);
}

bool tvkShader_edit::apply(tvkRay* ray)
{
    if (!shader)
        return false;
    // Compared before the slot is overwritten below, as the old shader can no longer be read from
    // the material afterwards. Swapping a light for a surface shader counts, and so does the
    // reverse.
    bool light_change = false;
    if (material) {
        tvkShader* current = material->shaders[0];
        light_change = current != shader && (tvkShader_is_light(current) || tvkShader_is_light(shader));
    }
    tvk_shader_attributes_set(shader, attributes.c_str());
    if (material)
        material->shaders[0] = shader;
    // The values go in before the info call below, so that the shader answers with its new
    // parameters in place.
    write_values();
    if (material) {
        // The caller's flag settles it without asking the shader. When neither source says yes,
        // the second slot is emptied rather than left with an earlier shader.
        const bool second =
            (flags & SecondSlot) || tvk_call_info_shader(ray, shader, tvkINFO_SECOND_SLOT, nullptr);
        material->shaders[1] = second ? shader : nullptr;
    }
    return tvkShader_is_light(shader) || light_change;
}

void tvkShader_edit::write_values() const
{
    // The exit call comes first, while the block still holds the old values; only then are
    // parameters and sub-shaders replaced.
    tvk_call_exit_shader(shader);
    unsigned char* block = block_of(shader);
    for (const tvkShader_edit_parm& entry : entries) {
        if (block && !write_owned_value(entry, block))
            copy_value_out(entry, block);
        // Each nested edit writes to its own shader in the same way, beginning with that shader's
        // exit call.
        if (entry.sub_edit)
            entry.sub_edit->write_values();
        for (const tvkShader_edit* sub : entry.sub_edit_list)
            if (sub)
                sub->write_values();
        // The shaders of a list were already written as part of the value, so no attached
        // sub-shader is set or cleared for it.
        if (entry.type == kShaderList)
            continue;
        tvkShader* value_shader = nullptr;
        if (entry.type == tvkSHADER)
            std::memcpy(&value_shader, entry.value, sizeof value_shader);
        // A shader held in the value needs no sub-shader beside it; one attached to the
        // parameter (for a shader parameter: when the value is empty) is put back.
        if (entry.sub_edit && (entry.type != tvkSHADER || !value_shader))
            tvk_set_sub_shader(shader, entry.index, entry.sub_edit->shader);
        else
            tvk_clear_sub_shader(shader, entry.index);
    }
}

// ---------------------------------------------------------------- installer edits

tvkInstaller_edit::~tvkInstaller_edit()
{
    // No release_owned_value here: strings and lists in these entries are still the pointers found
    // in the owner's block, and freeing them would pull them from under the owner.
    for (tvkShader_edit_parm& entry : entries)
        release_entry(entry);
}

tvkInstaller_edit* tvkInstaller_edit::build(tvkAnimation* owner)
{
    if (!owner)
        return nullptr;
    auto edit = std::make_unique<tvkInstaller_edit>();
    edit->owner = owner;
    const auto* block = static_cast<const unsigned char*>(owner->parameter_block());
    const char* name = nullptr;
    int type = 0, offset = 0, length = 0;
    for (int index = 0; tvk_parameter_data(owner, index, &name, &type, &offset, &length); ++index) {
        const char* help = tvk_parameter_help(owner, index);
        // Applies the same filter as for shaders where type, help text and holder size are
        // concerned; a rejected parameter is never written by apply.
        if (hidden(help) || !editable_type(type) || !block || offset < 0 || length < 0 ||
            (type == tvkMATRIX ? length > kMatrixBytes
                               : static_cast<size_t>(length) > sizeof(tvkShader_edit_parm::value)))
            continue;
        tvkShader_edit_parm& entry = edit->entries.emplace_back();
        fill_common(entry, name, type, offset, length, index);
        entry.help = "no help";
        // Strings and lists are taken over as bare pointers without own_value, which is why they
        // must stay alive in the owner as long as the edit is used.
        copy_value_in(entry, block);
    }
    return edit.release();
}

tvkInstaller_edit* tvkInstaller_edit::clone() const
{
    auto copy = std::make_unique<tvkInstaller_edit>();
    copy->owner = owner;
    copy->entries.reserve(entries.size());
    // Matrices are duplicated, so either edit can be deleted first; borrowed pointers are the same
    // in both.
    for (const tvkShader_edit_parm& source : entries)
        copy->entries.push_back(copy_entry(source));
    return copy.release();
}

void tvkInstaller_edit::apply() const
{
    // Asks the owner for its block again instead of keeping the address from build; without an
    // owner or a block nothing is written.
    auto* block = owner ? static_cast<unsigned char*>(owner->parameter_block()) : nullptr;
    if (!block)
        return;
    for (const tvkShader_edit_parm& entry : entries)
        copy_value_out(entry, block);
}

tvkShader_edit_parm* tvkInstaller_edit::entry(const char* name)
{
    return find_entry(entries, name);
}
