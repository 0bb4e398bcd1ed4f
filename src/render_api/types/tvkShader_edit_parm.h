// One parameter entry of an editable copy of a shader's or installer's parameters.
// The GUI changes `value` in place and hands the whole edit back to the render API,
// which copies `length` bytes of it into the parameter block at `offset`.
#pragma once
#include <vector>

class tvkShader_edit;

struct tvkShader_edit_parm {
    // Bits of `flags`, taken from the parameter's help text (shader edits only).
    enum Flag : int {
        TextureHint = 1,  // help holds "-tex-"
        ColorHint = 2,    // help holds "-color-"
        SpecularHint = 4, // help holds "-specular-"
    };

    char name[32] = {}; // at most 30 characters copied, always terminated
    int type = 0;       // engine parameter type code (tvkCOLOR, tvkFLOAT, ...)
    int flags = 0;
    // The value copied from the engine. tvkCOLOR: three floats; tvkMATRIX: a pointer
    // to a 128-byte heap copy; tvkSHADER: the shader pointer; arrays: pointer and count.
    // In shader edits a tvkSTRING value and a shader list's array are the entry's own
    // tvk_malloc copies: whoever replaces one frees the old (tvk_free) and stores a new
    // copy (tvk_strdup / tvk_malloc); writing back gives the shader a copy of its own.
    alignas(8) unsigned char value[16] = {};
    tvkShader_edit* sub_edit = nullptr;         // edit of the sub-shader, or null
    std::vector<tvkShader_edit*> sub_edit_list; // array of shaders: one edit each
    const char* help = nullptr;                 // the engine's help text
    int offset = 0;                             // byte offset in the parameter block
    int length = 0;                             // value length in bytes
    int index = 0;                              // index in the engine's parameter list
};
