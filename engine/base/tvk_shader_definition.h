// Shader definitions: the registered shader types with their parameter tables.
// A shader instance keeps its values in a raw parameter block laid out by the table.
#pragma once
#include <cstddef>
#include "base/tvk_types.h"

struct tvkShader_parameter_def {
    const char* name;          // exact name, as scene files and panels use it
    int type;                  // tvkParameter_type code
    const char* help;          // hint text ("-limits,0,1-", "-hide-", ...)
    const char* default_value; // text form of the default ("0.8 0.8 0.8", "1", "gauss"), or nullptr
    int offset;                // byte offset in the parameter block (filled at registration)
    int length;                // bytes (filled at registration)
};

// Shader categories used by calls: surface materials, lights, textures, environment, camera.
enum tvkShader_category : int {
    tvkSHADER_MATERIAL = 1,
    tvkSHADER_LIGHT = 2,
    tvkSHADER_TEXTURE = 3,
    tvkSHADER_STRUCTURE = 4,
    tvkSHADER_EMISSION = 5, // emits photons
    tvkSHADER_LENS = 6,
    tvkSHADER_PIXEL = 7,
    tvkSHADER_OUTPUT = 8,
    tvkSHADER_ENVIRONMENT = 9,
    tvkSHADER_CAMERA = 10
};

struct tvkShader_definition {
    const char* name; // first member: the definition name ("tvk_composite", ...)
    int category;     // tvkShader_category
    tvkShader_parameter_def* parameters;
    int parameter_count;
    int block_size; // bytes of one parameter block
};

// Registry of the built-in definitions (process-wide, immutable after first use).
const tvkShader_definition* tvk_shader_definition_find(const char* name);
int tvk_shader_definition_count();
const tvkShader_definition* tvk_shader_definition_at(int index);
