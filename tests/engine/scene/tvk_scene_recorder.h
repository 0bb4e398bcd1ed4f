// A builder that records every call it gets as one text line, so two replays of a scene
// can be compared line by line. Shader handles it hands out are its own counters.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scene/tvk_scene_api.h"

// Each override logs at once, in call order, so nesting shows only through the begin and end
// lines. Some arguments are dropped, such as most bool flags and the icon bytes; replays that
// differ only there compare equal.
class Recorder : public tvkScene_api
{
  public:
    std::vector<std::string> lines;

    void transform(const double m[16], bool) override { matrix("transform", m); }
    // The flag is written only when false, as " ref", so both kinds of group can be told apart.
    void begin_group(const char* n, bool f) override { log("group " + s(n) + (f ? "" : " ref")); }
    void end_group() override { log("end group"); }
    void begin_raytrace_options() override { log("options"); }
    void end_raytrace_options() override { log("end options"); }
    void begin_camera(const char* n) override { log("camera " + s(n)); }
    void end_camera() override { log("end camera"); }
    void begin_image_options() override { log("image"); }
    void end_image_options() override { log("end image"); }
    void begin_object(const char* n, bool) override { log("object " + s(n)); }
    void end_object() override { log("end object"); }
    void begin_light(const char* n, bool) override { log("light " + s(n)); }
    void end_light() override { log("end light"); }
    void begin_geometry(const char* k) override { log("geometry " + s(k)); }
    void end_geometry() override { log("end geometry"); }
    // Returns null because no animation is built here; a caller has to cope with that.
    tvkAnimation* begin_animation(const char* i, const char* n) override
    {
        log("animation " + s(i) + " " + s(n));
        return nullptr;
    }
    void end_animation() override { log("end animation"); }
    void begin_material(const char* n, bool) override { log("material " + s(n)); }
    void named_material(const char* n, bool) override { log("use material " + s(n)); }
    void end_material() override { log("end material"); }
    void set_material_shader(int slot, tvkShader* h) override
    {
        log("slot " + std::to_string(slot) + " " + handle(h));
    }
    // Always true, so no shader is refused and its parameters get recorded too.
    bool begin_shader(const char* i, const char* t) override
    {
        log("shader " + s(t) + " " + s(i));
        return true;
    }
    void end_shader(bool) override
    {
        // The handle is a made-up number, never a real object, and must not be dereferenced. The
        // first shader finished gets 16 and the second 32, so two replays that finish their
        // shaders in the same order get equal handles.
        m_last = reinterpret_cast<tvkShader*>(static_cast<uintptr_t>(++m_shaders * 16));
        log("end shader");
    }
    // Null until the first end_shader, then the handle of the shader finished last, nested ones
    // included.
    tvkShader* last_shader() override { return m_last; }
    void begin_nested_shader() override { log("nested"); }
    void end_nested_shader() override { log("end nested"); }
    void begin_module(const char* n) override { log("module " + s(n)); }
    void end_module() override { log("end module"); }
    void set_attribute(const char* k, const char* v) override { log("attribute " + s(k) + "=" + s(v)); }
    void set_id(int32_t id) override { log("id " + std::to_string(id)); }
    void set_flags(int32_t f) override { log("flags " + std::to_string(f)); }
    void set_parameter(const char* name, int type, const void* value) override;
    void begin_instance(const char* n) override { log("instance " + s(n)); }
    void use_object(int32_t id) override { log("use " + std::to_string(id)); }
    void end_instance() override { log("end instance"); }
    void instance_transform(const double m[16]) override { matrix("instance_transform", m); }
    void begin_item(const char* n) override { log("item " + s(n)); }
    void end_item() override { log("end item"); }
    void group_transform(const double m[16]) override { matrix("group_transform", m); }
    void group_local_transform(const double m[16]) override { matrix("group_local_transform", m); }
    void group_texture_transform(const double m[16]) override { matrix("group_texture_transform", m); }
    void begin_output(const char* n, const char* t, const char* d) override
    {
        log("output " + s(n) + " " + s(t) + " " + s(d));
    }
    void end_output() override { log("end output"); }
    // Only the size is logged, so two icons of equal length give the same line.
    void icon(const unsigned char*, int size) override { log("icon " + std::to_string(size)); }

    std::string text() const;

  private:
    // Text is quoted and a null pointer is not, which keeps null apart from the string "null".
    // Quotes inside the text are not escaped.
    static std::string s(const char* t) { return t ? std::string("\"") + t + "\"" : "null"; }
    // Undoes the factor of 16 from end_shader: 32 prints as "h2" and a null handle as "h0". The
    // pointer is only converted to a number, never followed.
    std::string handle(tvkShader* h) const
    {
        return "h" + std::to_string(reinterpret_cast<uintptr_t>(h) / 16);
    }
    void log(const std::string& line) { lines.push_back(line); }
    void matrix(const char* what, const double m[16]);

    tvkShader* m_last = nullptr;
    // Counts finished shaders and is never reset, so comparing two replays needs a fresh recorder
    // for each.
    int m_shaders = 0;
};
