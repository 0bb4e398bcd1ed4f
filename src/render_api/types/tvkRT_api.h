// The realtime render API: the one interface through which the application drives
// rendering. tvkRT_local_api does the work in this process; tvkRT_api_base forwards every
// operation to an inner API so decorators can wrap it. The order of the operations is
// fixed: decorators and the network mirror rely on it.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/tvk_types.h"

struct tvkRT_init_parm;
struct VRender_parm;
struct VCameraRecord;
struct tvkRT_settings;
struct tvkRT_pick;
struct tvkRT_texture_list;
struct tvkRT_material_file;
class tvkShader_edit;
class tvkInstaller_edit;

// Bit mask that selects fields of tvkRT_settings.
using tvkRT_settings_mask = uint32_t;

// Pairs of names as kept in the realtime options (two entries per pair).
// The size of a frame get_frame or get_float_frame handed out: the frame's own, which after a
// resize, a stereo or an alpha switch differs from the current settings.
struct tvkRT_frame_size {
    int width = 0, height = 0; // height: the rows the frame holds
    int channels = 0;          // 3, or 4 with alpha
    int views = 0;             // 2 in stereo: the right view follows the left one
    int passes = 0;            // progressive passes since the last change of scene, camera or settings
    // With a row region (set_settings, RTX_CODE_2) the frame holds only its rows: these from
    // first_row of an image image_height rows high. Without one, 0 and height.
    int first_row = 0;
    int image_height = 0;
};

struct tvkRT_name_list {
    char** names = nullptr;
    int count = 0;
};

using tvkRT_material_map = std::map<std::string, std::string>;

class tvkRT_api
{
  public:
    virtual ~tvkRT_api() = default;

    // ---- engine, scene and rendering ----
    virtual int init(const tvkRT_init_parm* parm) = 0;                             // 1
    virtual void set_version(int major, int minor, int build) = 0;                 // 2
    virtual int load_scene(const char* path) = 0;                                  // 3
    virtual int setup_scene(bool build_acceleration) = 0;                          // 4
    virtual int start_rendering() = 0;                                             // 5
    virtual void stop_rendering() = 0;                                             // 6
    virtual void exit() = 0;                                                       // 7
    virtual void request_stop() = 0;                                               // 8
    virtual bool stop_requested() = 0;                                             // 9
    virtual void clear_stop_request() = 0;                                         // 10
    virtual bool is_busy() = 0;                                                    // 11
    virtual bool set_busy(bool busy) = 0;                                          // 12
    virtual bool wait_for_commands() = 0;                                          // 13
    virtual void sync(bool wait) = 0;                                              // 14
    virtual void update_visibility(bool objects_changed) = 0;                      // 15
    virtual void run_in_render_thread(int (*callback)(void*), void* argument) = 0; // 16
    virtual void set_paused(bool pause, bool wait) = 0;                            // 17
    virtual bool is_paused() = 0;                                                  // 18
    virtual void lock() = 0;                                                       // 19
    virtual void unlock() = 0;                                                     // 20
    virtual const unsigned char* get_frame(bool consume) = 0;                      // 21
    virtual const float* get_float_frame(bool consume) = 0;                        // 22
    virtual float frame_rate() = 0;                                                // 23
    virtual bool render_image(VRender_parm* parm) = 0;                             // 24
    virtual bool get_render_parm(VRender_parm* parm) = 0;                          // 25
    virtual bool set_render_parm(const VRender_parm* parm) = 0;                    // 26
    virtual int reserved_27() = 0;                                                 // 27
    virtual tvkScene* scene() = 0;                                                 // 28

    // ---- scene files, environment and backplate ----
    virtual void save_scene(const char* path) = 0;                                                      // 29
    virtual void clear_scene() = 0;                                                                     // 30
    virtual bool check_modified(bool clear, bool set) = 0;                                              // 31
    virtual void export_obj(const char* path) = 0;                                                      // 32
    virtual bool save_screenshot(const char* path, bool add_camera, const unsigned char* buffer) = 0;   // 33
    virtual bool set_environment(const char* path, bool force_reload) = 0;                              // 34
    virtual const char* environment() = 0;                                                              // 35
    virtual void set_environment_transform(const double matrix[16], bool fast) = 0;                     // 36
    virtual bool get_environment_transform(double matrix[16]) = 0;                                      // 37
    virtual void reload_environment() = 0;                                                              // 38
    virtual void update_environment_lighting() = 0;                                                     // 39
    virtual bool set_backplate(const char* path) = 0;                                                   // 40
    virtual const char* backplate() = 0;                                                                // 41
    virtual void reload_backplate() = 0;                                                                // 42
    virtual bool get_settings(tvkRT_settings* settings, tvkRT_settings_mask mask, int extra) = 0;       // 43
    virtual bool set_settings(const tvkRT_settings* settings, tvkRT_settings_mask mask, int extra) = 0; // 44
    virtual void get_resolution(int* width, int* height) = 0;                                           // 45
    virtual void set_resolution(int width, int height) = 0;                                             // 46

    // ---- cameras and picking ----
    virtual bool get_camera(const char* name, VCameraRecord* record) = 0;                         // 47
    virtual void set_camera(const char* name, const VCameraRecord* record, bool copy_shader) = 0; // 48
    virtual bool update_active_camera(const VCameraRecord* record) = 0;                           // 49
    virtual bool use_camera(const char* name) = 0;                                                // 50
    virtual bool save_camera(const char* name) = 0;                                               // 51
    virtual bool remove_camera(const char* name) = 0;                                             // 52
    virtual tvkCamera* active_camera() = 0;                                                       // 53
    virtual bool set_camera_own_environment(const char* name, bool own) = 0;                      // 54
    virtual bool pick(int x, int y, tvkRT_pick* result) = 0;                                      // 55
    virtual bool primary_ray(int x, int y, double origin[3], double direction[3]) = 0;            // 56

    // ---- objects ----
    virtual bool hide_object(int object_id) = 0;                                           // 57
    virtual bool show_object(int object_id) = 0;                                           // 58
    virtual bool delete_object(int object_id) = 0;                                         // 59
    virtual bool undelete_object(int object_id) = 0;                                       // 60
    virtual bool get_object_center(int object_id, double center[3]) = 0;                   // 61
    virtual bool get_object_bounds(int object_id, double min[3], double max[3]) = 0;       // 62
    virtual bool set_object_rounded_edges(int object_id, float radius, float value) = 0;   // 63
    virtual bool get_object_rounded_edges(int object_id, float* radius, float* value) = 0; // 64
    virtual bool set_object_transform(int object_id, const double matrix[16], const double local[16],
                                      bool fast) = 0;                                          // 65
    virtual bool set_group_transform(tvkGroup* group, const double matrix[16], bool fast) = 0; // 66
    virtual bool transform_light(tvkLight* light, const double matrix[16], bool fast) = 0;     // 67
    virtual bool set_animation_time(float seconds) = 0;                                        // 68

    // ---- installer and shader edits, materials ----
    virtual tvkInstaller_edit* get_installer_edit(tvkGroup_item* item) = 0;          // 69
    virtual bool apply_installer_edit(tvkInstaller_edit* edit) = 0;                  // 70
    virtual void free_installer_edit(tvkInstaller_edit* edit) = 0;                   // 71
    virtual bool assign_material(int material_id, int object_id) = 0;                // 72
    virtual bool hide_material(int material_id, bool leave_out) = 0;                 // 73
    virtual bool show_material(int material_id, bool leave_out) = 0;                 // 74
    virtual bool hide_materials_named(const char* pattern) = 0;                      // 75
    virtual bool show_materials_named(const char* pattern) = 0;                      // 76
    virtual int hidden_material_names(char*** names) = 0;                            // 77
    virtual tvkRT_name_list material_mapping_list() = 0;                             // 78
    virtual void set_material_mapping(const tvkRT_material_map& mapping) = 0;        // 79
    virtual int duplicate_material(int material_id, int flag) = 0;                   // 80
    virtual tvkShader_edit* get_shader_edit(int material_id, tvkShader* shader) = 0; // 81
    virtual bool apply_shader_edit(tvkShader_edit* edit) = 0;                        // 82
    virtual void free_shader_edit(tvkShader_edit* edit) = 0;                         // 83
    virtual bool list_marked_materials(std::vector<int>& ids) = 0;                   // 84
    virtual tvkRT_material_file* load_material_file(const char* path) = 0;           // 85
    virtual bool save_material_file(const char* path, int version, const char* const* names,
                                    tvkMaterial* const* materials, int count, const unsigned char* icon,
                                    int icon_size) = 0;   // 86
    virtual bool begin_material_preview(int quality) = 0; // 87
    virtual bool render_material_preview(tvkMaterial* material, int width, int height,
                                         unsigned char* rgba) = 0;      // 88
    virtual bool end_material_preview() = 0;                            // 89
    virtual bool load_preview_scene(const char* path, int samples) = 0; // 90
    virtual bool render_material_preview2(tvkMaterial* material, int width, int height,
                                          unsigned char* rgba) = 0; // 91
    virtual bool restore_realtime_renderer() = 0;                   // 92
    virtual int collect_material_textures(int count, tvkMaterial* const* materials, tvkRT_texture_list* list,
                                          int* capacity,
                                          const char* exclude) = 0;                    // 93
    virtual int list_texture_files(tvkRT_texture_list* list, bool include_hidden) = 0; // 94
    virtual bool free_image(const char* file_name) = 0;                                // 95
    virtual bool move_node(int node_id, int parent_id, int after_id) = 0;              // 96

    // ---- additions after the fixed slots ----
    virtual void get_material_mapping(tvkRT_material_map& mapping) = 0;
    // The size of the frame the last get_frame or get_float_frame handed out (zeros before).
    virtual tvkRT_frame_size held_frame_size() { return {}; }
    // Stops refining after this many passes since the last change, until the next one (0: never).
    virtual void set_pass_limit(int passes) { (void)passes; }
    // The folder whose "q.ext" lists the jobs added to the queue; without one (the default)
    // render_image refuses queue jobs.
    virtual void set_queue_folder(const char* folder) { (void)folder; }
};

// Creates the in-process API (null when it cannot be allocated).
tvkRT_api* tvkRT_create_api();
// Runs exit when it has not run yet, then destroys the object.
void tvkRT_free_api(tvkRT_api* api);
