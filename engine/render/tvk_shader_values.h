// Typed reads of a shader's parameters by name, with a fallback when the parameter is absent
// or of another type. What the compilers read from shaders; not for hot paths.
#pragma once
#include <cstdint>
#include <vector>

#include "math/tvk_vector.h"
#include "base/tvk_types.h"

// Address of the named parameter when it has the given type, else nullptr.
const void* tvk_shader_value(const tvkShader* shader, const char* name, int type);
// Number of any scalar type (float, int, bool).
float tvk_shader_number(const tvkShader* shader, const char* name, float fallback);
bool tvk_shader_flag(const tvkShader* shader, const char* name, bool fallback);
// Colour (or a float spread over three channels).
tvkVectorf tvk_shader_colour(const tvkShader* shader, const char* name, const tvkVectorf& fallback);
const char* tvk_shader_string(const tvkShader* shader, const char* name);
const tvkShader* tvk_shader_shader(const tvkShader* shader, const char* name);
// First shader of a shader-list parameter.
const tvkShader* tvk_shader_first_of_list(const tvkShader* shader, const char* name);
// Every entry of a shader-list parameter (null entries included); empty when absent.
std::vector<const tvkShader*> tvk_shader_list(const tvkShader* shader, const char* name);
