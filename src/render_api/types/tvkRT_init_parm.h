// Start-up parameters of tvkRT_api::init. The caller fills them; init copies the record.
// Pointer fields are borrowed and must outlive the API object.
#pragma once
#include <cstdint>

struct tvkRT_init_parm {
    const char* locator_path = nullptr;  // the engine derives the home folder from it
    const char* fallback_home = nullptr; // home when the locator gives none
    const char* scene_path = nullptr;    // loaded when load_scene gets no path
    const char* search_folder = nullptr; // the application's resource root (stored only)
    const char* second_folder = nullptr; // the application's scenes folder (stored only)
    const char* home_folder = nullptr;   // written back by init: the home folder found
    uint8_t reserved[8] = {};
    void* reserved_pointer = nullptr;
    const char* version_text = nullptr; // the application's version text (stored only)
    void* context = nullptr;            // caller's context (stored only)
    int thread_count = 0;               // realtime workers; 0 or less: engine default
    int level = 5;
    int16_t verbosity = 0;          // 2 in debug mode, else 0
    uint8_t direct_mode = 0;        // 1: no realtime threads; one image per start
    uint8_t render_object_name = 0; // 1: the base name also names the render object
    uint8_t headless = 0;           // set by the headless render; read by nothing here
    uint8_t option_flag_a = 0;      // 1: engine option flags 0x100 and 0x40 at start
    uint8_t option_flag_b = 0;      // copied into the options' no-resolution-clamp byte
};
