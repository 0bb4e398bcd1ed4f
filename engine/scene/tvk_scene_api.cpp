/*
 * Supplies the fallback bodies of the scene-construction interface, so a caller can send the full
 * sequence of calls to a back end that overrides just part of it. Void operations drop their
 * arguments, and the four that return a value answer null or false. No state is kept here, so
 * begin and end calls are neither paired nor checked at this level; a back end that needs nesting
 * has to track it itself.
 */
#include "scene/tvk_scene_api.h"

// Every operation is a no-op by default: each back end implements what it supports.
tvkScene_api::~tvkScene_api() = default;
void tvkScene_api::transform(const double*, bool) {}
void tvkScene_api::begin_group(const char*, bool) {}
void tvkScene_api::end_group() {}
void tvkScene_api::begin_raytrace_options() {}
void tvkScene_api::end_raytrace_options() {}
void tvkScene_api::begin_camera(const char*) {}
void tvkScene_api::end_camera() {}
void tvkScene_api::begin_image_options() {}
void tvkScene_api::end_image_options() {}
void tvkScene_api::begin_object(const char*, bool) {}
void tvkScene_api::end_object() {}
void tvkScene_api::begin_light(const char*, bool) {}
void tvkScene_api::end_light() {}
void tvkScene_api::begin_geometry(const char*) {}
void tvkScene_api::end_geometry() {}
// Callers must be ready for null: it is the answer of any back end that builds no animation
// object.
tvkAnimation* tvkScene_api::begin_animation(const char*, const char*)
{
    return nullptr;
}
void tvkScene_api::end_animation() {}
void tvkScene_api::begin_material(const char*, bool) {}
void tvkScene_api::named_material(const char*, bool) {}
void tvkScene_api::end_material() {}
void tvkScene_api::set_material_shader(int, tvkShader*) {}
// False reads as an unknown shader type, so a back end that accepts shaders has to override this
// together with end_shader and last_shader.
bool tvkScene_api::begin_shader(const char*, const char*)
{
    return false;
}
void tvkScene_api::end_shader(bool) {}
tvkShader* tvkScene_api::last_shader()
{
    return nullptr;
}
void tvkScene_api::begin_nested_shader() {}
void tvkScene_api::end_nested_shader() {}
void tvkScene_api::begin_module(const char*) {}
void tvkScene_api::end_module() {}
void tvkScene_api::set_attribute(const char*, const char*) {}
void tvkScene_api::progress(const char*, float) {}
void tvkScene_api::set_id(int32_t) {}
void tvkScene_api::set_flags(int32_t) {}
// The value is never dereferenced here, so a type and pointer that do not match go unnoticed until
// a back end reads them.
void tvkScene_api::set_parameter(const char*, int, const void*) {}
void tvkScene_api::named_shader(const char*, tvkShader*) {}
void tvkScene_api::add_list_value(int, const void*) {}
void tvkScene_api::begin_list(const char*) {}
void tvkScene_api::end_list() {}
void tvkScene_api::set_flags_word(int, int) {}
void tvkScene_api::set_option(int, int) {}
void tvkScene_api::fail(int) {}
void tvkScene_api::close() {}
void tvkScene_api::begin_accel(const char*) {}
void tvkScene_api::end_accel() {}
void tvkScene_api::begin_instance(const char*) {}
void tvkScene_api::use_object(int32_t) {}
void tvkScene_api::end_instance() {}
void tvkScene_api::instance_transform(const double*) {}
void tvkScene_api::begin_item(const char*) {}
void tvkScene_api::end_item() {}
void tvkScene_api::group_transform(const double*) {}
void tvkScene_api::group_local_transform(const double*) {}
void tvkScene_api::group_texture_transform(const double*) {}
void tvkScene_api::begin_output(const char*, const char*, const char*) {}
void tvkScene_api::end_output() {}
void tvkScene_api::begin_pixel_buffer() {}
void tvkScene_api::end_pixel_buffer() {}
// Null here means that no pixel buffer was made, even after a begin and end pair.
void* tvkScene_api::pixel_buffer_handle()
{
    return nullptr;
}
void tvkScene_api::icon(const unsigned char*, int) {}
void tvkScene_api::raw_text(const char*) {}
void tvkScene_api::accel_request(const char*) {}
