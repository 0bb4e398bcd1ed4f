/*
 * Fills a scene's realtime options from the key and value pairs of its block, and manages the life
 * of that record in the scene repository. The engine hands the block reader a key, a type code and
 * an untyped pointer; read_block_value looks the key up in a table of setters and runs the one it
 * finds. Each setter checks the type before it writes, so a refused value leaves its member as it
 * was. The options must be opened before the scene is read, because opening is what registers the
 * reader. Closing detaches the record from slot and reader before freeing it.
 */
#include "render_api/tvkRT_opt.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <type_traits>
#include <unordered_map>

#include "render_api/tvkRT_final_render.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_scene.h"

// The nested final-render record gets its starting size here, so a scene without "render_width" or
// "render_height" renders at 800 x 600.
tvkRT_opt::tvkRT_opt()
{
    render.width = 800;
    render.height = 600;
}

namespace
{

// One block value as the reader passes it: a type code and a borrowed pointer whose real type
// depends on that code. Each accessor tests the code before it casts and returns false on a
// mismatch without touching its output. The pointer is used only during the call, so whatever must
// last is copied out.
struct Value {
    int type;
    const void* data;

    bool is(int t) const { return type == t; }
    // Numbers convert into each other: the reader may pass an untyped number either way.
    bool number(double& out) const
    {
        // Booleans arrive as 32-bit integers too, so both codes share one cast. A double holds
        // every int32 and every float exactly, so nothing is lost before the setter converts to
        // the member's own type.
        if (type == tvkINT || type == tvkBOOLEAN) {
            out = *static_cast<const int32_t*>(data);
            return true;
        }
        if (type == tvkFLOAT) {
            out = *static_cast<const float*>(data);
            return true;
        }
        return false;
    }
    bool text(std::string& out) const
    {
        if (type != tvkSTRING)
            return false;
        // The data is the address of a char pointer, not the characters themselves, hence the
        // extra dereference. A null string is stored as an empty one, because assigning null to a
        // std::string is undefined.
        const char* s = *static_cast<const char* const*>(data);
        out = s ? s : "";
        return true;
    }
    bool texts(std::vector<std::string>& out) const
    {
        // An array's type code is the array flag combined with the element type, so an array of
        // any other element type is refused here.
        if (type != (tvkARRAY | tvkSTRING))
            return false;
        const auto* array = static_cast<const tvkArray*>(data);
        // Clearing comes after the type check: a value of the wrong type keeps the old list, while
        // a valid array replaces it completely, also with nothing when its data pointer is null.
        out.clear();
        const auto* items = static_cast<char* const*>(array->data);
        // A null item becomes an empty string instead of being skipped, which keeps later items at
        // their positions. Lists read as pairs, such as the material mapping, depend on that.
        for (int i = 0; i < array->count && items; ++i)
            out.emplace_back(items[i] ? items[i] : "");
        return true;
    }
    bool ints(std::vector<int32_t>& out) const
    {
        if (type != (tvkARRAY | tvkINT))
            return false;
        const auto* array = static_cast<const tvkArray*>(data);
        const auto* items = static_cast<const int32_t*>(array->data);
        // With a null data pointer the count is taken as 0, so the range is empty and the list
        // ends up cleared, whatever count the array states.
        out.assign(items, items + (items ? array->count : 0));
        return true;
    }
};

using Setter = std::function<bool(tvkRT_opt&, const Value&)>;

// Builds a setter for a numeric member of the options record itself. The conversion cuts toward
// zero for integer members: a float 2.7 sent to an int member is stored as 2.
template <typename T> Setter number_into(T tvkRT_opt::*member)
{
    return [member](tvkRT_opt& o, const Value& v) {
        double d;
        if (!v.number(d))
            return false;
        o.*member = T(d);
        return true;
    };
}

// The counterpart of number_into for members of the nested render record, which may also be bool.
template <typename T> Setter render_number(T VRender_parm::*member)
{
    return [member](tvkRT_opt& o, const Value& v) {
        double d;
        if (!v.number(d))
            return false;
        // For a bool member any nonzero number counts as true, so 0.5 gives true; the same 0.5
        // sent to an int member is cut to 0.
        o.render.*member = d != 0.0 && std::is_same_v<T, bool> ? T(1) : T(d);
        return true;
    };
}

Setter text_into(std::string tvkRT_opt::*member)
{
    return [member](tvkRT_opt& o, const Value& v) { return v.text(o.*member); };
}

Setter render_text(std::string VRender_parm::*member)
{
    return [member](tvkRT_opt& o, const Value& v) { return v.text(o.render.*member); };
}

// "fps": the scene's frame rate, which is the render record's too: a final render's motion blur
// keeps the shutter open for one frame of it.
bool frame_rate(tvkRT_opt& o, const Value& v)
{
    double d;
    if (!v.number(d))
        return false;
    // The finite test also catches NaN, which would pass both comparisons that follow. The upper
    // limit itself is allowed: 1000 is taken, 1000.5 and 0 are refused. A refusal returns before
    // either copy of the rate is written, so the two stay equal to what they were.
    if (!std::isfinite(d) || d <= 0.0 || d > double(tvkRT_opt::kMaxFramesPerSecond)) {
        tvk_warning("Ignored the frame rate %g: it must be above 0 and at most %g\n", d,
                    double(tvkRT_opt::kMaxFramesPerSecond));
        return false;
    }
    o.frames_per_second = float(d);
    o.render.fps = float(d);
    return true;
}

// Maps each block key to its setter. The table is built on the first call and shared by all
// records, which works because setters hold only member pointers and get the record as an
// argument. Keys must match exactly, including case. To support a new key, add an entry here with
// a setter suited to the member's type.
const std::unordered_map<std::string, Setter>& setters()
{
    static const std::unordered_map<std::string, Setter> table = {
        {"version", number_into(&tvkRT_opt::version)},
        {"revision", number_into(&tvkRT_opt::revision)},
        {"camera_above_ground", number_into(&tvkRT_opt::camera_above_ground)},
        {"detailed_indirect_illumination", number_into(&tvkRT_opt::detailed_indirect_illumination)},
        {"import_transform",
         [](tvkRT_opt& o, const Value& v) {
             if (!v.is(tvkMATRIX))
                 return false;
             // Copies the full 16 doubles, 128 bytes, so the matrix type check above must stay in
             // front of it.
             std::memcpy(o.import_transform, v.data, sizeof o.import_transform);
             return true;
         }},
        {"meter_scale", number_into(&tvkRT_opt::meter_scale)},
        {"animation_respect_ordering", number_into(&tvkRT_opt::animation_respect_ordering)},
        {"active_scene_set", text_into(&tvkRT_opt::active_scene_set)},
        {"fast_updates", number_into(&tvkRT_opt::fast_updates_at_start)},
        {"tvk_paths", [](tvkRT_opt& o, const Value& v) { return v.texts(o.search_folders); }},
        {"material_mapping", [](tvkRT_opt& o, const Value& v) { return v.texts(o.material_mapping); }},
        {"render_layer_names", [](tvkRT_opt& o, const Value& v) { return v.texts(o.render_layer_names); }},
        {"ext", number_into(&tvkRT_opt::source_code)},
        {"software", text_into(&tvkRT_opt::source_software)},
        {"render_samples", render_number(&VRender_parm::samples)},
        {"render_threads", render_number(&VRender_parm::render_threads)},
        {"render_width", render_number(&VRender_parm::width)},
        {"render_height", render_number(&VRender_parm::height)},
        {"render_anti_aliasing_level", render_number(&VRender_parm::anti_aliasing)},
        {"render_shadow_quality", render_number(&VRender_parm::shadow_quality)},
        {"render_sharp_shadows", render_number(&VRender_parm::sharp_shadows)},
        {"render_motion_blur", number_into(&tvkRT_opt::motion_blur)},
        {"render_nurbs", number_into(&tvkRT_opt::nurbs)},
        {"render_focused_caustics", number_into(&tvkRT_opt::focused_caustics)},
        {"render_caustics_quality", render_number(&VRender_parm::caustics_quality)},
        {"adjust_backplate", number_into(&tvkRT_opt::adjust_backplate)},
        {"render_filter_size", render_number(&VRender_parm::pixel_blur)},
        {"render_sharper_texture_filtering", render_number(&VRender_parm::sharper_texture_filtering)},
        {"render_gi_quality",
         [](tvkRT_opt& o, const Value& v) {
             double d;
             if (!v.number(d))
                 return false;
             // This setting is not stored as given: the final renderer's own conversion turns the
             // number into the quality value that the record keeps.
             o.render.gi_quality = tvkRT_final_render::ambient_quality(float(d));
             return true;
         }},
        {"render_dof_quality", render_number(&VRender_parm::dof_quality)},
        {"render_output_type", render_number(&VRender_parm::output_type)},
        {"render_output_alpha", render_number(&VRender_parm::alpha)},
        {"use_realtime_renderer", render_number(&VRender_parm::use_realtime_renderer)},
        {"realtime_trace_level", number_into(&tvkRT_opt::ray_bounces)},
        {"indirect_trace_level", number_into(&tvkRT_opt::indirect_bounces)},
        {"no_gi_cache", render_number(&VRender_parm::no_gi_cache)},
        {"max_frames", render_number(&VRender_parm::max_samples)},
        {"max_render_time", render_number(&VRender_parm::max_render_time)},
        {"fps", frame_rate},
        {"environment_height", number_into(&tvkRT_opt::environment_height)},
        {"effects", number_into(&tvkRT_opt::camera_effects)},
        {"bloom_radius", number_into(&tvkRT_opt::bloom_radius)},
        {"bloom_intensity", number_into(&tvkRT_opt::bloom_intensity)},
        {"vignetting_intensity", number_into(&tvkRT_opt::vignetting)},
        {"keep_aspect_ratio", number_into(&tvkRT_opt::keep_aspect)},
        {"ground_indirect_illumination", number_into(&tvkRT_opt::ground_illumination)},
        {"hdri_data", text_into(&tvkRT_opt::hdri_data)},
        {"vr_data", text_into(&tvkRT_opt::vr_data)},
        {"render_standalone", render_number(&VRender_parm::standalone)},
        {"lock_resolution", number_into(&tvkRT_opt::lock_resolution)},
        {"render_layers", [](tvkRT_opt& o, const Value& v) { return v.ints(o.render_layer_assignments); }},
        {"region_rendering", render_number(&VRender_parm::region_rendering)},
        {"region_sx", render_number(&VRender_parm::region_sx)},
        {"region_sy", render_number(&VRender_parm::region_sy)},
        {"region_ex", render_number(&VRender_parm::region_ex)},
        {"region_ey", render_number(&VRender_parm::region_ey)},
        {"no_wait", render_number(&VRender_parm::no_wait)},
        {"animation_rendering", render_number(&VRender_parm::animation_rendering)},
        {"animation_begin_time", render_number(&VRender_parm::animation_begin_time)},
        {"animation_end_time", render_number(&VRender_parm::animation_end_time)},
        {"animation_set_time", render_number(&VRender_parm::animation_set_time)},
        {"animation_number_of_frames", render_number(&VRender_parm::frame_count)},
        {"animation_first_frame", render_number(&VRender_parm::first_frame)},
        {"animation_last_frame", render_number(&VRender_parm::last_frame)},
        {"animation_filenames", render_text(&VRender_parm::frame_files)},
        {"render_folder", render_text(&VRender_parm::render_folder)},
        {"render_filename", render_text(&VRender_parm::file_name)},
        {"render_filename_typed", render_number(&VRender_parm::file_name_typed)},
        {"video_filename", render_text(&VRender_parm::video_file)},
        {"video_format", render_number(&VRender_parm::video_format)},
        {"video_output", render_number(&VRender_parm::video_output)},
        {"frames_output", render_number(&VRender_parm::frames_output)},
        {"render_depth", render_number(&VRender_parm::pass_depth)},
        {"render_normals", render_number(&VRender_parm::pass_normals)},
        {"render_render_layers", render_number(&VRender_parm::pass_render_layers)},
        {"render_clown", render_number(&VRender_parm::pass_clown)},
    };
    return table;
}

} // namespace

bool tvkRT_opt::read_block_value(const char* key, int type, const void* value)
{
    // Both pointers are tested first, because the lookup builds a std::string from the key and the
    // setters dereference the value.
    if (!key || !value)
        return false;
    const auto it = setters().find(key);
    if (it == setters().end())
        return false;
    return it->second(*this, Value{type, value});
}

// Plain function in the shape the engine calls; data carries the record that was registered with
// it. The result is dropped, so keys that are not taken do not stop the reading of the block.
void tvkRT_opt_block_reader(tvkScene*, const char* key, int type, const void* value, void* data)
{
    if (data)
        static_cast<tvkRT_opt*>(data)->read_block_value(key, type, value);
}

tvkRT_opt* tvkRT_open_options(tvkScene* scene)
{
    // The slot must be open while its pointer is read or set, and is closed again before the
    // reader is registered.
    tvk_repository_open(scene, "tvkRT_opt");
    auto* options = static_cast<tvkRT_opt*>(tvk_repository_get_pointer(scene));
    if (!options) {
        options = new tvkRT_opt;
        tvk_repository_set_pointer(scene, options);
    }
    tvk_repository_close(scene);
    // The block is data for this record; nothing is ever loaded for the module name.
    tvk_register_module_reader(scene, "tvkrtopt.so", tvkRT_opt_block_reader, options);
    return options;
}

// The pointer is dead for every holder after this call, so nothing on the scene may still use the
// options.
void tvkRT_close_options(tvkScene* scene, tvkRT_opt* options)
{
    tvk_repository_open(scene, "tvkRT_opt");
    // The slot is cleared only when it holds this very record, so a different record stored there
    // stays in place.
    if (tvk_repository_get_pointer(scene) == options)
        tvk_repository_set_pointer(scene, nullptr);
    tvk_repository_close(scene);
    // Unregistering must come before the delete, or the engine would keep a reader whose data
    // points at freed memory.
    tvk_register_module_reader(scene, "tvkrtopt.so", nullptr, nullptr);
    delete options;
}
