/*
 * Writes the scene as text, either as the user's saved file or as a job for a child renderer or
 * the queue. Both ways open a replaced file, put a declaration writer on its stream and send
 * header, icon, options module, image options and scene content through it in that order; a job
 * then adds the final render's image block. The writer is freed before the commit, and a job is
 * started or queued only after the commit has put the file at its path. Render settings come from
 * the context, the content from the scene.
 */
#include "render_api/tvkRT_scene_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "defs/tvk_options.h"
#include "language/tvk_scene_writer.h"
#include "render_api/tvkRT_camera_shader.h"
#include "render_api/tvkRT_child_renderer.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_final_render.h"
#include "render_api/tvkRT_opt.h"
#include "render_api/tvkRT_output_declarations.h"
#include "render_api/tvkRT_output_naming.h"
#include "render_api/tvkRT_replaced_file.h"
#include "runtime/tvk_files.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"
#include "runtime/tvk_string_db.h"
#include "scene/tvk_animation.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_api.h"
#include "scene/tvk_scene_emit.h"
#include "scene/tvk_status.h"
#include "shading/tvk_info_shader.h"

namespace
{

// The options block is written under this name, and the emitter gets the same name as the module
// to skip, so that the scene's own entry for it does not appear a second time.
constexpr const char* kOptionsModule = "tvkrtopt.so";
// Material flag: hidden and left out of written scenes.
constexpr int32_t kLeftOutOfFiles = 0x8;

// Typed values through the declaration writer.
class Values
{
  public:
    // The writer is borrowed, not owned, and must outlive this object.
    explicit Values(tvkScene_api* out) : m_out(out) {}

    void integer(const char* name, int32_t value) { m_out->set_parameter(name, tvkINT, &value); }
    void boolean(const char* name, bool value)
    {
        // The value is handed over by address as a 32-bit integer, so the address of the bool
        // itself would not do.
        const int32_t on = value ? 1 : 0;
        m_out->set_parameter(name, tvkBOOLEAN, &on);
    }
    void real(const char* name, float value) { m_out->set_parameter(name, tvkFLOAT, &value); }
    void text(const char* name, const std::string& value)
    {
        // A string parameter is the address of a char pointer, not the pointer itself;
        // Pixel_buffer_shader::add_list_value reads strings in the same form.
        const char* data = value.c_str();
        m_out->set_parameter(name, tvkSTRING, &data);
    }
    void texts(const char* name, const std::vector<std::string>& values)
    {
        // The pointers lead into the caller's strings, and the pointer array goes away when this
        // returns, so set_parameter must be done with both by then.
        std::vector<const char*> data;
        for (const std::string& value : values)
            data.push_back(value.c_str());
        tvkArray array;
        array.data = data.data();
        array.count = int32_t(data.size());
        m_out->set_parameter(name, tvkARRAY | tvkSTRING, &array);
    }
    void integers(const char* name, std::vector<int32_t> values)
    {
        tvkArray array;
        array.data = values.data();
        array.count = int32_t(values.size());
        m_out->set_parameter(name, tvkARRAY | tvkINT, &array);
    }
    void matrix(const char* name, const double value[16]) { m_out->set_parameter(name, tvkMATRIX, value); }

  private:
    tvkScene_api* m_out;
};

int clamp_ray_bounces(int bounces)
{
    // A negative count becomes 1 while 0 stays 0, and 300 is cut to 256.
    return bounces < 0 ? 1 : std::min(bounces, 256);
}

void header(tvkScene_api* out, const tvkRT_context& context, bool job)
{
    // tvkRT_check_scene_version parses this line: it reads the 7 between the second colon and the
    // dash as the language version. Changing the punctuation here means changing that parser too.
    out->raw_text("//---tarvik:tsk:7---\n");
    std::string line = "// Vistrel Scene File - " + context.product_text + "\n";
    if (job) {
        line += "\n";
    } else {
        const std::time_t now = std::time(nullptr);
        // ctime_r writes at most 26 bytes and ends its text with a line break of its own, so none
        // is added here; a job's header has no time and gets its line break explicitly.
        char created[64] = "";
        ::ctime_r(&now, created);
        line += std::string("// Created ") + created;
    }
    out->raw_text(line.c_str());
}

void icon(tvkScene_api* out, tvkScene* scene)
{
    int size = 0;
    const unsigned char* data = tvk_icon_get(scene, &size);
    if (data && size > 0)
        out->icon(data, size);
}

std::vector<std::string> search_paths(const tvkRT_opt& options)
{
    // The order is kept: folders from the options first, then the engine's search path, then the
    // current folder. The string table filters repeats, so a folder that turns up twice keeps its
    // first and higher place.
    tvkString_db written;
    std::vector<std::string> paths;
    auto add = [&](const char* text) {
        if (text && written.add(text))
            paths.emplace_back(text);
    };
    for (const std::string& folder : options.search_folders)
        add(folder.c_str());
    // The engine's list has no count; the first null entry ends the loop.
    for (int i = 0; const char* folder = tvk_get_path(i); ++i)
        add(folder);
    char cwd[2041];
    if (tvk_cwd(cwd, sizeof cwd))
        add(cwd);
    return paths;
}

void realtime_keys(Values& put, const tvkRT_opt& options)
{
    put.integer("version", options.version);
    put.integer("revision", options.revision);
    put.boolean("camera_above_ground", options.camera_above_ground);
    put.boolean("detailed_indirect_illumination", options.detailed_indirect_illumination);
    // An all-zero matrix is taken as no transform and left out; one element other than zero is
    // enough to write all sixteen.
    if (std::any_of(std::begin(options.import_transform), std::end(options.import_transform),
                    [](double v) { return v != 0.0; }))
        put.matrix("import_transform", options.import_transform);
    put.real("meter_scale", options.meter_scale);
    put.boolean("animation_respect_ordering", options.animation_respect_ordering);
    if (!options.active_scene_set.empty())
        put.text("active_scene_set", options.active_scene_set);
}

// Several keys are written only when they are set, so a reader has to take a missing one as zero,
// off or empty. Here tvkRT_write_job_scene asks for standalone and tvkRT_write_scene does not.
void render_keys(Values& put, const tvkRT_context& context, tvkScene* scene, bool standalone)
{
    const tvkRT_opt& o = *context.options();
    const VRender_parm& r = context.render_parm;
    put.integer("render_samples", r.samples);
    if (r.render_threads != 0)
        put.integer("render_threads", r.render_threads);
    put.integer("render_width", r.width);
    put.integer("render_height", r.height);
    put.real("render_anti_aliasing_level", float(r.anti_aliasing));
    put.real("render_shadow_quality", r.shadow_quality);
    put.boolean("render_sharp_shadows", r.sharp_shadows);
    if (o.motion_blur)
        put.boolean("render_motion_blur", true);
    if (o.nurbs)
        put.boolean("render_nurbs", true);
    put.boolean("render_focused_caustics", o.focused_caustics);
    put.real("render_caustics_quality", r.caustics_quality);
    put.boolean("adjust_backplate", o.adjust_backplate);
    put.real("render_filter_size", r.pixel_blur);
    put.boolean("render_sharper_texture_filtering", r.sharper_texture_filtering);
    put.real("render_gi_quality", tvkRT_final_render::ambient_quality(r.gi_quality));
    put.real("render_dof_quality", r.dof_quality);
    put.integer("render_output_type", context.output_format);
    put.integer("render_output_alpha", r.alpha ? 1 : 0);
    put.boolean("use_realtime_renderer", r.use_realtime_renderer);
    // The lower limit is 1 here, so 0 bounces are written as 1, whereas clamp_ray_bounces keeps 0
    // for "trace level".
    put.integer("realtime_trace_level", o.ray_bounces < 0 ? 1 : std::clamp(o.ray_bounces, 1, 256));
    // Zero is a real setting and is written; only a negative count leaves the key out.
    if (o.indirect_bounces >= 0)
        put.integer("indirect_trace_level", o.indirect_bounces);
    if (r.no_gi_cache)
        put.boolean("no_gi_cache", true);
    put.integer("max_frames", r.max_samples);
    put.real("max_render_time", r.max_render_time);
    put.real("fps", o.frames_per_second);
    put.real("environment_height", o.environment_height);
    put.boolean("effects", o.camera_effects);
    put.real("bloom_radius", o.bloom_radius);
    put.real("bloom_intensity", o.bloom_intensity);
    put.real("vignetting_intensity", o.vignetting);
    put.boolean("keep_aspect_ratio", o.keep_aspect);
    put.boolean("ground_indirect_illumination", o.ground_illumination);
    if (!o.hdri_data.empty())
        put.text("hdri_data", o.hdri_data);
    if (!o.vr_data.empty())
        put.text("vr_data", o.vr_data);
    if (standalone)
        put.boolean("render_standalone", true);
    put.boolean("lock_resolution", o.lock_resolution);
    int count = 0;
    // The array holds two integers for each layer entry, so a count of 3 writes 6 values. It
    // belongs to this function, which copies it into a vector and then frees it.
    int32_t* layers = tvk_object_render_layers_get(scene, &count);
    if (layers && count > 0)
        put.integers("render_layers", std::vector<int32_t>(layers, layers + 2 * count));
    tvk_free(layers);
    put.boolean("region_rendering", r.region_rendering);
    put.integer("region_sx", r.region_sx);
    put.integer("region_sy", r.region_sy);
    put.integer("region_ex", r.region_ex);
    put.integer("region_ey", r.region_ey);
    // A render that goes to the queue is written as no_wait even when that option itself is off.
    put.boolean("no_wait", r.no_wait || r.add_to_queue);
    put.boolean("animation_rendering", r.animation_rendering);
    put.real("animation_begin_time", r.animation_begin_time);
    put.real("animation_end_time", r.animation_end_time);
    put.real("animation_set_time", r.animation_set_time);
    put.integer("animation_number_of_frames", r.frame_count);
    put.integer("animation_first_frame", r.first_frame);
    put.integer("animation_last_frame", r.last_frame);
    put.text("animation_filenames", r.frame_files);
    put.text("render_folder", r.render_folder);
    // The still's own name, so the scene renders where the window would render it.
    put.text("render_filename", r.file_name);
    if (r.file_name_typed)
        put.boolean("render_filename_typed", true);
    put.text("video_filename", r.video_file);
    put.integer("video_format", r.video_format);
    put.boolean("video_output", r.video_output);
    put.boolean("frames_output", r.frames_output);
    put.boolean("render_depth", r.pass_depth);
    put.boolean("render_normals", r.pass_normals);
    put.boolean("render_render_layers", r.pass_render_layers);
    put.boolean("render_clown", r.pass_clown);
}

// The engine's current image and options values.
// job: the scene of a background or queued render, whose image takes the final renders'
// gain and gamma, as the same render in the program does.
void image_and_options(tvkScene_api* out, const tvkRT_context& context, tvkScene* scene, bool job)
{
    // Size, samples and feature size come from the scene's current options, not from render_parm;
    // final_render_blocks writes the render's own values later in a job file.
    Values put(out);
    const tvkOptions& o = *scene->options();
    out->begin_image_options();
    put.integer("width", o.width);
    put.integer("height", o.height);
    put.integer("samples", o.samples);
    put.real("feature size", o.feature_size);
    put.real("gain", job ? context.final_gain : o.gain);
    put.real("gamma", job ? context.final_gamma : o.gamma);
    put.integer("block size", tvkRT_final_render::block_size(o.width, o.height));
    out->end_image_options();
    out->begin_raytrace_options();
    // Taken from the program's options, not from the scene's; the final render block uses the
    // bounces in render_parm instead.
    put.integer("trace level", clamp_ray_bounces(context.options()->ray_bounces));
    put.real("texture scale", o.texture_scale);
    // The view's size goes with the scene, so that it opens again at the aspect it was saved
    // with (a backplate's, say).
    put.integer("realtime width", o.realtime_width);
    put.integer("realtime height", o.realtime_height);
    out->end_raytrace_options();
}

// One animation installed as "vr_camera" is enough; null entries are skipped. Camera_list uses
// this to keep such a camera from replacing the active view in an animation job.
bool driven_by_vr(const tvkCamera& camera)
{
    return std::any_of(camera.animations.begin(), camera.animations.end(),
                       [](const tvkAnimation* a) { return a && a->installer_name == "vr_camera"; });
}

// The cameras to write, in order: every listed camera but "default", "last_active",
// deleted ones and the chosen one, which comes last ("active" under the name "last_active").
// A background job sees every camera under the active view's realtime camera shader, except
// cameras with an environment of their own.
struct Camera_list {
    // cameras, names, bare, flags and environments run in parallel: index i in each describes the
    // same camera. scene_content hands their raw pointers to the emitter, so the list must stay
    // alive and unchanged until the emit call returns.
    std::vector<const tvkCamera*> cameras;
    // Null means that the camera goes out under its own name.
    std::vector<const char*> names;
    // A plain array, because std::vector<bool> packs its bits and has no bool pointer to hand to
    // the emitter.
    std::unique_ptr<bool[]> bare;
    std::vector<int32_t> flags;
    std::vector<tvkShader*> environments;

    void fill(tvkScene* scene, bool background, bool animation)
    {
        // The loop does not stop at a match, so when several cameras qualify the last one in the
        // scene's list wins. Deleted cameras are never picked.
        const tvkCamera* chosen = nullptr;
        const tvkCamera* last_animated = nullptr;
        for (const tvkCamera* c = scene->cameras; c; c = c->next) {
            if (c->name == "active" && !(c->flags & tvkCAMERA_DELETED))
                chosen = c;
            if ((c->flags & tvkCAMERA_ACTIVE) && !c->animations.empty() && !(c->flags & tvkCAMERA_DELETED))
                last_animated = c;
        }
        // Only an animation job lets an animated camera take the place of the active view. The
        // camera named "active" is then not the chosen one and is written at its place in the list
        // under its own name.
        if (background && animation && last_animated && !driven_by_vr(*last_animated))
            chosen = last_animated;
        for (const tvkCamera* c = scene->cameras; c; c = c->next) {
            // Leaving out a stored "last_active" keeps that name free for the active view;
            // otherwise two cameras in the file could carry it.
            if (c == chosen || c->name == "default" || c->name == "last_active" ||
                (c->flags & tvkCAMERA_DELETED))
                continue;
            cameras.push_back(c);
            names.push_back(nullptr);
        }
        bool renamed = false;
        if (chosen) {
            renamed = chosen->name == "active";
            cameras.push_back(chosen);
            names.push_back(renamed ? "last_active" : nullptr);
        }
        // The extra element keeps the array from having length zero when there are no cameras, and
        // make_unique starts every entry as false.
        bare = std::make_unique<bool[]>(cameras.size() + 1);
        // Copied, so that the locked bit added below goes into the file without changing the
        // camera in the scene.
        for (const tvkCamera* c : cameras)
            flags.push_back(c->flags);
        tvkShader* active_shader = tvkRT_active_camera_shader(scene);
        for (const tvkCamera* c : cameras) {
            // The active view's shader replaces the environment only in a job, and only when there
            // is such a shader and the camera is not marked tvkCAMERA_VIEWSET. An ordinary save
            // keeps each camera's own.
            const bool own = (c->flags & tvkCAMERA_VIEWSET) || !active_shader || !background;
            environments.push_back(own ? c->environment : active_shader);
        }
        // renamed is true only when the chosen camera was pushed last, so cameras.size() - 1 and
        // flags.back() both refer to it and neither list can be empty.
        if (renamed && !background) {
            // A saved view keeps its place, not the animations that drive it; it is locked
            // when a locked camera is also the active one.
            bare[cameras.size() - 1] = true;
            for (const tvkCamera* c = scene->cameras; c; c = c->next)
                if ((c->flags & tvkCAMERA_LOCKED) && (c->flags & tvkCAMERA_ACTIVE))
                    flags.back() |= tvkCAMERA_LOCKED;
        }
    }
};

// data is the scene that scene_content sets as progress_data. 3 of 12 reports 0.25, and a total of
// zero counts as finished instead of dividing by zero.
void report_progress(void* data, int done, int total)
{
    tvk_progress_set(static_cast<tvkScene*>(data), total > 0 ? float(done) / float(total) : 1.0f);
}

// Turns the pixel-buffer declaration of a render into the camera's "pixel" shader of type
// "pixel_buffer", the form a scene file carries it in, so a job scene read back declares
// the same channels as the render in the program.
class Pixel_buffer_shader : public tvkScene_api
{
  public:
    explicit Pixel_buffer_shader(tvkScene_api* out) : m_out(out) {}

    void begin_pixel_buffer() override
    {
        // The nested shader is opened first and closed again in end_pixel_buffer, even if
        // begin_shader fails. m_open remembers the result, so that after a failure the parameters
        // are dropped and do not land in the enclosing block.
        m_out->begin_nested_shader();
        m_open = m_out->begin_shader(nullptr, "pixel_buffer");
    }
    void set_parameter(const char* name, int type, const void* value) override
    {
        if (m_open)
            m_out->set_parameter(name, type, value);
    }
    void begin_list(const char* name) override
    {
        // A list is gathered value by value and written by end_list as one string array. Clearing
        // the texts here keeps an earlier list's values out of this one.
        m_list = name ? name : "";
        m_texts.clear();
    }
    void add_list_value(int type, const void* value) override
    {
        // Values that are not strings are dropped, while a null string is kept as an empty one so
        // that the entries after it hold their positions. The text is copied, so it need not
        // outlive this call.
        if (type != tvkSTRING || !value)
            return;
        const char* text = *static_cast<const char* const*>(value);
        m_texts.emplace_back(text ? text : "");
    }
    void end_list() override
    {
        // The pointers are taken only once the list is complete; adding to m_texts could move its
        // strings and leave earlier pointers dangling.
        std::vector<const char*> texts;
        for (const std::string& t : m_texts)
            texts.push_back(t.c_str());
        tvkArray array{texts.data(), int32_t(texts.size())};
        set_parameter(m_list.c_str(), tvkARRAY | tvkSTRING, &array);
    }
    void end_pixel_buffer() override
    {
        // The order matters: the shader is ended, its handle fetched, and the nested level closed
        // before "pixel" is set, so that the parameter lands on the enclosing camera. Without an
        // open shader the level is still closed, but no "pixel" is written.
        tvkShader* handle = nullptr;
        if (m_open) {
            m_out->end_shader(true);
            handle = m_out->last_shader();
        }
        m_out->end_nested_shader();
        if (handle)
            m_out->set_parameter("pixel", tvkSHADER, &handle);
    }

  private:
    tvkScene_api* m_out;
    bool m_open = false;
    std::string m_list;
    std::vector<std::string> m_texts;
};

// What a job scene's cameras need to carry the pixel buffer of the render's passes.
struct Pass_pixel_buffer {
    // Borrowed from the context's render_parm. It must be set before the emitter runs, because
    // write_pass_pixel_buffer dereferences it unchecked.
    const VRender_parm* passes = nullptr;
    tvkRT_layer_set layers;
};

void write_pass_pixel_buffer(void* data, tvkScene_api* out)
{
    // Called back by the emitter with the camera_pixel_data from scene_content. A new
    // Pixel_buffer_shader is made on every call, so no list or open state carries over from one
    // camera to the next.
    const auto* source = static_cast<const Pass_pixel_buffer*>(data);
    Pixel_buffer_shader shader(out);
    tvkRT_declare_pixel_buffer(&shader, *source->passes, source->layers);
}

// Cameras, shared geometry and the hierarchy with its materials and animations. With
// pixel_buffer every camera carries it as its "pixel" shader.
void scene_content(tvkScene_api* out, tvkScene* scene, bool background, bool animation,
                   const Pass_pixel_buffer* pixel_buffer = nullptr)
{
    Camera_list list;
    list.fill(scene, background, animation);
    tvkScene_emit_options emit;
    // Icon and image options are switched off because both writers have already put them out
    // before calling this.
    emit.icon = false;
    emit.skip_module = kOptionsModule;
    emit.image_and_options = false;
    emit.camera_list = true;
    emit.cameras = list.cameras.data();
    emit.camera_names = list.names.data();
    emit.camera_without_animations = list.bare.get();
    emit.camera_flags = list.flags.data();
    emit.camera_environments = list.environments.data();
    emit.camera_count = int(list.cameras.size());
    emit.skip_material_flags = kLeftOutOfFiles;
    // Only a still job leaves hidden parts out; saved scenes and animation jobs keep them.
    emit.skip_hidden = background && !animation;
    emit.progress = report_progress;
    emit.progress_data = scene;
    if (pixel_buffer) {
        emit.camera_pixel = write_pass_pixel_buffer;
        // The callback data is a plain void pointer, so the const is cast away here;
        // write_pass_pixel_buffer restores it and only reads.
        emit.camera_pixel_data = const_cast<Pass_pixel_buffer*>(pixel_buffer);
    }
    tvk_scene_emit(scene, out, emit);
}

// The image block and options of the render the job is for.
void final_render_blocks(tvkScene_api* out, const tvkRT_context& context, tvkScene* scene,
                         const std::string& title)
{
    // A job file has two image option blocks: the one from image_and_options with the current
    // values, and this one after the scene content with the size, samples and filter of the render
    // itself.
    Values put(out);
    const VRender_parm& r = context.render_parm;
    const tvkRT_opt& o = *context.options();
    out->begin_image_options();
    put.integer("width", r.width);
    put.integer("height", r.height);
    if (r.region_rendering) {
        const int32_t region[4] = {r.region_sx, r.region_sy, r.region_ex, r.region_ey};
        out->set_parameter("region", tvkREGION, region);
    }
    // The feature size that follows is 2 divided by the limited anti-aliasing level: level 4 gives
    // 0.5, and level 0 is raised to 0.01 and gives 200, so the division is never by zero.
    put.integer("samples", r.samples);
    // The same feature size as a render in the program, so both give the same image.
    put.real("feature size", 2.0f / std::clamp(float(r.anti_aliasing), 0.01f, 10.0f));
    put.real("gain", context.final_gain);
    put.real("gamma", context.final_gamma);
    put.text("filter", "gauss");
    // The width is never below 1: a blur of 0.5 is written as 1, and 2.5 stays 2.5.
    put.real("filter width", std::max(r.pixel_blur, 1.0f));
    put.real("jitter", 0.5f);
    const float contrast[3] = {0.01f, 0.01f, 0.01f};
    out->set_parameter("contrast", tvkCOLOR, contrast);
    put.boolean("default graphics", false);
    put.boolean("default pic", false);
    // Both buffers are filled by the call and hold up to five characters and the end mark. When it
    // returns false, the file output, the bloom and the pass outputs are all left out, and only
    // the "qtgui" output is declared.
    char type[6], data[6];
    if (tvkRT_output_file_type(context.output_format, r.alpha, type, data)) {
        out->begin_output(context.output_path.c_str(), type, data);
        out->end_output();
        if (o.camera_effects) {
            out->begin_output(title.c_str(), "tvk_bloom", "rgb");
            put.real("radius", o.bloom_radius);
            put.real("intensity", o.bloom_intensity);
            put.real("vignetting_intensity", o.vignetting);
            out->end_output();
        }
        tvkRT_declare_pass_outputs(out, context.output_path, r, tvkRT_scene_layers(scene, &o));
    }
    out->begin_output(title.c_str(), "qtgui", "rgb");
    out->end_output();
    out->end_image_options();

    // All ambient settings follow from the square root of the quality: quality 4 gives precision
    // and complexity 2 and a feature size of 3 / 2 = 1.5. The quality must stay above zero,
    // because the root is a divisor.
    const float quality = tvkRT_final_render::ambient_quality(r.gi_quality);
    const float root = std::sqrt(quality);
    out->begin_raytrace_options();
    put.boolean("ambient", true);
    put.real("ambient precision", root);
    put.real("ambient complexity", root);
    put.real("ambient feature size", 3.0f / root);
    // A negative bounce count is taken as 0, so the level is at least 1; 2 bounces give 3.
    put.integer("ambient trace level", 1 + std::max(o.indirect_bounces, 0));
    put.real("texture scale", scene->options()->texture_scale);
    put.integer("trace level", clamp_ray_bounces(r.ray_bounces));
    put.integer("texture filter", r.sharper_texture_filtering ? 4 : 3);
    out->end_raytrace_options();
}

// The active camera's lens renders as many depth-of-field samples as the quality asks.
void set_lens_samples(tvkScene* scene, tvkRay* ray, int samples)
{
    // Changes the lens of the scene itself, not a copy, so the job writer calls this a second time
    // once the file text is out. Without a ray, a camera or a lens nothing happens.
    tvkCamera* camera = tvk_camera_get(scene);
    if (!ray || !camera || !camera->lens)
        return;
    // The block is read, changed in samples alone and written back, so the other lens settings
    // survive. The starting values stand in for whatever the get call does not fill.
    tvkLens_block lens{1.4f, 5.0f, 0.0f, 1, 0};
    tvkRT_shader_info(ray, camera->lens, tvkINFO_LENS_GET, &lens);
    lens.samples = samples;
    tvkRT_shader_info(ray, camera->lens, tvkINFO_LENS_SET, &lens);
}

bool append_to_queue(const std::string& list, const char* job)
{
    // One line per job: a path with a line break would add a job of its own to the list.
    std::error_code error;
    if (!job || !tvkRT_job_scene_path_usable(job))
        return false;
    // An absolute path keeps the entry valid for a reader that runs in another folder.
    const std::string absolute = std::filesystem::absolute(job, error).string();
    if (error)
        return false;
    FILE* file = tvk_fopen(list.c_str(), "a");
    if (!file)
        return false;
    // fprintf may only have filled the buffer, so a full disk can show up as late as the close;
    // both results count. The close stands first in the condition, so it also runs when the write
    // failed.
    const bool written = std::fprintf(file, "name: %s\n", absolute.c_str()) > 0;
    return tvk_fclose(file) == 0 && written;
}

} // namespace

std::string tvkRT_queue_list_path(const std::string& folder)
{
    if (folder.empty())
        return "q.ext";
    // "jobs" and "jobs/" both give "jobs/q.ext"; an empty folder gives the bare name, which is
    // relative to the current folder.
    return folder.back() == '/' ? folder + "q.ext" : folder + "/q.ext";
}

// The begin and end calls must enclose all the keys, including those that realtime_keys and
// render_keys add. Empty lists are left out, except "tvk_paths", which is written in any case.
void tvkRT_write_options_block(tvkRT_context& context, tvkScene* scene, tvkScene_api* out, bool standalone)
{
    const tvkRT_opt& o = *context.options();
    Values put(out);
    out->begin_module(kOptionsModule);
    realtime_keys(put, o);
    put.boolean("fast_updates", context.fast_updates);
    put.texts("tvk_paths", search_paths(o));
    const std::vector<std::string> mapping = context.material_mapping.pairs();
    if (!mapping.empty())
        put.texts("material_mapping", mapping);
    if (!o.render_layer_names.empty())
        put.texts("render_layer_names", o.render_layer_names);
    put.integer("ext", o.source_code);
    if (!o.source_software.empty())
        put.text("software", o.source_software);
    render_keys(put, context, scene, standalone);
    out->end_module();
}

bool tvkRT_write_scene(tvkRT_context& context, tvkScene* scene, const char* path)
{
    tvkRT_replaced_file file;
    // The user's scene: saved through a link to it, keeping its permissions.
    if (!scene || !file.open(path, true)) {
        tvk_critical("Cannot open \"%s\"\n", path ? path : "");
        return false;
    }
    tvkScene_api* out = tvk_scene_api_file(file.stream());
    header(out, context, false);
    icon(out, scene);
    out->set_option(26, -1);
    tvkRT_write_options_block(context, scene, out, false);
    image_and_options(out, context, scene, false);
    scene_content(out, scene, false, false);
    // The state has to be read before the writer is freed, and the writer freed before the commit,
    // which closes the stream it writes to.
    const bool writes_ok = tvk_scene_api_file_ok(out);
    tvk_scene_api_file_free(out);
    if (!file.commit(writes_ok)) {
        tvk_critical("Cannot write \"%s\"\n", path);
        return false;
    }
    return true;
}

bool tvkRT_write_job_scene(tvkRT_context& context, tvkScene* scene, tvkRay* ray, const char* path,
                           bool background)
{
    // Tested before the open, so a refused path leaves no file behind.
    if (path && !tvkRT_job_scene_path_usable(path)) {
        tvk_critical("Refused job scene path \"%s\": it holds control characters\n", path);
        return false;
    }
    tvkRT_replaced_file file;
    if (!scene || !file.open(path)) {
        tvk_critical("Cannot open temporary file \"%s\"\n", path ? path : "");
        return false;
    }
    const VRender_parm& r = context.render_parm;
    tvkScene_api* out = tvk_scene_api_file(file.stream());
    header(out, context, true);
    icon(out, scene);
    out->set_option(26, -1);
    tvkRT_write_options_block(context, scene, out, true);
    // The sample count is the square of the quality with its fraction cut off: 3 gives 9, 2.5
    // gives 6, and 0.5 would give 0.25 and is raised to 1.
    const float dof = r.dof_quality * r.dof_quality;
    // Must run before scene_content, which writes the cameras with the lens as it is at that
    // moment.
    set_lens_samples(scene, ray, dof < 1.0f ? 1 : int(dof));
    image_and_options(out, context, scene, true);
    // Clown and layer passes read their channels from the camera's pixel buffer.
    Pass_pixel_buffer pixel_buffer;
    pixel_buffer.passes = &r;
    // Other passes need no buffer; the layers are then not gathered, and the null pointer passed
    // to scene_content leaves the cameras without a "pixel" shader.
    const bool passes_need_buffer = r.pass_clown || r.pass_render_layers;
    if (passes_need_buffer)
        pixel_buffer.layers = tvkRT_scene_layers(scene, context.options());
    // Background is true here for queued jobs as well; the function's own background argument only
    // decides between starting the child renderer and adding to the queue.
    scene_content(out, scene, true, r.animation_rendering, passes_need_buffer ? &pixel_buffer : nullptr);
    const std::string title = r.animation_rendering
                                  ? tvkRT_image_title(context.output_path, r, 0, r.last_frame)
                                  : tvkRT_image_title(context.output_path, r, -1, 0);
    final_render_blocks(out, context, scene, title);
    out->raw_text("\n// End Vistrel\n");
    const bool writes_ok = tvk_scene_api_file_ok(out);
    tvk_scene_api_file_free(out);
    // Done before any of the returns below, so a failed commit, start or queue entry does not
    // leave the program's own view with the job's sample count.
    set_lens_samples(scene, ray, 1);
    if (!file.commit(writes_ok)) {
        tvk_critical("Cannot open temporary file \"%s\"\n", path);
        return false;
    }
    // The commit has closed and renamed the file, so the child finds the complete scene at path.
    // If the start fails, the written scene stays there.
    if (background) {
        if (!tvkRT_start_child_renderer(path, false)) {
            tvk_critical("Cannot start the background render of \"%s\"\n", path);
            return false;
        }
        return true;
    }
    const std::string list = tvkRT_queue_list_path(context.queue_folder);
    // The queue list is only appended to, after the scene is in place, so an entry never names a
    // scene whose commit failed.
    if (!append_to_queue(list, path)) {
        tvk_critical("Cannot not open \"%s\"\n", list.c_str());
        return false;
    }
    return true;
}
