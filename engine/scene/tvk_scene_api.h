// tvkScene_api: the scene-construction interface. One virtual interface with three back
// ends: the engine's in-memory builder, the declaration API of a render (outputs, pixel
// buffer) and the scene-language text writer (tvk_scene_api_file).
//
// The first 22 groups of operations keep this order (LiveLink packets map onto it);
// the operations after them are used by one back end or another and default to no-ops.
#pragma once
#include "base/tvk_types.h"

// The deepest nesting of blocks a scene read accepts: the scene language reader refuses deeper
// blocks, and the builder keeps groups at most this deep whatever feeds it.
inline constexpr int tvkMAX_NESTING = 64;

class tvkScene_api
{
  public:
    virtual ~tvkScene_api();

    // 1. Transform (16 doubles, row-vector layout) of the thing being built.
    virtual void transform(const double m[16], bool reserved = false);
    // 2. Group under the current group. flag true = define new, false = reuse by name.
    virtual void begin_group(const char* name, bool flag);
    virtual void end_group();
    // 3. options { } block
    virtual void begin_raytrace_options();
    virtual void end_raytrace_options();
    // 4. camera; nullptr name = the scene's default camera
    virtual void begin_camera(const char* name);
    virtual void end_camera();
    // 5. image { } block
    virtual void begin_image_options();
    virtual void end_image_options();
    // 6. object (with its instance item) in the current group
    virtual void begin_object(const char* name, bool flag);
    virtual void end_object();
    // 7. light item
    virtual void begin_light(const char* name, bool flag);
    virtual void end_light();
    // 8. geometry of the current object ("triangles")
    virtual void begin_geometry(const char* kind);
    virtual void end_geometry();
    // 9. installer instance on the current item; returns the animation (builder) or null
    virtual tvkAnimation* begin_animation(const char* installer, const char* name);
    virtual void end_animation();
    // 10. material: define (begin) or use an existing one by name (named)
    virtual void begin_material(const char* name, bool flag);
    virtual void named_material(const char* name, bool flag);
    virtual void end_material();
    // 11. shader into slot of the material being defined (0 = surface)
    virtual void set_material_shader(int slot, tvkShader* shader);
    // 12. shader of a definition type; false when the type is unknown
    virtual bool begin_shader(const char* instance_name, const char* type);
    virtual void end_shader(bool commit = true);
    virtual tvkShader* last_shader();
    // 13. the next shader becomes the value of the parameter being set (type 11)
    virtual void begin_nested_shader();
    virtual void end_nested_shader();
    // 14. module block
    virtual void begin_module(const char* name);
    virtual void end_module();
    // 15. free attribute on the current thing
    virtual void set_attribute(const char* key, const char* value);
    // 16. mode text and progress of the scene
    virtual void progress(const char* text, float fraction);
    // 17. id of the current item
    virtual void set_id(int32_t id);
    // 18. flag word of the current item
    virtual void set_flags(int32_t flags);
    // 19. parameter of the current shader / installer / options / camera / geometry.
    //     value points to the value; arrays point to a tvkArray; type 10 to a char*;
    //     type 11 to a tvkShader*.
    virtual void set_parameter(const char* name, int type, const void* value);
    // 20. registers a shader handle under a name
    virtual void named_shader(const char* name, tvkShader* shader);
    // 21./22. list parameter
    virtual void add_list_value(int type, const void* value);
    virtual void begin_list(const char* name);
    virtual void end_list();

    // ---- Further operations (no fixed slot) ----
    // Builder option word: flags = (flags & ~mask) | (value & mask).
    virtual void set_flags_word(int value, int mask);
    // Writer/parser option code (26 writer precision, 20064 materials-to-extras, 0 reset).
    virtual void set_option(int code, int value);
    // A read failed: discard what it half-built. close(): finalise (bounds, last import).
    virtual void fail(int code);
    virtual void close();
    // Acceleration structure over the hierarchy ("auto2").
    virtual void begin_accel(const char* name);
    virtual void end_accel();
    // Instance of a shared geometry object, by object id ("use N").
    virtual void begin_instance(const char* name);
    virtual void use_object(int32_t id);
    virtual void end_instance();
    virtual void instance_transform(const double m[16]);
    // Material item ("item" block).
    virtual void begin_item(const char* name);
    virtual void end_item();
    // Group matrices: reference, local (user's) and texture transform.
    virtual void group_transform(const double m[16]);
    virtual void group_local_transform(const double m[16]);
    virtual void group_texture_transform(const double m[16]);
    // Output declaration (name or path, type, data); its parameters follow with
    // set_parameter until end_output.
    virtual void begin_output(const char* name, const char* type, const char* data);
    virtual void end_output();
    // Pixel-buffer block; its handle after end.
    virtual void begin_pixel_buffer();
    virtual void end_pixel_buffer();
    virtual void* pixel_buffer_handle();
    // Icon data ('0' + PNG bytes) of the scene or of the material being defined.
    virtual void icon(const unsigned char* data, int size);
    // Text passed through verbatim (writer only).
    virtual void raw_text(const char* text);
    // Acceleration request text ("accel"), never written.
    virtual void accel_request(const char* name);
};
