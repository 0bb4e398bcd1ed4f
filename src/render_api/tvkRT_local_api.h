// The in-process render API over the engine: starts and stops the engine, loads and sets
// up scenes, owns the render context with its command queue and starts the realtime
// render threads.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tvkRT_api.h"
#include "tvkRT_init_parm.h"

class tvkRT_context;
class tvkRT_final_render;
class tvkRT_settings_texts;
class tvkRT_material_preview;
struct tvkRT_command;
class tvkRT_image_sampler;
class tvkRT_progressive_sampler;
struct tvkRT_opt;
struct tvk_thread_record;

class tvkRT_local_api : public tvkRT_api
{
  public:
    tvkRT_local_api();
    ~tvkRT_local_api() override;
    tvkRT_local_api(const tvkRT_local_api&) = delete;
    tvkRT_local_api& operator=(const tvkRT_local_api&) = delete;

    int init(const tvkRT_init_parm* parm) override;
    void set_version(int major, int minor, int build) override;
    int load_scene(const char* path) override;
    int setup_scene(bool build_acceleration) override;
    int start_rendering() override;
    void stop_rendering() override;
    void exit() override;
    void request_stop() override;
    bool stop_requested() override;
    void clear_stop_request() override;
    bool is_busy() override;
    bool set_busy(bool busy) override;
    bool wait_for_commands() override;
    void sync(bool wait) override;
    void update_visibility(bool objects_changed) override;
    void run_in_render_thread(int (*callback)(void*), void* argument) override;
    void set_paused(bool pause, bool wait) override;
    bool is_paused() override;
    void lock() override;
    void unlock() override;
    const unsigned char* get_frame(bool consume) override;
    const float* get_float_frame(bool consume) override;
    float frame_rate() override;
    bool render_image(VRender_parm* parm) override;
    bool get_render_parm(VRender_parm* parm) override;
    bool set_render_parm(const VRender_parm* parm) override;
    int reserved_27() override;
    tvkScene* scene() override;
    void save_scene(const char* path) override;
    void clear_scene() override;
    bool check_modified(bool clear, bool set) override;
    void export_obj(const char* path) override;
    bool save_screenshot(const char* path, bool add_camera, const unsigned char* buffer) override;
    bool set_environment(const char* path, bool force_reload) override;
    const char* environment() override;
    void set_environment_transform(const double matrix[16], bool fast) override;
    bool get_environment_transform(double matrix[16]) override;
    void reload_environment() override;
    void update_environment_lighting() override;
    bool set_backplate(const char* path) override;
    const char* backplate() override;
    void reload_backplate() override;
    bool get_settings(tvkRT_settings* settings, tvkRT_settings_mask mask, int extra) override;
    bool set_settings(const tvkRT_settings* settings, tvkRT_settings_mask mask, int extra) override;
    void get_resolution(int* width, int* height) override;
    void set_resolution(int width, int height) override;
    bool get_camera(const char* name, VCameraRecord* record) override;
    void set_camera(const char* name, const VCameraRecord* record, bool copy_shader) override;
    bool update_active_camera(const VCameraRecord* record) override;
    bool use_camera(const char* name) override;
    bool save_camera(const char* name) override;
    bool remove_camera(const char* name) override;
    tvkCamera* active_camera() override;
    bool set_camera_own_environment(const char* name, bool own) override;
    bool pick(int x, int y, tvkRT_pick* result) override;
    bool primary_ray(int x, int y, double origin[3], double direction[3]) override;
    bool hide_object(int object_id) override;
    bool show_object(int object_id) override;
    bool delete_object(int object_id) override;
    bool undelete_object(int object_id) override;
    bool get_object_center(int object_id, double center[3]) override;
    bool get_object_bounds(int object_id, double min[3], double max[3]) override;
    bool set_object_rounded_edges(int object_id, float radius, float value) override;
    bool get_object_rounded_edges(int object_id, float* radius, float* value) override;
    bool set_object_transform(int object_id, const double matrix[16], const double local[16],
                              bool fast) override;
    bool set_group_transform(tvkGroup* group, const double matrix[16], bool fast) override;
    bool transform_light(tvkLight* light, const double matrix[16], bool fast) override;
    bool set_animation_time(float seconds) override;
    tvkInstaller_edit* get_installer_edit(tvkGroup_item* item) override;
    bool apply_installer_edit(tvkInstaller_edit* edit) override;
    void free_installer_edit(tvkInstaller_edit* edit) override;
    bool assign_material(int material_id, int object_id) override;
    bool hide_material(int material_id, bool leave_out) override;
    bool show_material(int material_id, bool leave_out) override;
    bool hide_materials_named(const char* pattern) override;
    bool show_materials_named(const char* pattern) override;
    int hidden_material_names(char*** names) override;
    tvkRT_name_list material_mapping_list() override;
    void set_material_mapping(const tvkRT_material_map& mapping) override;
    int duplicate_material(int material_id, int flag) override;
    tvkShader_edit* get_shader_edit(int material_id, tvkShader* shader) override;
    bool apply_shader_edit(tvkShader_edit* edit) override;
    void free_shader_edit(tvkShader_edit* edit) override;
    bool list_marked_materials(std::vector<int>& ids) override;
    tvkRT_material_file* load_material_file(const char* path) override;
    bool save_material_file(const char* path, int version, const char* const* names,
                            tvkMaterial* const* materials, int count, const unsigned char* icon,
                            int icon_size) override;
    bool begin_material_preview(int quality) override;
    bool render_material_preview(tvkMaterial* material, int width, int height, unsigned char* rgba) override;
    bool end_material_preview() override;
    bool load_preview_scene(const char* path, int samples) override;
    bool render_material_preview2(tvkMaterial* material, int width, int height, unsigned char* rgba) override;
    bool restore_realtime_renderer() override;
    int collect_material_textures(int count, tvkMaterial* const* materials, tvkRT_texture_list* list,
                                  int* capacity, const char* exclude) override;
    int list_texture_files(tvkRT_texture_list* list, bool include_hidden) override;
    bool free_image(const char* file_name) override;
    bool move_node(int node_id, int parent_id, int after_id) override;
    void get_material_mapping(tvkRT_material_map& mapping) override;
    tvkRT_frame_size held_frame_size() override { return m_held_frame_size; }
    void set_pass_limit(int passes) override;
    void set_queue_folder(const char* folder) override { m_queue_folder = folder ? folder : ""; }

    // ---- for the front end's own parts ----
    tvkRT_context* context() const { return m_context; }
    tvkRT_progressive_sampler* progressive_sampler() const { return m_progressive_sampler.get(); }
    tvkRT_opt* options() const { return m_options; }
    const char* version_text() const { return m_version_text; }
    const char* home_folder() const { return m_home.c_str(); }
    bool exited() const { return m_exited; }
    // Sets the scene's base name once per object; cuts ".bip", ".tsk" and ".tesk".
    bool set_scene_name(const char* path);

  private:
    // Hide or show one material by id through the queue (code: one of the material visibility commands).
    bool post_material_visibility(int material_id, int code);
    bool guard() const;
    void not_available(const char* operation) const;
    int start_engine();
    void open_options(tvkScene* scene);
    void apply_resolution();
    void add_search_paths();
    void setup_realtime();
    int render_direct();
    // Stores a record as the context's copy (format, output path, driver, realtime values).
    void store_render_parm(const VRender_parm& parm);
    // Pauses the realtime workers (when they run) and holds the final-render flag.
    void pause_for_final_render();
    void resume_after_final_render();
    bool post_job(const VRender_parm& parm);
    // The dispatcher with the final-render flag held.
    bool render_final();
    static int render_thread_main(void* api);
    // Save and export: refused while busy or without a path, else queued for the render thread.
    void post_scene_write(int code, const char* path);
    // Whether the calling thread holds a batch (lock … unlock) open.
    bool batch_open() const;
    // Looks the camera up and posts make(name, data) under one hold of the queue lock.
    bool post_for_camera(const char* name, tvkRT_command* (*make)(const char*, const void*),
                         const void* data);
    // The settings extras applied after the queue lock is released.
    void post_after_lock(const tvkRT_settings& settings, int extra);

    tvkEngine* m_engine = nullptr;
    tvkRender* m_render = nullptr;
    tvkScene* m_scene = nullptr;
    tvkRT_opt* m_options = nullptr;
    tvkShader** m_camera_shader_slot = nullptr;
    tvkRT_context* m_context = nullptr;
    tvkRay* m_ray = nullptr;
    int m_thread_slot = -1;
    tvkRT_init_parm m_parm;
    std::string m_scene_path;
    tvk_thread_record* m_render_thread = nullptr;
    std::string m_home = ".";
    bool m_scene_name_set = false;
    // The thread holding a batch open and how deep; changed only under the queue lock.
    std::atomic<std::thread::id> m_batch_owner{};
    int m_batch_depth = 0;
    tvkRT_frame_size m_held_frame_size;
    // Caller's side only: each queue command carries its own copy to the render thread.
    std::string m_queue_folder;
    // Set by the import thread and by the window (a cancelled import) alike.
    std::atomic<bool> m_busy{false};
    bool m_initialised = false;
    bool m_exited = false;
    int m_major = 0, m_minor = 0, m_build = 0;
    std::unique_ptr<tvkRT_image_sampler> m_image_sampler;
    std::unique_ptr<tvkRT_progressive_sampler> m_progressive_sampler;
    // The texts the settings record hands out, copied for each calling thread.
    std::unique_ptr<tvkRT_settings_texts> m_settings_texts;
    std::unique_ptr<tvkRT_final_render> m_final_render;
    char m_version_text[64] = {};
    // Material files read through this API object, newest last.
    tvkRT_material_file* m_material_files = nullptr;
    std::unique_ptr<tvkRT_material_preview> m_preview;
    // The hidden material names as hidden_material_names hands them out (into the options).
    std::vector<char*> m_hidden_name_pointers;
};
