// Shader instances: a registered definition plus a raw parameter block laid out by the
// definition's table, the sub-shaders attached to parameters, the attribute text and the
// values of parameters the table does not know (kept so they survive a save).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "scene/tvk_parameter_set.h"
#include "base/tvk_types.h"

class tvkShader
{
  public:
    explicit tvkShader(const tvkShader_definition* definition);
    ~tvkShader();
    tvkShader(const tvkShader&) = delete;
    tvkShader& operator=(const tvkShader&) = delete;

    const tvkShader_definition* definition() const { return m_definition; }
    const char* type_name() const;
    int parameter_count() const;
    int parameter_index(const char* name) const;
    // Address of parameter index inside the block; nullptr for a bad index.
    void* value(int index);
    const void* value(int index) const;

    // Sets a parameter by name in the builder's passing convention, converting between
    // compatible types. false when the table has no such parameter or the types don't
    // fit; the value is then kept among the unknown parameters (when it can be).
    bool set_parameter(const char* name, int type, const void* value);
    const tvkParameter_set& unknown_parameters() const { return m_unknown; }

    tvkShader* sub_shader(int index) const;
    void set_sub_shader(int index, tvkShader* sub);

    // Copies every value of source (same definition) into this shader. With a scene, nested
    // and sub-shaders are cloned into it (deep copy); without one the handles are shared.
    void copy_from(const tvkShader& source, tvkScene* deep_into);

    std::string instance_name;
    std::string attributes; // "key=value" entries joined by ";;;"
    bool initialised = false;

  private:
    void release_values();
    void apply_defaults();

    const tvkShader_definition* m_definition;
    std::vector<double> m_block;           // 8-byte aligned parameter block
    std::vector<tvkShader*> m_sub_shaders; // per parameter index
    tvkParameter_set m_unknown;
};

// Definition of a shader (its first member is the definition name).
const tvkShader_definition* tvk_shader_definition(const tvkShader* shader);
// Whether a shader type exists.
const tvkShader_definition* tvk_shader_definition_lookup(tvkScene* scene, const char* type_name);
// New shader of a definition, owned by the scene; nullptr for an unknown type.
tvkShader* tvk_shader_create(tvkScene* scene, const char* type_name);
// Walks the parameter table: false past the end.
bool tvk_shader_parameter_data(const tvkShader* shader, int index, const char** name, int* type, int* offset,
                               int* length);
const char* tvk_shader_parameter_help(const tvkShader* shader, int index);
tvkShader* tvk_shader_parameter_get_subshader(const tvkShader* shader, int index);
// i-th attached shader: sub-shaders first, then shader-valued parameters, in table order.
tvkShader* tvk_get_subshader(const tvkShader* shader, int i);
void tvk_set_sub_shader(tvkShader* shader, int index, tvkShader* sub);
void tvk_clear_sub_shader(tvkShader* shader, int index);
const char* tvk_shader_attributes_get(const tvkShader* shader);
void tvk_shader_attributes_set(tvkShader* shader, const char* text);
// Copies S's settings into T (same definition); nested shaders are deep-copied into scene.
bool tvk_shader_copy(tvkScene* scene, const tvkShader* source, tvkShader* target);
tvkShader* tvk_shader_clone(tvkScene* scene, const tvkShader* source);

// Shader life cycle: init marks shaders ready for rendering (category -1: all of them);
// exit drops what a shader precomputed so it is set up again (after parameter changes,
// texture refreshes, moves).
void tvk_call_init_shaders(tvkScene* scene, int category);
void tvk_call_exit_shader(tvkShader* shader);
void tvk_call_exit_shaders(tvkScene* scene);
// Environment, camera, ground and light shaders: those whose set-up depends on positions.
void tvk_call_exit_shaders_position_dependent(tvkScene* scene);
