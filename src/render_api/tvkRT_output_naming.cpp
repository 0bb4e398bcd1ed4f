/*
 * Turns render settings into file types, output paths, frame names and window titles. Frame names
 * are templates with at most one integer conversion such as %04d, where %% stands for a plain
 * percent sign. A template is first split into checked parts, and the number is then printed with
 * a format rebuilt from those parts, so user text never reaches snprintf as a format.
 */
#include "render_api/tvkRT_output_naming.h"

#include <cstdio>
#include <cstring>

#include "VRender_parm.h"
#include "runtime/tvk_messages.h"

namespace
{

struct File_type {
    int format;
    const char* type;
    const char* extension;
};

// The type is the name given to the engine, the extension the one for file names; both TIFF kinds
// share "tif".
constexpr File_type kFileTypes[] = {
    {VRENDER_JPEG, "jpeg", "jpg"},   {VRENDER_TIFF8, "tiff8", "tif"}, {VRENDER_EXR, "exr", "exr"},
    {VRENDER_TIFF32, "tiff", "tif"}, {VRENDER_PNG, "png", "png"},
};

// Room for five characters and the terminator, which "tiff8" fills exactly. The array size in the
// parameter is not enforced, so callers must really supply 6 bytes.
void put_text(char out[6], const char* text)
{
    std::snprintf(out, 6, "%s", text);
}

// The length of the integer conversion that starts with the '%' at `at` (flags "-+ 0", at
// most two width digits, 'd'); 0 when none starts there.
size_t conversion_length(const std::string& pattern, size_t at)
{
    size_t j = at + 1;
    while (j < pattern.size() && std::strchr("-+ 0", pattern[j]))
        ++j;
    const size_t width_begin = j;
    while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9')
        ++j;
    // For "%04d" the 0 is taken as a flag and 4 as the width, giving length 4. "%100d" has three
    // width digits and gives 0.
    if (j - width_begin > 2 || j >= pattern.size() || pattern[j] != 'd')
        return 0;
    return j + 1 - at;
}

bool is_escaped_percent(const std::string& pattern, size_t at)
{
    return at + 1 < pattern.size() && pattern[at] == '%' && pattern[at + 1] == '%';
}

// Turns "50%% done" into "50% done"; a single percent sign is kept.
std::string unescape_percent(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
            ++i;
    }
    return out;
}

} // namespace

// The extension may be null when it is not wanted. An unknown format returns false with type and
// data untouched, but still sets the extension to "tif".
bool tvkRT_output_file_type(int format, bool alpha, char type[6], char data[6], char extension[6])
{
    for (const File_type& entry : kFileTypes) {
        if (entry.format != format)
            continue;
        put_text(type, entry.type);
        // JPEG has no alpha channel, so the alpha setting is ignored for it.
        put_text(data, alpha && format != VRENDER_JPEG ? "rgba" : "rgb");
        if (extension)
            put_text(extension, entry.extension);
        return true;
    }
    if (extension)
        put_text(extension, "tif");
    return false;
}

// For "shot%%_%04d.png" the parts are "shot%_" before, "04" as flags and width, and ".png" after.
tvkRT_frame_template tvkRT_read_frame_template(const std::string& pattern)
{
    tvkRT_frame_template read;
    size_t number_begin = std::string::npos, number_end = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        if (is_escaped_percent(pattern, i)) {
            ++i;
            continue;
        }
        const size_t length = conversion_length(pattern, i);
        if (length == 0 || number_begin != std::string::npos)
            return read; // a stray '%' or a second number
        number_begin = i;
        number_end = i + length;
        // Moves to the last character of the conversion; the loop's own step then goes past it.
        i = number_end - 1;
    }
    read.valid = true;
    if (number_begin == std::string::npos) {
        read.before = unescape_percent(pattern);
        return read;
    }
    read.numbered = true;
    read.before = unescape_percent(pattern.substr(0, number_begin));
    read.after = unescape_percent(pattern.substr(number_end));
    // Leaves out the leading '%' and the closing 'd', hence the 2 taken off the length.
    read.flags_width = pattern.substr(number_begin + 1, number_end - number_begin - 2);
    return read;
}

// Makes a valid template from any typed name by keeping the first number conversion and doubling
// each other single percent sign. "50% a%d b%d" becomes "50%% a%d b%%d".
std::string tvkRT_frame_template_of(const std::string& typed)
{
    std::string result;
    bool numbered = false;
    for (size_t i = 0; i < typed.size(); ++i) {
        if (typed[i] != '%') {
            result += typed[i];
        } else if (is_escaped_percent(typed, i)) {
            result += "%%";
            ++i;
        } else if (const size_t length = numbered ? 0 : conversion_length(typed, i)) {
            result += typed.substr(i, length);
            i += length - 1;
            numbered = true;
        } else {
            result += "%%";
        }
    }
    return result;
}

std::string tvkRT_format_frame_name(const std::string& pattern, int number, bool warn, bool* literal)
{
    const tvkRT_frame_template read = tvkRT_read_frame_template(pattern);
    if (literal)
        *literal = !read.valid;
    if (!read.valid) {
        if (warn)
            tvk_warning("Frame name \"%s\" is no frame number template (one %%d): used as it stands\n",
                        pattern.c_str());
        return pattern;
    }
    // Without a number the name is the same for every frame.
    if (!read.numbered)
        return read.before;
    // The format is built here from checked flags and width only.
    const std::string format = "%" + read.flags_width + "d";
    // The width has at most two digits, so the number takes no more than 99 characters and fits.
    char digits[128];
    std::snprintf(digits, sizeof digits, format.c_str(), number);
    return read.before + digits + read.after;
}

std::string tvkRT_join_output_path(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// For an animation this ends in the frame template with its number still unformatted;
// tvkRT_frame_output_path fills it in.
std::string tvkRT_output_path(const VRender_parm& parm)
{
    return tvkRT_join_output_path(parm.render_folder,
                                  parm.animation_rendering ? parm.frame_files : parm.file_name);
}

std::string tvkRT_frame_output_path(const VRender_parm& parm, int frame)
{
    return tvkRT_join_output_path(parm.render_folder, tvkRT_format_frame_name(parm.frame_files, frame));
}

// In an animation "/out/shot.0007.png" at frame 7 of 20 gives "shot (Animation frame 7 / 20)".
std::string tvkRT_image_title(const std::string& path, const VRender_parm& parm, int frame, int last_frame)
{
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > 1024)
        name.resize(1024);

    std::string frame_text;
    if (parm.animation_rendering) {
        char text[96];
        // The doubled percent sign leaves a literal %d in the title in place of the frame number.
        if (parm.standalone || parm.add_to_queue)
            std::snprintf(text, sizeof text, " (Animation frame %%d / %d)", last_frame);
        else
            std::snprintf(text, sizeof text, " (Animation frame %d / %d)", frame, last_frame);
        frame_text = text;
    }

    const size_t dot = name.rfind('.');
    bool put_number = true;
    // A dot in first place does not count as the start of an extension, so a name such as ".png"
    // is not cut to nothing.
    if (dot != std::string::npos && dot > 0) {
        name.resize(dot);
        put_number = false;
        if (parm.animation_rendering) {
            // A second dot is taken to set off the frame number, and the text from it on is
            // dropped. Without one, as in "shot%03d", the number is filled in below instead.
            const size_t second = name.rfind('.');
            if (second != std::string::npos)
                name.resize(second);
            else
                put_number = true;
        }
    }
    // This runs before the frame text is added, so a literal %d in that text is not replaced.
    if (put_number)
        name = tvkRT_format_frame_name(name, frame);
    return name + frame_text;
}
