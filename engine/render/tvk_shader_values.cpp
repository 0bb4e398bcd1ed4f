/*
 * Finds a parameter by name, compares the type in the shader's definition with the type the caller
 * can use, and only then casts the value's address and reads through it. The readers share one
 * failure route: a null shader, an unknown name or an unsuitable type ends in the caller's
 * fallback, a null pointer or an empty list. Strings, shaders and list entries come back as the
 * pointers stored in the parameter, so no ownership passes to the caller.
 */
#include "render/tvk_shader_values.h"

#include "scene/tvk_shader.h"
#include "base/tvk_shader_definition.h"

namespace
{

const void* find(const tvkShader* shader, const char* name, int& type)
{
    // A null shader takes the same route as an unknown name, so the readers need no null test of
    // their own. On that route type keeps the value the caller gave it.
    const int index = shader ? shader->parameter_index(name) : -1;
    if (index < 0)
        return nullptr;
    type = shader->definition()->parameters[index].type;
    return shader->value(index);
}

} // namespace

const void* tvk_shader_value(const tvkShader* shader, const char* name, int type)
{
    int found = 0;
    const void* v = find(shader, name, found);
    return v && found == type ? v : nullptr;
}

float tvk_shader_number(const tvkShader* shader, const char* name, float fallback)
{
    int type = 0;
    const void* v = find(shader, name, type);
    if (!v)
        return fallback;
    switch (type) {
    case tvkFLOAT:
        return *static_cast<const float*>(v);
    case tvkINT:
    case tvkBOOLEAN:
        // Booleans share the integer read, so both must be stored as 32-bit integers.
        return float(*static_cast<const int32_t*>(v));
    default:
        return fallback;
    }
}

bool tvk_shader_flag(const tvkShader* shader, const char* name, bool fallback)
{
    // The fallback travels through the number reader as 1 or 0 and comes back as itself when
    // nothing suitable is found. Any nonzero number, such as 0.25, reads as true.
    return tvk_shader_number(shader, name, fallback ? 1.f : 0.f) != 0.f;
}

tvkVectorf tvk_shader_colour(const tvkShader* shader, const char* name, const tvkVectorf& fallback)
{
    int type = 0;
    const void* v = find(shader, name, type);
    if (!v)
        return fallback;
    if (type == tvkCOLOR || type == tvkWINDOW) {
        const float* c = static_cast<const float*>(v);
        return {c[0], c[1], c[2]};
    }
    if (type == tvkFLOAT) {
        const float f = *static_cast<const float*>(v);
        return {f, f, f};
    }
    return fallback;
}

const char* tvk_shader_string(const tvkShader* shader, const char* name)
{
    const void* v = tvk_shader_value(shader, name, tvkSTRING);
    return v ? *static_cast<char* const*>(v) : nullptr;
}

const tvkShader* tvk_shader_shader(const tvkShader* shader, const char* name)
{
    const void* v = tvk_shader_value(shader, name, tvkSHADER);
    return v ? *static_cast<tvkShader* const*>(v) : nullptr;
}

const tvkShader* tvk_shader_first_of_list(const tvkShader* shader, const char* name)
{
    // The element type is part of the wanted type, so an array of anything else reads as absent.
    const void* v = tvk_shader_value(shader, name, tvkARRAY | tvkSHADER);
    if (!v)
        return nullptr;
    const tvkArray* a = static_cast<const tvkArray*>(v);
    return a->count > 0 && a->data ? static_cast<tvkShader* const*>(a->data)[0] : nullptr;
}

std::vector<const tvkShader*> tvk_shader_list(const tvkShader* shader, const char* name)
{
    std::vector<const tvkShader*> out;
    const void* v = tvk_shader_value(shader, name, tvkARRAY | tvkSHADER);
    if (!v)
        return out;
    const tvkArray* a = static_cast<const tvkArray*>(v);
    if (a->count <= 0 || !a->data)
        return out;
    const auto* entries = static_cast<tvkShader* const*>(a->data);
    out.assign(entries, entries + a->count);
    return out;
}
