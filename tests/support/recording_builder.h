// A builder that records every call with its arguments as one text line, so tests can
// compare what two inputs make a builder do.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scene/tvk_scene_api.h"

// Pass it to a reader as the builder, then compare calls or joined() with what another input gave.
// Nothing is built in the engine, so the animation and shader pointers it returns must not be
// dereferenced.
class Recording_builder : public tvkScene_api
{
  public:
    // In call order. A refused begin_shader() is logged too, whereas last_shader() leaves no line.
    std::vector<std::string> calls;
    // Shader types begin_shader refuses (tests of unknown types).
    std::vector<std::string> refused_types;

    // All lines in order, each followed by a newline, for comparing two logs as one string.
    std::string joined() const;

    void transform(const double m[16], bool reserved) override;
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
    // Returns false for the types listed in refused_types and opens no shader for them; otherwise
    // end_shader() must follow.
    bool begin_shader(const char* instance_name, const char* type) override;
    void end_shader(bool commit) override;
    // The shader most recently closed with commit, or null when none was closed yet or the last
    // one was discarded.
    tvkShader* last_shader() override;
    void begin_nested_shader() override;
    void end_nested_shader() override;
    void begin_module(const char* name) override;
    void end_module() override;
    void set_attribute(const char* key, const char* value) override;
    void progress(const char* text, float fraction) override;
    void set_id(int32_t id) override;
    void set_flags(int32_t flags) override;
    // For a string, value points at a char pointer, and for an array type at a tvkArray.
    void set_parameter(const char* name, int type, const void* value) override;
    void named_shader(const char* name, tvkShader* shader) override;
    void add_list_value(int type, const void* value) override;
    void begin_list(const char* name) override;
    void end_list() override;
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

    // The text starts with a space and shows the value itself, without its type.
    static std::string value_text(int type, const void* value);
    // Makes a pointer out of a number for comparison only: handle(3) is logged as shader#3, and
    // handle(0) is null.
    static tvkShader* handle(int n) { return reinterpret_cast<tvkShader*>(static_cast<uintptr_t>(n)); }

  private:
    void log(const std::string& line) { calls.push_back(line); }
    // The number given out last. It is never reset, so handles stay unique within one builder.
    int m_next_shader = 0;
    // The numbers of the shaders begun but not yet ended, innermost at the back.
    std::vector<int> m_open_shaders;
    tvkShader* m_last = nullptr;
};

// Replays recorded-call equivalents: feeds `text` to the reader and returns the log.
std::vector<std::string> record(const std::string& text, bool* ok = nullptr);
// Reader → writer (full precision) → text.
std::string write_through(const std::string& text);
