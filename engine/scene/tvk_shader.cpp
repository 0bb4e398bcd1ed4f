/*
 * Stores a shader's parameter values in one memory block laid out by its definition, and offers
 * free functions over it that mostly accept null. The block owns its strings and array buffers,
 * while shaders it points to belong to a scene. Values enter through defaults, set_parameter or
 * copy_from, and each path duplicates owned data before releasing the old. Sub-shaders attached to
 * a parameter are kept in a separate list, apart from shader values inside the block. Cloning and
 * copying call each other to duplicate whole shader trees.
 */
#include "scene/tvk_shader.h"

#include <cstring>

#include "base/tvk_check.h"
#include "defs/tvk_parameter_value.h"
#include "runtime/tvk_memory.h"
#include "scene/tvk_scene.h"
#include "base/tvk_shader_definition.h"
#include "defs/tvk_shader_defs.h"

namespace
{

// Gives null for a missing definition or an index out of range, so callers need only one check.
const tvkShader_parameter_def* parameter_def(const tvkShader_definition* definition, int index)
{
    if (!definition || index < 0 || index >= definition->parameter_count)
        return nullptr;
    return &definition->parameters[index];
}

// Frees what one block value owns (strings and array buffers; shaders belong to the scene).
void release_value(int type, void* slot)
{
    if (type == tvkSTRING) {
        auto** text = static_cast<char**>(slot);
        tvk_free(*text);
        *text = nullptr;
    } else if (type & tvkARRAY) {
        // The array bit is masked off to get the element type. An array of strings owns each
        // string as well as the table of pointers, so the strings are freed first.
        auto* array = static_cast<tvkArray*>(slot);
        if ((type & ~tvkARRAY) == tvkSTRING)
            for (int32_t i = 0; i < array->count; ++i)
                tvk_free(static_cast<char**>(array->data)[i]);
        tvk_free(array->data);
        // Pointer and count are reset together, leaving a valid empty array that can be released
        // again or refilled.
        array->data = nullptr;
        array->count = 0;
    }
}

// Stores an array value (deep copy) into slot. false for a bad array.
bool store_array(int type, void* slot, const tvkArray* source)
{
    const int element = type & ~tvkARRAY;
    // An empty array may have null data; a null source, a negative count, or a positive count
    // without data is refused and the slot keeps its old value.
    if (!source || source->count < 0 || (source->count > 0 && !source->data))
        return false;
    // Strings and shaders are held as pointers in the array, so their element size is that of a
    // pointer.
    const int size = element == tvkSTRING   ? static_cast<int>(sizeof(char*))
                     : element == tvkSHADER ? static_cast<int>(sizeof(tvkShader*))
                                            : tvk_parameter_type_size(element);
    if (size <= 0)
        return false;
    auto* array = static_cast<tvkArray*>(slot);
    tvkArray copy;
    copy.count = source->count;
    const size_t bytes = static_cast<size_t>(size) * static_cast<size_t>(source->count);
    copy.data = bytes ? tvk_malloc(bytes) : nullptr;
    // Strings are duplicated one by one. Shader elements are copied as plain pointers, and
    // copy_from replaces them with clones where needed.
    if (element == tvkSTRING) {
        for (int32_t i = 0; i < source->count; ++i)
            static_cast<char**>(copy.data)[i] = tvk_strdup(static_cast<char* const*>(source->data)[i]);
    } else if (bytes) {
        std::memcpy(copy.data, source->data, bytes);
    }
    // The old value goes only once the copy is complete, so source may be the very array stored in
    // slot.
    release_value(type, slot);
    *array = copy;
    return true;
}

} // namespace

tvkShader::tvkShader(const tvkShader_definition* definition) : m_definition(definition)
{
    const int size = definition ? definition->block_size : 0;
    // Storing doubles keeps the block aligned for 8-byte values. The size is rounded up with one
    // spare: 20 bytes give 27 / 8 + 1 = 4 doubles, and a size of 0 still gives one. All bits start
    // at zero, so strings and arrays begin as null and empty.
    m_block.assign(static_cast<size_t>(size + 7) / 8 + 1, 0.0);
    m_sub_shaders.assign(static_cast<size_t>(parameter_count()), nullptr);
    apply_defaults();
}

tvkShader::~tvkShader()
{
    // Listeners are told while the values still exist, so they can read the shader one last time.
    tvk_scene_notify(nullptr, tvkSCENE_SHADER_ENDING, this);
    release_values();
}

void tvkShader::release_values()
{
    for (int i = 0; i < parameter_count(); ++i)
        release_value(m_definition->parameters[i].type, value(i));
}

void tvkShader::apply_defaults()
{
    for (int i = 0; i < parameter_count(); ++i) {
        const tvkShader_parameter_def& p = m_definition->parameters[i];
        if (!p.default_value)
            continue;
        // The slot is overwritten without releasing what it held, so this may run only on a
        // freshly zeroed block.
        if (p.type == tvkSTRING)
            *static_cast<char**>(value(i)) = tvk_strdup(p.default_value);
        else if (tvk_parameter_is_plain(p.type))
            tvk_parameter_parse_text(p.type, p.default_value, value(i));
    }
}

const char* tvkShader::type_name() const
{
    return m_definition ? m_definition->name : "";
}

int tvkShader::parameter_count() const
{
    return m_definition ? m_definition->parameter_count : 0;
}

int tvkShader::parameter_index(const char* name) const
{
    return tvk_shader_definition_parameter_index(m_definition, name);
}

void* tvkShader::value(int index)
{
    const tvkShader_parameter_def* p = parameter_def(m_definition, index);
    if (!p)
        return nullptr;
    TVK_DCHECK(p->offset >= 0 && size_t(p->offset) + size_t(p->length) <= m_block.size() * sizeof(double));
    // Offsets are in bytes, hence the cast before adding. The caller must cast the result
    // according to the parameter's type.
    return reinterpret_cast<unsigned char*>(m_block.data()) + p->offset;
}

const void* tvkShader::value(int index) const
{
    return const_cast<tvkShader*>(this)->value(index);
}

bool tvkShader::set_parameter(const char* name, int type, const void* source)
{
    // Returns true only when the value reached the block. A false result can still mean that the
    // value was kept among the unknown ones.
    const int index = parameter_index(name);
    if (index >= 0) {
        const int declared = m_definition->parameters[index].type;
        void* slot = value(index);
        // A null source for a known parameter changes nothing and is not recorded as unknown
        // either.
        if (!source)
            return false;
        if (declared == tvkSTRING && type == tvkSTRING) {
            // The copy is made before the release because source may point at the slot itself.
            char* copy = tvk_strdup(*static_cast<const char* const*>(source));
            release_value(declared, slot);
            *static_cast<char**>(slot) = copy;
            return true;
        }
        if (declared == tvkSHADER && type == tvkSHADER) {
            *static_cast<tvkShader**>(slot) = *static_cast<tvkShader* const*>(source);
            return true;
        }
        // Arrays must match in type exactly; elements are not converted. A malformed array returns
        // false here without being kept as unknown.
        if ((declared & tvkARRAY) && declared == type)
            return store_array(declared, slot, static_cast<const tvkArray*>(source));
        // Plain types may differ if a conversion exists. When it fails, control falls through to
        // the unknown values below.
        if (tvk_parameter_is_plain(declared) && tvk_parameter_is_plain(type) &&
            tvk_parameter_convert(declared, slot, type, source))
            return true;
    }
    // Unknown or incompatible: keep it so it is not lost on a save.
    m_unknown.set(name, type, source);
    return false;
}

tvkShader* tvkShader::sub_shader(int index) const
{
    // The list has one entry per parameter, so index is a parameter index.
    if (index < 0 || index >= static_cast<int>(m_sub_shaders.size()))
        return nullptr;
    return m_sub_shaders[static_cast<size_t>(index)];
}

void tvkShader::set_sub_shader(int index, tvkShader* sub)
{
    if (index < 0 || index >= static_cast<int>(m_sub_shaders.size()))
        return;
    m_sub_shaders[static_cast<size_t>(index)] = sub;
}

void tvkShader::copy_from(const tvkShader& source, tvkScene* deep_into)
{
    // Both blocks must share one definition, since values are copied by offset. Copying onto
    // itself would gain nothing.
    if (&source == this || source.m_definition != m_definition)
        return;
    // Without a target scene the nested shaders are shared by pointer. With one, each is cloned
    // into it, and the clone's own nested shaders follow through tvk_shader_clone.
    auto clone = [deep_into](tvkShader* s) { return (s && deep_into) ? tvk_shader_clone(deep_into, s) : s; };
    for (int i = 0; i < parameter_count(); ++i) {
        const int type = m_definition->parameters[i].type;
        void* to = value(i);
        const void* from = source.value(i);
        if (type == tvkSTRING) {
            char* copy = tvk_strdup(*static_cast<char* const*>(from));
            release_value(type, to);
            *static_cast<char**>(to) = copy;
        } else if (type == tvkSHADER) {
            *static_cast<tvkShader**>(to) = clone(*static_cast<tvkShader* const*>(from));
        } else if (type & tvkARRAY) {
            store_array(type, to, static_cast<const tvkArray*>(from));
            // store_array has copied only the pointers, so the elements still name the source's
            // shaders until they are swapped for clones here.
            if ((type & ~tvkARRAY) == tvkSHADER) {
                auto* array = static_cast<tvkArray*>(to);
                for (int32_t k = 0; k < array->count; ++k)
                    static_cast<tvkShader**>(array->data)[k] =
                        clone(static_cast<tvkShader**>(array->data)[k]);
            }
        } else {
            std::memcpy(to, from, static_cast<size_t>(m_definition->parameters[i].length));
        }
    }
    for (size_t i = 0; i < m_sub_shaders.size(); ++i)
        m_sub_shaders[i] = clone(source.m_sub_shaders[i]);
    // The initialised flag is not copied, so a copy does not pass for initialised because its
    // source was.
    m_unknown = source.m_unknown;
    instance_name = source.instance_name;
    attributes = source.attributes;
}

// ---------------------------------------------------------------------------------------

const tvkShader_definition* tvk_shader_definition(const tvkShader* shader)
{
    return shader ? shader->definition() : nullptr;
}

// The scene is not used: definitions are looked up by type name alone.
const tvkShader_definition* tvk_shader_definition_lookup(tvkScene*, const char* type_name)
{
    return type_name ? tvk_shader_definition_find(type_name) : nullptr;
}

tvkShader* tvk_shader_create(tvkScene* scene, const char* type_name)
{
    const tvkShader_definition* definition = tvk_shader_definition_lookup(scene, type_name);
    if (!scene || !definition)
        return nullptr;
    // The scene takes ownership; the returned pointer is only borrowed.
    return scene->adopt(std::make_unique<tvkShader>(definition));
}

bool tvk_shader_parameter_data(const tvkShader* shader, int index, const char** name, int* type, int* offset,
                               int* length)
{
    const tvkShader_parameter_def* p = parameter_def(tvk_shader_definition(shader), index);
    if (!p)
        return false;
    // Each output is optional, and none is written when the index is invalid.
    if (name)
        *name = p->name;
    if (type)
        *type = p->type;
    if (offset)
        *offset = p->offset;
    if (length)
        *length = p->length;
    return true;
}

const char* tvk_shader_parameter_help(const tvkShader* shader, int index)
{
    const tvkShader_parameter_def* p = parameter_def(tvk_shader_definition(shader), index);
    // Null means there is no such parameter, an empty string that it has no help text.
    return p ? (p->help ? p->help : "") : nullptr;
}

tvkShader* tvk_shader_parameter_get_subshader(const tvkShader* shader, int index)
{
    return shader ? shader->sub_shader(index) : nullptr;
}

// Here i counts the shaders actually present, unlike tvk_shader_parameter_get_subshader, which
// takes a parameter index. Calling it with 0, 1, 2 and so on until it returns null visits them
// all.
tvkShader* tvk_get_subshader(const tvkShader* shader, int i)
{
    if (!shader || i < 0)
        return nullptr;
    // Attached sub-shaders come first. i drops only when a shader is found, so empty slots use up
    // no number: with subs on parameters 0 and 2 and a shader value in parameter 1, i = 1 gives
    // the sub on 2 and i = 2 the value.
    for (int p = 0; p < shader->parameter_count(); ++p)
        if (tvkShader* sub = shader->sub_shader(p))
            if (i-- == 0)
                return sub;
    // The second pass continues the same countdown over shader values and the elements of shader
    // arrays, in parameter order.
    for (int p = 0; p < shader->parameter_count(); ++p) {
        const int type = shader->definition()->parameters[p].type;
        if (type == tvkSHADER) {
            if (tvkShader* nested = *static_cast<tvkShader* const*>(shader->value(p)))
                if (i-- == 0)
                    return nested;
        } else if (type == (tvkARRAY | tvkSHADER)) {
            const auto* array = static_cast<const tvkArray*>(shader->value(p));
            for (int32_t k = 0; k < array->count; ++k)
                if (tvkShader* nested = static_cast<tvkShader**>(array->data)[k])
                    if (i-- == 0)
                        return nested;
        }
    }
    return nullptr;
}

void tvk_set_sub_shader(tvkShader* shader, int index, tvkShader* sub)
{
    if (shader)
        shader->set_sub_shader(index, sub);
}

void tvk_clear_sub_shader(tvkShader* shader, int index)
{
    if (shader)
        shader->set_sub_shader(index, nullptr);
}

const char* tvk_shader_attributes_get(const tvkShader* shader)
{
    // The text belongs to the shader and is good only until its attributes change or it is
    // destroyed.
    return shader ? shader->attributes.c_str() : nullptr;
}

void tvk_shader_attributes_set(tvkShader* shader, const char* text)
{
    if (shader)
        shader->attributes = text ? text : "";
}

bool tvk_shader_copy(tvkScene* scene, const tvkShader* source, tvkShader* target)
{
    // Differing definitions are refused here, because copy_from would silently do nothing and the
    // caller would be told it worked.
    if (!source || !target || source->definition() != target->definition())
        return false;
    target->copy_from(*source, scene);
    return true;
}

tvkShader* tvk_shader_clone(tvkScene* scene, const tvkShader* source)
{
    if (!scene || !source)
        return nullptr;
    // The copy is adopted before it is filled, so the scene already owns it while nested shaders
    // are being cloned.
    tvkShader* copy = scene->adopt(std::make_unique<tvkShader>(source->definition()));
    copy->copy_from(*source, scene);
    return copy;
}

namespace
{

bool position_dependent(const tvkShader* shader)
{
    const tvkShader_definition* d = shader->definition();
    if (!d)
        return false;
    // Environment, camera and light shaders are chosen by category, the ground shader by its name.
    return d->category == tvkSHADER_ENVIRONMENT || d->category == tvkSHADER_CAMERA ||
           d->category == tvkSHADER_LIGHT || std::strcmp(d->name, "tvk_ground") == 0;
}

} // namespace

void tvk_call_init_shaders(tvkScene* scene, int category)
{
    if (!scene)
        return;
    scene->each_shader(
        [](tvkShader* shader, void* data) {
            // A negative category selects every shader; otherwise a shader without a definition
            // never matches.
            const int wanted = *static_cast<int*>(data);
            if (wanted < 0 || (shader->definition() && shader->definition()->category == wanted))
                shader->initialised = true;
        },
        &category);
}

void tvk_call_exit_shader(tvkShader* shader)
{
    if (!shader)
        return;
    // The flag is cleared before the notice goes out, so listeners already see the shader as not
    // initialised. The notice is sent even if the flag was not set.
    shader->initialised = false;
    tvk_scene_notify(nullptr, tvkSCENE_SHADER_EXIT, shader);
}

void tvk_call_exit_shaders(tvkScene* scene)
{
    // Going through tvk_call_exit_shader gives each shader its own notice.
    if (scene)
        scene->each_shader([](tvkShader* shader, void*) { tvk_call_exit_shader(shader); }, nullptr);
}

void tvk_call_exit_shaders_position_dependent(tvkScene* scene)
{
    if (!scene)
        return;
    scene->each_shader(
        [](tvkShader* shader, void*) {
            if (position_dependent(shader))
                tvk_call_exit_shader(shader);
        },
        nullptr);
}
