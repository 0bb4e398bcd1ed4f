// Scene-language text writer: a tvkScene_api whose operations write text to a stream.
// One statement per line, two spaces of indentation per block. Strings escape '"' as \x22
// and '#' as \x23 so that line-based tools (the "#define material" splitter, the
// first-two-quotes rule of material renaming) never see them inside a name.
//
// Shaders are written where they are used: a shader built with begin_shader/end_shader is
// held as text until set_material_shader, set_parameter (type 11 or a shader array),
// add_list_value or named_shader places it. last_shader() returns the writer's handle.
// Writer option 26 = -1 writes floats and doubles with full precision (exact round trip).
#pragma once
#include <cstdio>

class tvkScene_api;

// The writer does not own the stream: the caller closes it after freeing the writer.
tvkScene_api* tvk_scene_api_file(FILE* stream);
void tvk_scene_api_file_free(tvkScene_api* writer);
// Whether every write so far succeeded (a full disk shows here).
bool tvk_scene_api_file_ok(tvkScene_api* writer);
