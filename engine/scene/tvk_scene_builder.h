// The in-memory scene builder: every tvkScene_api operation applied to a scene's model.
// Fed by the scene-language reader, by live links and used directly by the program.
//
// Builder rules: flag true on begin_group/object/light/material defines a new item,
// false reuses an item of that name under the current parent. Inside one read materials
// are identified by their file id: the first block with an id defines the material, later
// blocks with the same id reuse it. Item, object and material ids are kept when free in
// the scene, else renumbered. Unknown parameter names warn and are kept. A group that would
// lie deeper than tvkMAX_NESTING below the root is not made: what it holds goes into the
// deepest group allowed (a warning says so once per read).
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scene/tvk_parameter_set.h"
#include "scene/tvk_scene_api.h"

class tvkScene_builder : public tvkScene_api
{
  public:
    explicit tvkScene_builder(tvkScene* scene);
    ~tvkScene_builder() override;

    // Starts a batch or a read whose new items go below target (nullptr: the root).
    void begin_read(tvkGroup* target);
    int flags_word() const { return m_flags; }
    tvkScene* scene() const { return m_scene; }

    void transform(const double m[16], bool reserved = false) override;
    void begin_group(const char* name, bool flag) override;
    void end_group() override;
    void begin_raytrace_options() override;
    void end_raytrace_options() override;
    void begin_camera(const char* name) override;
    void end_camera() override;
    void begin_image_options() override;
    void end_image_options() override;
    void begin_object(const char* name, bool flag) override;
    void end_object() override;
    void begin_light(const char* name, bool flag) override;
    void end_light() override;
    void begin_geometry(const char* kind) override;
    void end_geometry() override;
    tvkAnimation* begin_animation(const char* installer, const char* name) override;
    void end_animation() override;
    void begin_material(const char* name, bool flag) override;
    void named_material(const char* name, bool flag) override;
    void end_material() override;
    void set_material_shader(int slot, tvkShader* shader) override;
    bool begin_shader(const char* instance_name, const char* type) override;
    void end_shader(bool commit = true) override;
    tvkShader* last_shader() override;
    void begin_nested_shader() override;
    void end_nested_shader() override;
    void begin_module(const char* name) override;
    void end_module() override;
    void set_attribute(const char* key, const char* value) override;
    void progress(const char* text, float fraction) override;
    void set_id(int32_t id) override;
    void set_flags(int32_t flags) override;
    void set_parameter(const char* name, int type, const void* value) override;
    void named_shader(const char* name, tvkShader* shader) override;
    void add_list_value(int type, const void* value) override;
    void begin_list(const char* name) override;
    void end_list() override;
    void set_flags_word(int value, int mask) override;
    void set_option(int code, int value) override;
    void fail(int code) override;
    void close() override;
    void begin_accel(const char* name) override;
    void end_accel() override;
    void begin_instance(const char* name) override;
    void use_object(int32_t id) override;
    void end_instance() override;
    void instance_transform(const double m[16]) override;
    void begin_item(const char* name) override;
    void end_item() override;
    void group_transform(const double m[16]) override;
    void group_local_transform(const double m[16]) override;
    void group_texture_transform(const double m[16]) override;
    void begin_output(const char* name, const char* type, const char* data) override;
    void end_output() override;
    void begin_pixel_buffer() override;
    void end_pixel_buffer() override;
    void icon(const unsigned char* data, int size) override;
    void accel_request(const char* name) override;

  private:
    enum Kind {
        GROUP,
        OBJECT,
        INSTANCE,
        LIGHT,
        CAMERA,
        IMAGE,
        OPTIONS,
        MODULE,
        GEOMETRY,
        ANIMATION,
        MATERIAL,
        SHADER,
        NESTED,
        LIST,
        ITEM,
        OUTPUT,
        SKIP
    };
    struct Frame {
        int kind = SKIP;
        tvkGroup* group = nullptr;
        tvkGroup_item* item = nullptr;
        tvkObject* object = nullptr;   // object behind the item (an instance)
        tvkObject* geometry = nullptr; // geometry object of an object block
        bool shared = false;           // object block defines shared geometry only
        tvkLight* light = nullptr;
        tvkCamera* camera = nullptr;
        double kept_frame[9] = {}; // the camera's position, direction and up before the block
        tvkAnimation* animation = nullptr;
        tvkMaterial* material = nullptr; // pending material of a definition
        tvkMaterial* reuse = nullptr;    // material this definition turned out to be
        bool flag = true;
        int32_t file_id = -1;
        tvkShader* shader = nullptr;
        std::string name;
        tvkParameter_entry list;
        int list_element = 0;
    };

    Frame& push(int kind);
    Frame* top();
    Frame* find(int kind);
    bool pop(int kind);
    tvkGroup* current_group();
    tvkGroup_item* place(int kind, const char* name);
    void change_item_id(tvkGroup_item* item, int32_t id);
    void assign_material(tvkMaterial* material);
    tvkMaterial* resolve_material(Frame& frame);
    void set_shader_parameter(Frame& frame, const char* name, int type, const void* value);
    void set_geometry_parameter(Frame& frame, const char* name, int type, const void* value);
    void open_camera(tvkCamera* camera);
    void set_camera_parameter(Frame& frame, const char* name, int type, const void* value);
    void set_options_parameter(const char* block, const char* name, int type, const void* value);
    void set_record_parameter(Frame& frame, const char* name, int type, const void* value);
    void validate_mesh(tvkObject* object);
    void unknown(const char* what, const char* name);

    tvkScene* m_scene;
    tvkGroup* m_target = nullptr;
    std::vector<Frame> m_stack;
    tvkShader* m_last_shader = nullptr;
    // Groups begun too deep and not ended yet: their ends close nothing.
    int m_refused_groups = 0;
    bool m_warned_nesting = false;
    int m_flags = 0;
    bool m_materials_to_extras = false;
    std::map<int32_t, tvkMaterial*> m_read_materials; // file id → material
    std::map<int32_t, tvkObject*> m_read_objects;     // file id → object
    std::map<std::string, tvkShader*> m_named_shaders;
    // Instances whose object had not been read yet: resolved when the read closes.
    std::vector<std::pair<tvkObject*, int32_t>> m_pending_uses;
    // What the current read made, so a failed read can take it back.
    std::vector<tvkGroup_item*> m_created_roots;
    std::set<tvkGroup*> m_created_groups;
    std::vector<tvkMaterial*> m_created_materials;
    std::vector<tvkCamera*> m_created_cameras;
    std::vector<tvkObject*> m_created_geometry;
};
