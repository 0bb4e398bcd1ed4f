// What a final render declares to the engine: the pass files beside the image (depth,
// normals, clown, one per active render layer), the pixel-buffer channels those passes
// read, and the window driver, bloom and image outputs of one render. The pass and pixel
// buffer declarations go through a tvkScene_api, so the scene writer can put the same
// declarations into a job scene.
#pragma once
#include <string>
#include <vector>

#include "base/tvk_types.h"

class tvkScene_api;
struct VRender_parm;
struct tvkRT_opt;

// The scene's render layers: one entry per engine layer, with the names the scene gives.
struct tvkRT_layer_set {
    std::vector<std::string> names; // may be shorter or longer than active
    std::vector<bool> active;
};
tvkRT_layer_set tvkRT_scene_layers(tvkScene* scene, const tvkRT_opt* options);

// First pixel-buffer channel of each layer (0 for an inactive one): four channels each, in
// layer order, after the clown pass's 1..3 when that pass is on.
std::vector<int> tvkRT_layer_channels(bool clown, const tvkRT_layer_set& layers);

// Declares the pass files of image_path, in the order depth, normals, clown, render layers.
void tvkRT_declare_pass_outputs(tvkScene_api* api, const std::string& image_path, const VRender_parm& passes,
                                const tvkRT_layer_set& layers);
// Declares the "pixel_buffer" block the clown and layer passes read. false when neither
// pass is on (nothing declared).
bool tvkRT_declare_pixel_buffer(tvkScene_api* api, const VRender_parm& passes, const tvkRT_layer_set& layers);

// The outputs of one final render: earlier outputs end, then bloom (with camera effects),
// the window driver under the title, the image file and its passes. Sets the engine's
// output flags so the render opens exactly these.
struct tvkRT_final_outputs {
    const char* driver = nullptr; // window driver type; empty or null: no window output
    std::string title;
    std::string image_path;
    bool animation_mode = false;
    bool last_frame = false;
};
// Returns whether the window driver was declared (a failure only warns).
bool tvkRT_declare_final_outputs(tvkScene* scene, const tvkRT_final_outputs& outputs,
                                 const VRender_parm& parm, int format, const tvkRT_opt& options);
