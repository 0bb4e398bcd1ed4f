// Helpers over the shader definition registry (base/tvk_shader_definition.h): parameter
// look-up by name and filling a fresh parameter block with the defaults.
#pragma once

struct tvkShader_definition;
struct tvkShader_parameter_def;

// Index of a parameter by exact name, -1 when the definition has none.
int tvk_shader_definition_parameter_index(const tvkShader_definition* definition, const char* name);

// Fills block (definition->block_size bytes) with the defaults: plain values from their
// text, strings as heap copies (tvk_strdup; the block's owner frees them with tvk_free),
// shaders null, arrays empty.
void tvk_shader_definition_init_block(const tvkShader_definition* definition, void* block);

// Hint text flags. tvk_hint_has: the flag ("-hide-", "-tex-", ...) occurs in help.
bool tvk_hint_has(const char* help, const char* flag);
// "-limits,LO,HI-" → lo, hi; false when absent or malformed.
bool tvk_hint_limits(const char* help, double* lo, double* hi);
