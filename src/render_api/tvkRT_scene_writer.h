// Scene files and job scenes. A scene file is what save writes: the realtime options block
// ("tvkrtopt.so"), the image and options blocks, the cameras and the hierarchy. A job scene
// is the same scene plus the final-render settings and outputs, rendered later by a child
// renderer or by the render queue.
//
// A user's file is only ever replaced whole: the text goes to a temporary file beside it
// that is renamed over it once every write and the close succeeded.
#pragma once
#include <string>

#include "base/tvk_types.h"

class tvkRT_context;
class tvkScene_api;

// Writes the scene file. false (with a critical message) when it could not be written;
// the old file is then unchanged.
bool tvkRT_write_scene(tvkRT_context& context, tvkScene* scene, const char* path);

// Writes the job scene, then starts the child renderer on it (background) or appends it to
// the queue list. false (with a critical message) when the scene could not be written, the
// child did not start or the queue list could not be appended to. ray (may be null) is used
// to tell the lens shader its depth-of-field samples while the scene is written.
bool tvkRT_write_job_scene(tvkRT_context& context, tvkScene* scene, tvkRay* ray, const char* path,
                           bool background);

// The "tvkrtopt.so" block: the realtime options and the final-render settings.
void tvkRT_write_options_block(tvkRT_context& context, tvkScene* scene, tvkScene_api* out, bool standalone);

// The queue list a queued job goes to: "q.ext" in folder, or in the current folder.
std::string tvkRT_queue_list_path(const std::string& folder);
