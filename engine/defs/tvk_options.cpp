/*
 * Maps named scene keywords onto the members of tvkOptions and brings the finished options into a
 * consistent state. One static table gives each keyword its block, value type, storage form and
 * member accessor; lookup, typed writing and reading all go through it, so a new keyword normally
 * needs just a new row. Writes convert the value first and touch the member only on success.
 * tvk_options_update then clamps and derives dependent fields, so it has to run after the last
 * change. Cache file names given by a scene are held apart until tvk_options_take_scene_gi_files
 * decides whether to adopt them.
 */
#include "defs/tvk_options.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "defs/tvk_parameter_value.h"
#include "base/tvk_types.h"
#include "runtime/tvk_messages.h"

namespace
{

// Member accessor for a keyword row.
#define TVK_MEMBER(field) [](tvkOptions* o) -> void* { return &o->field; }

// Fills in the block name and wraps the field in a lambda without captures, which converts to a
// plain function pointer. Since the field is pasted as an expression, nested members such as
// caustic_map.estimate_count work too.
#define IMAGE(name, type, storage, fixed, field)                                                             \
    {                                                                                                        \
        "image", name, type, storage, fixed, TVK_MEMBER(field)                                               \
    }
// The storage argument must match the member's real C++ type: the accessor returns void*, so the
// compiler cannot catch a mismatch.
#define OPTION(name, type, storage, fixed, field)                                                            \
    {                                                                                                        \
        "options", name, type, storage, fixed, TVK_MEMBER(field)                                             \
    }

// These only fill the fixed column of a row; lookup and conversion below treat both kinds alike.
constexpr bool FIXED = true;
constexpr bool OURS = false;

// Writing order: the fixed keywords first in the order scene files carry them, then ours.
const tvkOptions_keyword k_keywords[] = {
    IMAGE("width", tvkINT, tvkOPT_INT32, FIXED, width),
    IMAGE("height", tvkINT, tvkOPT_INT32, FIXED, height),
    IMAGE("region", tvkREGION, tvkOPT_INT4, FIXED, region),
    IMAGE("samples", tvkINT, tvkOPT_INT32, FIXED, samples),
    IMAGE("feature size", tvkFLOAT, tvkOPT_FLOAT, FIXED, feature_size),
    IMAGE("gain", tvkFLOAT, tvkOPT_FLOAT, FIXED, gain),
    IMAGE("gamma", tvkFLOAT, tvkOPT_FLOAT, FIXED, gamma),
    IMAGE("filter", tvkSTRING, tvkOPT_STRING, FIXED, filter),
    IMAGE("filter width", tvkFLOAT, tvkOPT_FLOAT, FIXED, filter_width),
    IMAGE("jitter", tvkFLOAT, tvkOPT_FLOAT, FIXED, jitter),
    IMAGE("contrast", tvkCOLOR, tvkOPT_FLOAT3, FIXED, contrast),
    IMAGE("block size", tvkINT, tvkOPT_INT32, FIXED, block_size),
    IMAGE("default graphics", tvkBOOLEAN, tvkOPT_BYTE, FIXED, default_graphics),
    IMAGE("default pic", tvkBOOLEAN, tvkOPT_BYTE, FIXED, default_pic),
    IMAGE("sample spacing", tvkFLOAT, tvkOPT_FLOAT, OURS, sample_spacing),
    IMAGE("jitter offset", tvkFLOAT, tvkOPT_FLOAT, OURS, jitter_offset),
    IMAGE("color weights", tvkCOLOR, tvkOPT_FLOAT3, OURS, color_weights),
    IMAGE("bsm supersampling", tvkINT, tvkOPT_INT32, OURS, bsm_supersampling),
    IMAGE("bsm filter border", tvkINT, tvkOPT_INT32, OURS, bsm_filter_border),
    IMAGE("bsm sample spacing", tvkFLOAT, tvkOPT_FLOAT, OURS, bsm_sample_spacing),
    IMAGE("bsm profile", tvkBOOLEAN, tvkOPT_BYTE, OURS, bsm_profile),
    IMAGE("bsm preview", tvkBOOLEAN, tvkOPT_BYTE, OURS, bsm_preview),
    IMAGE("bsm double block", tvkBOOLEAN, tvkOPT_BYTE, OURS, bsm_double_block),
    IMAGE("bsm fallback block size", tvkINT, tvkOPT_INT32, OURS, bsm_fallback_tile),

    OPTION("ambient", tvkBOOLEAN, tvkOPT_BYTE, FIXED, ambient),
    OPTION("ambient precision", tvkFLOAT, tvkOPT_FLOAT, FIXED, ambient_precision),
    OPTION("ambient complexity", tvkFLOAT, tvkOPT_FLOAT, FIXED, ambient_complexity),
    OPTION("ambient feature size", tvkFLOAT, tvkOPT_FLOAT, FIXED, ambient_feature_size),
    OPTION("ambient trace level", tvkINT, tvkOPT_INT32, FIXED, ambient_trace_level),
    OPTION("texture scale", tvkFLOAT, tvkOPT_FLOAT, FIXED, texture_scale),
    OPTION("trace level", tvkINT, tvkOPT_INT32, FIXED, ray_bounces),
    OPTION("texture filter", tvkINT, tvkOPT_INT32, FIXED, texture_filter),
    OPTION("trace level 2", tvkINT, tvkOPT_INT32, OURS, ray_bounces2),
    OPTION("indirect trace level", tvkINT, tvkOPT_INT32, OURS, indirect_bounces),
    OPTION("indirect clamp", tvkFLOAT, tvkOPT_FLOAT, OURS, indirect_clamp),
    OPTION("realtime width", tvkINT, tvkOPT_INT32, OURS, realtime_width),
    OPTION("realtime height", tvkINT, tvkOPT_INT32, OURS, realtime_height),
    OPTION("preview distance", tvkFLOAT, tvkOPT_FLOAT, OURS, preview_distance),
    OPTION("threads", tvkINT, tvkOPT_INT32, OURS, threads),
    OPTION("time limit", tvkFLOAT, tvkOPT_FLOAT, OURS, time_limit),
    OPTION("ground illumination", tvkBOOLEAN, tvkOPT_BYTE, OURS, ground_illumination),
    OPTION("animation ordering", tvkBOOLEAN, tvkOPT_BYTE, OURS, animation_ordering),
    OPTION("nurbs", tvkBOOLEAN, tvkOPT_BYTE, OURS, nurbs),
    OPTION("motion blur", tvkBOOLEAN, tvkOPT_BYTE, OURS, motion_blur),
    OPTION("time samples", tvkINT, tvkOPT_INT32, OURS, time_samples),
    OPTION("shutter", tvkFLOAT, tvkOPT_FLOAT, OURS, shutter_close),
    OPTION("shutter open", tvkFLOAT, tvkOPT_FLOAT, OURS, shutter_open),
    OPTION("scene scale", tvkFLOAT, tvkOPT_FLOAT, OURS, scene_scale),
    OPTION("link_application", tvkSTRING, tvkOPT_STRING, OURS, link_application),
    OPTION("ambient cache", tvkBOOLEAN, tvkOPT_BYTE, OURS, ambient_cache),
    OPTION("ambient no cache", tvkBOOLEAN, tvkOPT_BYTE, OURS, ambient_no_cache),
    OPTION("ambient file", tvkSTRING, tvkOPT_STRING, OURS, scene_ambient_file),
    OPTION("ambient file mode", tvkSTRING, tvkOPT_CHAR, OURS, scene_ambient_file_mode),
    OPTION("ambient forbid reading", tvkBOOLEAN, tvkOPT_BYTE, OURS, ambient_forbid_reading),
    OPTION("ambient min spacing", tvkFLOAT, tvkOPT_FLOAT, OURS, ambient_min_spacing),
    OPTION("photons", tvkBOOLEAN, tvkOPT_BYTE, OURS, photons),
    OPTION("photon file", tvkSTRING, tvkOPT_STRING, OURS, scene_photon_file),
    OPTION("photon file mode", tvkSTRING, tvkOPT_CHAR, OURS, scene_photon_file_mode),
    OPTION("caustic photons", tvkINT, tvkOPT_INT32, OURS, caustic_photons),
    OPTION("global photons", tvkINT, tvkOPT_INT32, OURS, global_photons),
    OPTION("volume photons", tvkINT, tvkOPT_INT32, OURS, volume_photons),
    OPTION("caustic photons estimate", tvkINT, tvkOPT_INT32, OURS, caustic_map.estimate_count),
    OPTION("caustic photons radius", tvkFLOAT, tvkOPT_FLOAT, OURS, caustic_map.max_radius2),
    OPTION("caustic photons mode", tvkINT, tvkOPT_INT32, OURS, caustic_map.estimate_mode),
    OPTION("global photons estimate", tvkINT, tvkOPT_INT32, OURS, global_map.estimate_count),
    OPTION("global photons radius", tvkFLOAT, tvkOPT_FLOAT, OURS, global_map.max_radius2),
    OPTION("global photons mode", tvkINT, tvkOPT_INT32, OURS, global_map.estimate_mode),
    OPTION("volume photons estimate", tvkINT, tvkOPT_INT32, OURS, volume_map.estimate_count),
    OPTION("volume photons radius", tvkFLOAT, tvkOPT_FLOAT, OURS, volume_map.max_radius2),
    OPTION("volume photons mode", tvkINT, tvkOPT_INT32, OURS, volume_map.estimate_mode),
    OPTION("caustics", tvkBOOLEAN, tvkOPT_BYTE, OURS, caustics),
    OPTION("photon gi", tvkBOOLEAN, tvkOPT_BYTE, OURS, photon_gi),
    OPTION("keep global photons to marked", tvkBOOLEAN, tvkOPT_BYTE, OURS, keep_global_to_marked),
    OPTION("keep caustic photons to marked", tvkBOOLEAN, tvkOPT_BYTE, OURS, keep_caustic_to_marked),
    OPTION("photon seed", tvkINT, tvkOPT_INT32, OURS, photon_seed),
    OPTION("photon emission limit", tvkINT, tvkOPT_INT32, OURS, photon_emission_limit),
    OPTION("gi shadows", tvkBOOLEAN, tvkOPT_BYTE, OURS, gi_shadows),
    OPTION("indirect light", tvkBOOLEAN, tvkOPT_BYTE, OURS, indirect_light),
    OPTION("max diffuse depth", tvkINT, tvkOPT_INT32, OURS, max_diffuse_depth),
    OPTION("max ray depth", tvkINT, tvkOPT_INT32, OURS, max_ray_depth),
    OPTION("quick sample factor", tvkFLOAT, tvkOPT_FLOAT, OURS, quick_sample_factor),
    OPTION("constant ambient", tvkCOLOR, tvkOPT_FLOAT3, OURS, constant_ambient),
    OPTION("direct cache", tvkBOOLEAN, tvkOPT_BYTE, OURS, direct_cache),
    OPTION("direct cache accuracy", tvkFLOAT, tvkOPT_FLOAT, OURS, direct_cache_accuracy),
    OPTION("direct cache distance", tvkFLOAT, tvkOPT_FLOAT, OURS, direct_cache_distance),
    OPTION("direct cache spacing", tvkINT, tvkOPT_INT32, OURS, direct_cache_spacing),
    OPTION("visual importance", tvkBOOLEAN, tvkOPT_BYTE, OURS, visual_importance),
    OPTION("visual photon factor", tvkFLOAT, tvkOPT_FLOAT, OURS, visual_photon_factor),
    OPTION("importance width", tvkINT, tvkOPT_INT32, OURS, importance_width),
    OPTION("importance height", tvkINT, tvkOPT_INT32, OURS, importance_height),
    OPTION("visual importance option", tvkINT, tvkOPT_INT32, OURS, vi_option),
    OPTION("visual importance estimate", tvkINT, tvkOPT_INT32, OURS, vi_estimate_count),
    OPTION("visual importance angle", tvkFLOAT, tvkOPT_FLOAT, OURS, vi_angle),
    OPTION("visual importance distance", tvkFLOAT, tvkOPT_FLOAT, OURS, vi_distance),
    OPTION("visual importance mode", tvkSTRING, tvkOPT_CHAR, OURS, vi_mode),
};

#undef IMAGE
#undef OPTION
#undef TVK_MEMBER

// Holds pointers into k_keywords, which is static and never moves, so they stay valid for the
// whole run.
struct Lists {
    std::vector<const tvkOptions_keyword*> image;
    std::vector<const tvkOptions_keyword*> options;
};

// Splits the table once, on first use, and keeps the table order within each block. Initialization
// of a static local is thread-safe, and the lists are read-only afterwards.
const Lists& lists()
{
    static const Lists l = [] {
        Lists built;
        // Whatever is not "image" lands in the options list, so a row with a third block name
        // would have to be handled here and in list_of.
        for (const tvkOptions_keyword& k : k_keywords)
            (std::strcmp(k.block, "image") == 0 ? built.image : built.options).push_back(&k);
        return built;
    }();
    return l;
}

// Block names are compared exactly, case included; null or an unknown block gives nullptr, which
// the callers treat as no keywords.
const std::vector<const tvkOptions_keyword*>* list_of(const char* block)
{
    if (!block)
        return nullptr;
    if (std::strcmp(block, "image") == 0)
        return &lists().image;
    if (std::strcmp(block, "options") == 0)
        return &lists().options;
    return nullptr;
}

void* member_of(const tvkOptions* options, const tvkOptions_keyword* k)
{
    // The accessor only forms an address; const is restored by the callers that read.
    return k->member(const_cast<tvkOptions*>(options));
}

// The member's value as a plain parameter value of the keyword's type.
bool read_plain(const tvkOptions_keyword* k, const void* member, void* out)
{
    // In the first four storage forms the member has the same bytes as the parameter value, so one
    // copy of the type's size is enough. Text storage is handled by the caller and gives false
    // here.
    switch (k->storage) {
    case tvkOPT_INT32:
    case tvkOPT_FLOAT:
    case tvkOPT_FLOAT3:
    case tvkOPT_INT4:
        std::memcpy(out, member, static_cast<size_t>(tvk_parameter_type_size(k->type)));
        return true;
    case tvkOPT_BYTE: {
        // A boolean is one byte in the struct but a 32-bit integer as a parameter value, so it is
        // widened; a byte of 7 reads as 1.
        int32_t v = *static_cast<const uint8_t*>(member) ? 1 : 0;
        std::memcpy(out, &v, sizeof v);
        return true;
    }
    default:
        return false;
    }
}

// Expects a value already converted to the keyword's type. Text keywords must not get here: a raw
// copy over a std::string would destroy it.
void write_plain(const tvkOptions_keyword* k, void* member, const void* value)
{
    if (k->storage == tvkOPT_BYTE) {
        int32_t v;
        // Read through memcpy because value points into a plain byte buffer. Any non-zero integer
        // is then stored as 1.
        std::memcpy(&v, value, sizeof v);
        *static_cast<uint8_t*>(member) = v ? 1 : 0;
        return;
    }
    std::memcpy(member, value, static_cast<size_t>(tvk_parameter_type_size(k->type)));
}

// An empty text clears a string keyword but is refused for a one-letter mode. For a mode, "r" is
// stored, while "rw" returns false and leaves the old letter in place.
bool set_text(const tvkOptions_keyword* k, void* member, const char* text)
{
    if (k->storage == tvkOPT_STRING) {
        *static_cast<std::string*>(member) = text ? text : "";
        return true;
    }
    // One-letter modes: exactly one character.
    if (!text || text[0] == '\0' || text[1] != '\0')
        return false;
    *static_cast<char*>(member) = text[0];
    return true;
}

} // namespace

// The returned array belongs to the static lists and must not be freed. An unknown block gives a
// null pointer and a count of 0.
tvkOptions_keyword_list tvk_options_keywords(const char* block)
{
    const std::vector<const tvkOptions_keyword*>* list = list_of(block);
    if (!list)
        return {nullptr, 0};
    return {list->data(), static_cast<int>(list->size())};
}

// The name is looked up only within its block: "samples" is found under "image" but not under
// "options". The search is linear and case-sensitive, and the first match wins.
const tvkOptions_keyword* tvk_options_keyword_find(const char* block, const char* name)
{
    const std::vector<const tvkOptions_keyword*>* list = list_of(block);
    if (!list || !name)
        return nullptr;
    for (const tvkOptions_keyword* k : *list)
        if (std::strcmp(k->name, name) == 0)
            return k;
    return nullptr;
}

// Returns false with the options unchanged for a null argument, an unknown keyword or a value that
// does not convert. An excessive sample count is not a failure: it is lowered, reported and
// stored.
bool tvk_options_set_keyword(tvkOptions* options, const char* block, const char* name, int type,
                             const void* value)
{
    const tvkOptions_keyword* k = tvk_options_keyword_find(block, name);
    if (!options || !k || !value)
        return false;
    void* member = k->member(options);
    // Text never converts to or from a number, so writing "640" as a string to "width" fails.
    if (k->type == tvkSTRING || type == tvkSTRING) {
        if (k->type != type)
            return false;
        return set_text(k, member, static_cast<const char*>(value));
    }
    // Room for sixteen doubles, enough for a 4x4 matrix of them. Converting into this buffer
    // rather than the member keeps a failed conversion from leaving half a value behind.
    unsigned char converted[16 * sizeof(double)];
    if (!tvk_parameter_convert(k->type, converted, type, value))
        return false;
    // Comparing addresses picks out this one member, so "time samples" and "bsm supersampling" are
    // not capped. Only the upper bound is applied here; values below 1 wait for
    // tvk_options_update.
    if (member == &options->samples) {
        int32_t samples;
        std::memcpy(&samples, converted, sizeof samples);
        if (samples > tvkOPTIONS_MAX_SAMPLES) {
            tvk_error("\"samples\" %d is more than %d: %d is used\n", samples, tvkOPTIONS_MAX_SAMPLES,
                      tvkOPTIONS_MAX_SAMPLES);
            samples = tvkOPTIONS_MAX_SAMPLES;
            // The lowered count goes back into the buffer so that the ordinary write below stores
            // it.
            std::memcpy(converted, &samples, sizeof samples);
        }
    }
    write_plain(k, member, converted);
    return true;
}

// What out receives depends on the keyword: a const char* for text, a 32-bit 0 or 1 for a boolean,
// otherwise the plain value. The caller must provide room for that type.
bool tvk_options_keyword_get(const tvkOptions* options, const tvkOptions_keyword* keyword, void* out)
{
    if (!options || !keyword || !out)
        return false;
    const void* member = member_of(options, keyword);
    if (keyword->storage == tvkOPT_STRING) {
        // The pointer refers to the string inside options, so it is valid only until that string
        // changes or the options are destroyed.
        const char* text = static_cast<const std::string*>(member)->c_str();
        std::memcpy(out, &text, sizeof text);
        return true;
    }
    if (keyword->storage == tvkOPT_CHAR) {
        // Points into a per-thread buffer: stable until the next call on this thread.
        thread_local char letter[2];
        // A mode of '\0' reads as an empty text, which set_text would refuse if it were written
        // back.
        letter[0] = *static_cast<const char*>(member);
        letter[1] = '\0';
        const char* text = letter;
        std::memcpy(out, &text, sizeof text);
        return true;
    }
    return read_plain(keyword, member, out);
}

// Works in place, and a second run without changes in between gives the same result. Limits are
// applied before the values that depend on them are derived.
void tvk_options_update(tvkOptions* o)
{
    if (!o)
        return;
    // Zero and negative sizes become 1, so later code can rely on at least one pixel in each
    // direction.
    o->width = std::max(o->width, 1);
    o->height = std::max(o->height, 1);
    o->realtime_width = std::max(o->realtime_width, 1);
    o->realtime_height = std::max(o->realtime_height, 1);
    // Repeats the upper limit of the keyword setter, since code can also write the member
    // directly, and adds the lower one.
    o->samples = std::clamp(o->samples, 1, tvkOPTIONS_MAX_SAMPLES);
    o->ray_bounces = std::clamp(o->ray_bounces, 0, 256);
    o->ray_bounces2 = std::clamp(o->ray_bounces2, 0, 256);
    o->block_size = std::clamp(o->block_size, 4, 1024);
    // Only 3 survives as given; every other number, 0 included, becomes 4.
    if (o->texture_filter != 3)
        o->texture_filter = 4;
    // The match is exact, so an empty name or "Box" also turns into "gauss".
    if (o->filter != "box")
        o->filter = "gauss";
    // Written as a negated test so that NaN, like zero and negative widths, falls back to 1.
    if (!(o->filter_width > 0.0f))
        o->filter_width = 1.0f;

    // A region given corner by corner in either order is kept as x0 <= x1, y0 <= y1.
    int32_t* r = o->region;
    // The axes are ordered independently: 300 20 100 10 becomes 100 10 300 20.
    if (r[0] > r[2])
        std::swap(r[0], r[2]);
    if (r[1] > r[3])
        std::swap(r[1], r[3]);

    // The depth and normal requests drive their mask bits; channels follow the mask.
    o->output_mask =
        (o->output_mask & ~0xCu) | (o->depth_requested ? 0x4u : 0u) | (o->normals_requested ? 0x8u : 0u);
    uint32_t m = o->output_mask;
    // Three channels are counted whatever the mask says; bit 0x1 is not tested. With only depth
    // and normals requested the mask is 0xC and the total is 3 + 1 + 3 = 7; adding bit 0x2 makes
    // it 8.
    int channels = 3;
    if (m & 0x2)
        channels += 1;
    if (m & 0x4)
        channels += 1;
    if (m & 0x8)
        channels += 3;
    if (m & 0x10)
        channels += 3; // the samplers write three zeros
    if (m & 0x20)
        channels += 3;
    if (m & 0x40)
        channels += 3;
    if (m & 0x80)
        channels += 3;
    // A negative extra count is taken as 0, so it cannot reduce the channels already counted.
    if (m & 0x100)
        channels += std::max(o->extra_channels, 0);
    // The three fields carry the same number and must be changed together.
    o->channels_per_pixel = channels;
    o->floats_per_block_pixel = channels;
    o->channel_count = channels;

    // Must come before time_step is computed, which divides by this count.
    o->time_samples = std::max(o->time_samples, 1);
    // Each camera sample takes its own time in the shutter: a shutter that opens is all motion
    // blur needs.
    const bool shutter_opens = std::isfinite(o->shutter_open) && std::isfinite(o->shutter_close) &&
                               o->shutter_close > o->shutter_open;
    // Needs both the motion blur switch and finite shutter times with close after open; equal
    // times leave it at 0.
    o->time_sampling = (o->motion_blur && shutter_opens) ? 1 : 0;
    // The shutter interval divided evenly: from 0 to 0.5 with 5 samples the step is 0.1. It is
    // computed even when time_sampling is 0.
    o->time_step = (o->shutter_close - o->shutter_open) / static_cast<float>(o->time_samples);
}

namespace
{

// Adopts one file name from the scene if the settings permit it and the caller has not chosen a
// file. file and file_mode are references to the active members, and every early return leaves
// both as they were.
void take_scene_file(const tvkOptions& options, const char* keyword, const std::string& named, char mode,
                     std::string& file, char& file_mode)
{
    if (named.empty())
        return;
    // Tested after the empty-name check, so the warning appears only when the scene really names a
    // file.
    if (!options.scene_gi_files_allowed) {
        tvk_warning("The scene's \"%s\" \"%s\" is ignored: the render settings name the cache files\n",
                    keyword, named.c_str());
        return;
    }
    if (!file.empty())
        return; // the caller's own name stands
    // Name and mode are taken together, so a scene's mode is never combined with the caller's
    // file.
    file = named;
    file_mode = mode;
}

} // namespace

// Uses the scene names present at the time of the call, so it must run after the scene's keywords
// have been set. If the scene names "a.dat" and files are allowed, an empty ambient_file becomes
// "a.dat", while one already set to "b.dat" stays. The photon file is decided separately by the
// same rules.
void tvk_options_take_scene_gi_files(tvkOptions* options)
{
    if (!options)
        return;
    take_scene_file(*options, "ambient file", options->scene_ambient_file, options->scene_ambient_file_mode,
                    options->ambient_file, options->ambient_file_mode);
    take_scene_file(*options, "photon file", options->scene_photon_file, options->scene_photon_file_mode,
                    options->photon_file, options->photon_file_mode);
}
