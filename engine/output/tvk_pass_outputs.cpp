/*
 * Builds the names of extra images saved beside a main image, and channel range text in the form
 * that tvk_channel_range_parse accepts.
 */
#include "output/tvk_pass_outputs.h"

#include <algorithm>

std::string tvk_pass_output_path(const std::string& image_path, const std::string& suffix)
{
    const size_t slash = image_path.find_last_of("/\\");
    const size_t dot = image_path.find_last_of('.');
    // A dot ahead of the last separator belongs to a folder, so "out.v2/image" with "_depth.exr"
    // gives "out.v2/image_depth.exr".
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_extension ? image_path.substr(0, dot) : image_path) + suffix;
}

std::string tvk_render_layer_suffix(int index, const std::string* name)
{
    if (!name || name->empty())
        return "_layer" + std::to_string(index) + ".png";
    size_t length = std::min<size_t>(name->size(), 120);
    // Do not cut a UTF-8 character in two.
    while (length < name->size() && length > 0 &&
           (static_cast<unsigned char>((*name)[length]) & 0xC0) == 0x80)
        --length;
    std::string safe;
    for (size_t i = 0; i < length; ++i) {
        const char c = (*name)[i];
        // Pairs are taken from the left and both dots are consumed, so "..." becomes "_." while a
        // single dot is kept.
        if (c == '.' && i + 1 < length && (*name)[i + 1] == '.') {
            safe += '_'; // ".." names no folder either
            ++i;
        } else if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
            safe += '_';
        } else {
            safe += c;
        }
    }
    return "_" + safe + ".png";
}

std::string tvk_channel_range_text(int first, int last)
{
    return "f" + std::to_string(first) + "-" + std::to_string(last);
}
