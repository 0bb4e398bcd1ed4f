// Camera steps of the realtime front end: reading an engine camera into a VCameraRecord,
// writing one back, activating, storing and removing named cameras. The queued camera
// commands (codes 1 to 5) run on the render thread through tvkRT_camera_run_command;
// reads and stores run at once on the caller's thread under the queue lock.
#pragma once
#include "base/tvk_types.h"

struct VCameraRecord;
struct tvkRT_command;

// What the camera steps work on: the scene, the API's ray for shader calls and the slot
// of the realtime camera shader that every camera without its own environment shares.
struct tvkRT_camera_env {
    tvkScene* scene = nullptr;
    tvkRay* ray = nullptr;
    tvkShader** shared_shader = nullptr;

    tvkShader* shared() const { return shared_shader ? *shared_shader : nullptr; }
};

// Fills record from camera (world space). The orthographic distance is left alone.
void tvkRT_camera_read(const tvkRT_camera_env& env, const tvkCamera* camera, VCameraRecord* record);
// Writes record into the named camera (copy_shader: bring a viewset camera's shader in line
// with the shared one) and activates it. false when there is no such camera.
bool tvkRT_camera_set_named(const tvkRT_camera_env& env, const char* name, const VCameraRecord& record,
                            bool copy_shader);
// Writes record into the active camera and activates it.
void tvkRT_camera_set_active(const tvkRT_camera_env& env, const VCameraRecord& record);
// Makes camera the view: copies it over "active" (creating "active" when missing).
void tvkRT_camera_activate(const tvkRT_camera_env& env, tvkCamera* camera);
// Stores the active view under name (overwriting a camera of that name in place).
bool tvkRT_camera_save(const tvkRT_camera_env& env, const char* name);
// Activates the named camera; warns when it does not exist.
bool tvkRT_camera_use(const tvkRT_camera_env& env, const char* name);
// Removes the named camera; "active" and unknown names remove nothing.
bool tvkRT_camera_remove(const tvkRT_camera_env& env, const char* name);
// Gives the named camera an environment of its own (a clone of the shared shader) or
// hands it back the shared one.
bool tvkRT_camera_set_own_shader(const tvkRT_camera_env& env, const char* name, bool own);
// Copies a realtime camera shader's settings, environment and backplate files into another.
void tvkRT_camera_copy_shader(const tvkRT_camera_env& env, tvkShader* from, tvkShader* to);
// Realtime set-up: the view starts from "last_active" when the scene has it, else from the
// current camera; the shared slot takes that camera's realtime shader. false (with a
// critical message) when there is no camera at all.
bool tvkRT_camera_restore_last(const tvkRT_camera_env& env);
// After a command run: the active camera's lens sets itself up again.
void tvkRT_camera_update_lens(tvkScene* scene);
// Keeps an orthographic active camera's width and fits its height to width x height.
void tvkRT_camera_fit_ortho(tvkScene* scene, int width, int height);

// ---- queued camera commands ----
// Command builders (the strings are heap copies the runner frees).
tvkRT_command* tvkRT_camera_command_update_active(const VCameraRecord& record);
tvkRT_command* tvkRT_camera_command_set(const char* name, const VCameraRecord& record, bool copy_shader);
tvkRT_command* tvkRT_camera_command_named(int code, const char* name);
tvkRT_command* tvkRT_camera_command_own_environment(const char* name, bool own);
// Runs one of the camera commands (codes 1 to 5) and frees its name; false for other codes.
bool tvkRT_camera_run_command(const tvkRT_camera_env& env, tvkRT_command* command);
