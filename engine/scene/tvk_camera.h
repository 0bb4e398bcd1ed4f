// Cameras: the camera chain of a scene (its head is the current camera) with position,
// view frame, half-angles, projection, shaders and attached animations.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scene/tvk_parameter_set.h"
#include "base/tvk_types.h"

enum tvkCamera_flag : int32_t {
    tvkCAMERA_LOCKED = 0x1,
    tvkCAMERA_ACTIVE = 0x2,
    tvkCAMERA_DELETED = 0x4,
    tvkCAMERA_UNLISTED = 0x8,
    tvkCAMERA_VIEWSET = 0x10
};

class tvkCamera
{
  public:
    tvkCamera();
    // Copies the settings of other, keeping this camera's name and chain link.
    tvkCamera& operator=(const tvkCamera& other);
    tvkCamera(const tvkCamera&) = delete;

    std::string name;
    double position[3] = {0.0, 0.0, -10.0};
    double direction[3] = {0.0, 0.0, 1.0};
    double up[3] = {0.0, 1.0, 0.0};
    double look_at[3] = {0.0, 0.0, 0.0};
    float half_angles[4] = {22.5f, 22.5f, 22.5f, 22.5f}; // left, right, bottom, top (deg)
    int32_t orthographic = 0;
    float window[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
    uint8_t changed = 0;
    int32_t flags = 0;
    double matrix[16];
    tvkShader* lens = nullptr;
    tvkShader* environment = nullptr; // realtime camera shader ("reflection map")
    tvkShader* pixel = nullptr;
    void* pixel_buffer = nullptr;
    double pivot[3] = {0.0, 0.0, 0.0};
    bool has_pivot = false;
    tvkCamera* next = nullptr;
    std::vector<tvkAnimation*> animations;
    int32_t further[2] = {0, 0};
    tvkParameter_set extra;

    // World-space frame (the camera matrix applied).
    void get_position_direction_up(double position_out[3], double direction_out[3], double up_out[3]) const;
};

// Current camera (= chain head), or the engine's default camera when the chain is empty.
tvkCamera* tvk_camera_get(tvkScene* scene);
tvkCamera* tvk_camera_get(tvkScene* scene, const char* name);
tvkCamera* tvk_camera_default(tvkScene* scene);
// Appends to the chain (the scene takes ownership); make_current moves it to the head.
void tvk_camera_add(tvkScene* scene, tvkCamera* camera, bool make_current = false);
// Makes the camera current: moves it to the head; the others keep their order.
bool tvk_camera_use(tvkScene* scene, const char* name);
bool tvk_camera_use(tvkScene* scene, tvkCamera* camera);
// Unlinks and frees.
bool tvk_camera_remove(tvkScene* scene, const char* name);
void tvk_camera_update_transform(tvkCamera* camera);
// Why the camera's frame cannot aim a view (a number that is not finite, no direction, an up
// along the direction), or null when it can.
const char* tvk_camera_frame_fault(const tvkCamera& camera);
// Moves the camera sideways in camera space by dx (to its right; stereo eyes use ±half
// the eye distance).
void tvk_camera_shift(tvkCamera* camera, double dx);
int tvk_camera_count(tvkScene* scene);
