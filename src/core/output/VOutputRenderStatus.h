// What the output window reads of a running render, without engine headers: the engine's
// status and options of the render's scene, the render settings, and the texts the window
// makes of them.
#pragma once
#include <QString>

#include <cstdint>

class tvkRT_api;
class tvkScene;

struct VOutputStatus {
    uint32_t memory = 0; // bytes in use
    QString text;        // the engine's status text ("Rendering", "Rendering done", ...)
    int cores = 0;
    float elapsed = 0.0f;
    float renderTime = 0.0f;
    float progress = 0.0f; // 0..1
};

struct VOutputSceneOptions {
    float gamma = 2.2f;
    float gain = 1.0f;
    bool animationMode = false;
    int frameNumber = 0;
};

tvkScene* output_scene(tvkRT_api* api);
VOutputStatus output_status(tvkScene* scene);
bool output_rendering_done(tvkScene* scene);
void output_stop_request(tvkScene* scene);
VOutputSceneOptions output_scene_options(tvkScene* scene);
// The render settings' output folder (empty without an API).
QString output_render_folder(tvkRT_api* api);
// Whether the render settings write PNG (false without an API).
bool output_render_is_png(tvkRT_api* api);

// "10 MB" from 10 MiB up, else "10239 KB".
QString output_memory_text(uint32_t bytes);
// "12.3 secs" below 100 s, " 1:40" below an hour, " 1:00:00" above.
QString output_time_text(float seconds);
// "1 core", "0 core", "2 cores".
QString output_cores_text(int cores);
// The status bar's text: status, frame part, memory, cores and time; and the progress percent
// it shows ("Rendering 40%" for the status "Rendering").
QString output_status_line(const VOutputStatus& status, const QString& framePart, int progress);
QString output_status_text(const VOutputStatus& status, int progress);
