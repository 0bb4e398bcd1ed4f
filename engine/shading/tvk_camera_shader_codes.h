// Information codes of the realtime camera shader (tvk_camera_shader_info): what the render
// front end asks of a camera's environment shader, and what each call's data is.
#pragma once

namespace tvkCamera_code
{

enum Code : int {
    LOAD_ENVIRONMENT = 704,       // in: file path
    ENVIRONMENT_VISIBLE = 705,    // in: int
    REFRESH = 706,                // none: re-initialise the shader
    GROUND_SHADOWS = 707,         // in: byte
    PREVIEW_GROUND = 708,         // in: byte
    FLATTEN_GROUND = 709,         // in: byte
    SHARP_SHADOWS = 710,          // in: int
    BACKGROUND_COLOR = 711,       // in: 3 floats
    GROUND_REFLECTIONS = 712,     // in: byte
    LOAD_BACKPLATE = 713,         // in: file path, or null to remove the backplate
    ENVIRONMENT_BRIGHTNESS = 714, // in: float
    RESOLUTION_CHANGED = 715,     // in: the engine scene
    BACKPLATE_SIZE = 716,         // out: 2 ints, the backplate image's width and height
    RENDER_MODE = 717,            // in: int
    ORIENTATION_PREVIEW = 720,    // in: 16 doubles
    ORIENTATION = 721,            // in: 16 doubles
    BACKPLATE_VISIBLE = 722,      // in: byte
    ENVIRONMENT_GAMMA = 723,      // in: float
    SHADOW_QUALITY = 724,         // in: float
    BACKGROUND_MODE = 725,
    STATE_BLOCK = 726,          // out: tvkCamera_shader_block
    ENVIRONMENT_SIZE = 727,     // in: block, seventh word a float
    GROUND_SIZE = 733,          // in: float
    ENVIRONMENT_HEIGHT = 734,   // in: float
    RELOAD_ENVIRONMENT = 735,   // none: read the environment image again
    FLAG_80000 = 736,           // in: int
    SHADOW_COLOR = 738,         // in: 3 floats
    CLEARING = 740,             // in: 1, then null: brackets clearing the scene
    SUPPORTS_REALTIME = 741,    // none; non-zero result when the shader renders in realtime
    LENS_SAMPLES = 742,         // in: int
    RELOAD_BACKPLATE = 743,     // none: read the backplate image again
    REBUILD_LIGHTING = 745,     // none: the lighting follows the environment image again
    GROUND_ILLUMINATION = 748,  // in: int
    BECOMES_ACTIVE = 750,       // none: the shader is now the active camera's environment
    STORE_CONTEXT_VALUES = 751, // in: the context's environment values
    PREPARE_OWN = 8193,         // none: a camera's own shader is about to be used
    COPIED_ENVIRONMENT = 8195,  // in: file name
    COPIED_BACKPLATE = 8196,    // in: file name
    RESET_COPY = 8197,          // none
    ENVIRONMENT_NAME = 8198,    // out: char*, the current environment file name
    BACKPLATE_NAME = 8199,      // out: char*, the current backplate file name
    // in: float each. The gamma and brightness the backplate picture shows with in place of
    // the image's tone: 1 and 1 keep its look whatever the image's brightness and gamma (a
    // fixed backplate); the image's own gamma and brightness give it the image's adjustment.
    BACKPLATE_GAMMA = 8200,
    BACKPLATE_BRIGHTNESS = 8201,
};

} // namespace tvkCamera_code
