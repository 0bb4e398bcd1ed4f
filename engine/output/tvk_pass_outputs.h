// File names of the pass outputs written beside an image: the suffix replaces the image
// path's extension (the text from its last "." after the last "/"), or is appended when
// the name has none.
#pragma once
#include <string>

struct tvkPass_output {
    const char* suffix; // "_depth.exr", ...
    const char* type;   // output type
    const char* data;   // output data
};

inline constexpr tvkPass_output tvkPASS_DEPTH{"_depth.exr", "exr", "z"};
inline constexpr tvkPass_output tvkPASS_NORMALS{"_normals.exr", "exr", "n"};
inline constexpr tvkPass_output tvkPASS_CLOWN{"_clown.png", "png", "f1-3"};

std::string tvk_pass_output_path(const std::string& image_path, const std::string& suffix);

// Suffix of render layer `index`: "_<name>.png" when the layer has a name (at most 120
// bytes of it, cut at a character boundary, path separators, ".." and control characters
// made '_'), else "_layer<index>.png".
std::string tvk_render_layer_suffix(int index, const std::string* name);

// "f<first>-<last>".
std::string tvk_channel_range_text(int first, int last);
