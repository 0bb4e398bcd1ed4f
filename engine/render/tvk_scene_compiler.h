// Turns the scene model into the tracer's render scene: visible meshes placed in the world,
// materials reduced to the scattering model, lights, the environment and the camera.
#pragma once
#include <string>

#include "base/tvk_types.h"

class tvkRender_scene;

struct tvkCompile_settings {
    int width = 640; // image size the camera rays are made for
    int height = 480;
    // Folder tried for relative image names after the engine's search path (the scene's own).
    std::string scene_folder;
    // Size of one scene unit in metres (0.001 for millimetres); lens apertures are in metres.
    double meter_scale = 1.0;
    // "texture filter": 3 filters textures to the ray's footprint, 4 one level sharper.
    int texture_filter = 4;
    // The tone the image is shown with (the options' brightness and gamma). A backplate is
    // laid out to show through it with its own gamma and brightness; with those at 1 it
    // shows as it does under the default tone, whatever the image's tone.
    float image_brightness = 1.0f;
    float image_gamma = 2.2f;
};

// Fills out from scene. Missing images and unknown shader types are reported with warnings and
// replaced by neutral values; false only when nothing can be rendered (no usable camera).
bool tvk_compile_scene(tvkScene* scene, const tvkCompile_settings& settings, tvkRender_scene& out);
// Brings out, compiled earlier from the same scene, up to date: meshes whose data did not
// change are kept with their BVHs, moved or hidden objects only move or hide their instances,
// and the environment, backplate and textures are rebuilt only when what they are made from
// changed. Materials, lights and the camera are compiled again (they are cheap).
bool tvk_update_compiled_scene(tvkScene* scene, const tvkCompile_settings& settings, tvkRender_scene& out);
