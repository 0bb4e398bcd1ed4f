/*
 * Declares the outputs of a render to the engine: window driver, bloom, image file, pass files and
 * the pixel buffer channels that some passes read. One function assigns channel numbers to the
 * layers, and both the pass files and the pixel buffer block use it, which keeps the two in step.
 * Callers must therefore give both the same passes and the same layer set.
 * tvkRT_declare_final_outputs ends earlier outputs, then declares bloom, driver, image and passes
 * in that order.
 */
#include "render_api/tvkRT_output_declarations.h"

#include "defs/tvk_options.h"
#include "output/tvk_output.h"
#include "output/tvk_pass_outputs.h"
#include "VRender_parm.h"
#include "render_api/tvkRT_opt.h"
#include "render_api/tvkRT_output_naming.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_api.h"

namespace
{

// Inclusive channel range of the clown pass. Channels count from 1, which leaves 0 free to mean
// that a layer has none.
constexpr int kClownFirst = 1;
constexpr int kClownLast = 3;

// Opens and closes an output in one go, for files that need no parameters of their own.
void declare_file(tvkScene_api* api, const std::string& path, const char* type, const std::string& data)
{
    api->begin_output(path.c_str(), type, data.c_str());
    api->end_output();
}

} // namespace

// Names and active flags come from different sources and may differ in length. Null options give
// no names, and a null scene gives no layers.
tvkRT_layer_set tvkRT_scene_layers(tvkScene* scene, const tvkRT_opt* options)
{
    tvkRT_layer_set layers;
    if (options)
        layers.names = options->render_layer_names;
    const int count = scene ? tvk_object_render_layer_count(scene) : 0;
    for (int i = 0; i < count; ++i)
        layers.active.push_back(tvk_object_render_layer_active(scene, i));
    return layers;
}

// With layers on, off, on the result is 4, 0, 8 when the clown pass is on, and 1, 0, 5 when it is
// off.
std::vector<int> tvkRT_layer_channels(bool clown, const tvkRT_layer_set& layers)
{
    std::vector<int> first(layers.active.size(), 0);
    int next = clown ? kClownLast + 1 : 1;
    for (size_t i = 0; i < layers.active.size(); ++i) {
        if (!layers.active[i])
            continue;
        // Only an active layer moves the counter on, so inactive layers leave no gap in the
        // channels.
        first[i] = next;
        next += 4;
    }
    return first;
}

void tvkRT_declare_pass_outputs(tvkScene_api* api, const std::string& image_path, const VRender_parm& passes,
                                const tvkRT_layer_set& layers)
{
    if (!api)
        return;
    if (passes.pass_depth)
        declare_file(api, tvk_pass_output_path(image_path, tvkPASS_DEPTH.suffix), tvkPASS_DEPTH.type,
                     tvkPASS_DEPTH.data);
    if (passes.pass_normals)
        declare_file(api, tvk_pass_output_path(image_path, tvkPASS_NORMALS.suffix), tvkPASS_NORMALS.type,
                     tvkPASS_NORMALS.data);
    if (passes.pass_clown)
        declare_file(api, tvk_pass_output_path(image_path, tvkPASS_CLOWN.suffix), tvkPASS_CLOWN.type,
                     tvk_channel_range_text(kClownFirst, kClownLast));
    if (!passes.pass_render_layers)
        return;
    const std::vector<int> first = tvkRT_layer_channels(passes.pass_clown, layers);
    for (size_t i = 0; i < first.size(); ++i) {
        if (first[i] == 0)
            continue;
        // A layer beyond the end of the name list passes null, and the suffix is then made from
        // its index alone.
        const std::string* name = i < layers.names.size() ? &layers.names[i] : nullptr;
        declare_file(api, tvk_pass_output_path(image_path, tvk_render_layer_suffix(int(i), name)), "png",
                     tvk_channel_range_text(first[i], first[i] + 3));
    }
}

bool tvkRT_declare_pixel_buffer(tvkScene_api* api, const VRender_parm& passes, const tvkRT_layer_set& layers)
{
    if (!api || (!passes.pass_clown && !passes.pass_render_layers))
        return false;
    api->begin_pixel_buffer();
    if (passes.pass_clown) {
        const std::string range = tvk_channel_range_text(kClownFirst, kClownLast);
        // String parameters are passed as the address of a char pointer. The range string has to
        // stay alive until the call returns, so it is a named variable and not a temporary.
        const char* text = range.c_str();
        api->set_parameter("clown_material", tvkSTRING, &text);
    }
    if (passes.pass_render_layers && !layers.active.empty()) {
        const std::vector<int> first = tvkRT_layer_channels(passes.pass_clown, layers);
        api->begin_list("render_layers");
        for (int channel : first) {
            // Inactive layers still add an entry, an empty one, so that a position in the list
            // equals the layer's index.
            const std::string range = channel ? tvk_channel_range_text(channel, channel + 3) : std::string();
            const char* text = range.c_str();
            api->add_list_value(tvkSTRING, &text);
        }
        api->end_list();
    }
    api->end_pixel_buffer();
    return true;
}

// The scene must not be null. The result speaks only for the window driver: the image and its
// passes are declared even when the driver fails or none is named.
bool tvkRT_declare_final_outputs(tvkScene* scene, const tvkRT_final_outputs& outputs,
                                 const VRender_parm& parm, int format, const tvkRT_opt& options)
{
    tvk_output_exit(scene);
    tvkOptions* engine = scene->options();
    const char* title = outputs.title.c_str();
    if (options.camera_effects && options.bloom_intensity > 0.0f) {
        engine->output_flags = (engine->output_flags | 0x4u | 0x8u) & ~(0x2u | 0x40u);
        // The parameters belong to the output declared just before them, so they are sent only
        // when that declaration succeeded.
        if (tvk_output_declare(scene, title, "tvk_bloom", "rgb")) {
            tvk_output_declare_parameter(scene, "radius", tvkFLOAT, &options.bloom_radius);
            tvk_output_declare_parameter(scene, "intensity", tvkFLOAT, &options.bloom_intensity);
            tvk_output_declare_parameter(scene, "vignetting_intensity", tvkFLOAT, &options.vignetting);
        }
    }
    // Repeated outside the bloom branch so the flags are also right when bloom is off. It sets
    // bits 0x4 and 0x8, clears 0x2 and 0x40 and leaves the others: 0x42 becomes 0x0C.
    engine->output_flags = (engine->output_flags | 0x4u | 0x8u) & ~(0x2u | 0x40u);
    const char* driver = outputs.driver ? outputs.driver : "";
    // No driver named: a render without a window (the command line's -server) declares none.
    const bool driver_declared = *driver && tvk_output_declare(scene, title, driver, "rgb");
    if (driver_declared) {
        const int on = 1;
        if (outputs.animation_mode)
            tvk_output_declare_parameter(scene, "animation_mode", tvkBOOLEAN, &on);
        if (outputs.last_frame)
            tvk_output_declare_parameter(scene, "animation_end", tvkBOOLEAN, &on);
    } else if (*driver) {
        tvk_warning("Cannot initialize output driver \"%s\"\n", driver);
    }
    char type[6], data[6];
    // The two buffers are filled only when this returns true. For an unknown format neither the
    // image nor any pass file is declared.
    if (tvkRT_output_file_type(format, parm.alpha, type, data)) {
        tvk_output_declare(scene, outputs.image_path.c_str(), type, data);
        tvkRT_declare_pass_outputs(tvk_output_declaration_api(scene), outputs.image_path, parm,
                                   tvkRT_scene_layers(scene, &options));
    }
    return driver_declared;
}
