#include "render_api/tvkRT_api_base.h"

int tvkRT_api_base::init(const tvkRT_init_parm* parm)
{
    return m_inner->init(parm);
}

void tvkRT_api_base::set_version(int major, int minor, int build)
{
    m_inner->set_version(major, minor, build);
}

int tvkRT_api_base::load_scene(const char* path)
{
    return m_inner->load_scene(path);
}

int tvkRT_api_base::setup_scene(bool build_acceleration)
{
    return m_inner->setup_scene(build_acceleration);
}

int tvkRT_api_base::start_rendering()
{
    return m_inner->start_rendering();
}

void tvkRT_api_base::stop_rendering()
{
    m_inner->stop_rendering();
}

void tvkRT_api_base::exit()
{
    m_inner->exit();
}

void tvkRT_api_base::request_stop()
{
    m_inner->request_stop();
}

bool tvkRT_api_base::stop_requested()
{
    return m_inner->stop_requested();
}

void tvkRT_api_base::clear_stop_request()
{
    m_inner->clear_stop_request();
}

bool tvkRT_api_base::is_busy()
{
    return m_inner->is_busy();
}

bool tvkRT_api_base::set_busy(bool busy)
{
    return m_inner->set_busy(busy);
}

bool tvkRT_api_base::wait_for_commands()
{
    return m_inner->wait_for_commands();
}

void tvkRT_api_base::sync(bool wait)
{
    m_inner->sync(wait);
}

void tvkRT_api_base::update_visibility(bool objects_changed)
{
    m_inner->update_visibility(objects_changed);
}

void tvkRT_api_base::run_in_render_thread(int (*callback)(void*), void* argument)
{
    m_inner->run_in_render_thread(callback, argument);
}

void tvkRT_api_base::set_paused(bool pause, bool wait)
{
    m_inner->set_paused(pause, wait);
}

bool tvkRT_api_base::is_paused()
{
    return m_inner->is_paused();
}

void tvkRT_api_base::lock()
{
    m_inner->lock();
}

void tvkRT_api_base::unlock()
{
    m_inner->unlock();
}

const unsigned char* tvkRT_api_base::get_frame(bool consume)
{
    return m_inner->get_frame(consume);
}

const float* tvkRT_api_base::get_float_frame(bool consume)
{
    return m_inner->get_float_frame(consume);
}

tvkRT_frame_size tvkRT_api_base::held_frame_size()
{
    return m_inner->held_frame_size();
}

void tvkRT_api_base::set_pass_limit(int passes)
{
    m_inner->set_pass_limit(passes);
}

void tvkRT_api_base::set_queue_folder(const char* folder)
{
    m_inner->set_queue_folder(folder);
}

float tvkRT_api_base::frame_rate()
{
    return m_inner->frame_rate();
}

bool tvkRT_api_base::render_image(VRender_parm* parm)
{
    return m_inner->render_image(parm);
}

bool tvkRT_api_base::get_render_parm(VRender_parm* parm)
{
    return m_inner->get_render_parm(parm);
}

bool tvkRT_api_base::set_render_parm(const VRender_parm* parm)
{
    return m_inner->set_render_parm(parm);
}

int tvkRT_api_base::reserved_27()
{
    return m_inner->reserved_27();
}

tvkScene* tvkRT_api_base::scene()
{
    return m_inner->scene();
}

void tvkRT_api_base::save_scene(const char* path)
{
    m_inner->save_scene(path);
}

void tvkRT_api_base::clear_scene()
{
    m_inner->clear_scene();
}

bool tvkRT_api_base::check_modified(bool clear, bool set)
{
    return m_inner->check_modified(clear, set);
}

void tvkRT_api_base::export_obj(const char* path)
{
    m_inner->export_obj(path);
}

bool tvkRT_api_base::save_screenshot(const char* path, bool add_camera, const unsigned char* buffer)
{
    return m_inner->save_screenshot(path, add_camera, buffer);
}

bool tvkRT_api_base::set_environment(const char* path, bool force_reload)
{
    return m_inner->set_environment(path, force_reload);
}

const char* tvkRT_api_base::environment()
{
    return m_inner->environment();
}

void tvkRT_api_base::set_environment_transform(const double matrix[16], bool fast)
{
    m_inner->set_environment_transform(matrix, fast);
}

bool tvkRT_api_base::get_environment_transform(double matrix[16])
{
    return m_inner->get_environment_transform(matrix);
}

void tvkRT_api_base::reload_environment()
{
    m_inner->reload_environment();
}

void tvkRT_api_base::update_environment_lighting()
{
    m_inner->update_environment_lighting();
}

bool tvkRT_api_base::set_backplate(const char* path)
{
    return m_inner->set_backplate(path);
}

const char* tvkRT_api_base::backplate()
{
    return m_inner->backplate();
}

void tvkRT_api_base::reload_backplate()
{
    m_inner->reload_backplate();
}

bool tvkRT_api_base::get_settings(tvkRT_settings* settings, tvkRT_settings_mask mask, int extra)
{
    return m_inner->get_settings(settings, mask, extra);
}

bool tvkRT_api_base::set_settings(const tvkRT_settings* settings, tvkRT_settings_mask mask, int extra)
{
    return m_inner->set_settings(settings, mask, extra);
}

void tvkRT_api_base::get_resolution(int* width, int* height)
{
    m_inner->get_resolution(width, height);
}

void tvkRT_api_base::set_resolution(int width, int height)
{
    m_inner->set_resolution(width, height);
}

bool tvkRT_api_base::get_camera(const char* name, VCameraRecord* record)
{
    return m_inner->get_camera(name, record);
}

void tvkRT_api_base::set_camera(const char* name, const VCameraRecord* record, bool copy_shader)
{
    m_inner->set_camera(name, record, copy_shader);
}

bool tvkRT_api_base::update_active_camera(const VCameraRecord* record)
{
    return m_inner->update_active_camera(record);
}

bool tvkRT_api_base::use_camera(const char* name)
{
    return m_inner->use_camera(name);
}

bool tvkRT_api_base::save_camera(const char* name)
{
    return m_inner->save_camera(name);
}

bool tvkRT_api_base::remove_camera(const char* name)
{
    return m_inner->remove_camera(name);
}

tvkCamera* tvkRT_api_base::active_camera()
{
    return m_inner->active_camera();
}

bool tvkRT_api_base::set_camera_own_environment(const char* name, bool own)
{
    return m_inner->set_camera_own_environment(name, own);
}

bool tvkRT_api_base::pick(int x, int y, tvkRT_pick* result)
{
    return m_inner->pick(x, y, result);
}

bool tvkRT_api_base::primary_ray(int x, int y, double origin[3], double direction[3])
{
    return m_inner->primary_ray(x, y, origin, direction);
}

bool tvkRT_api_base::hide_object(int object_id)
{
    return m_inner->hide_object(object_id);
}

bool tvkRT_api_base::show_object(int object_id)
{
    return m_inner->show_object(object_id);
}

bool tvkRT_api_base::delete_object(int object_id)
{
    return m_inner->delete_object(object_id);
}

bool tvkRT_api_base::undelete_object(int object_id)
{
    return m_inner->undelete_object(object_id);
}

bool tvkRT_api_base::get_object_center(int object_id, double center[3])
{
    return m_inner->get_object_center(object_id, center);
}

bool tvkRT_api_base::get_object_bounds(int object_id, double min[3], double max[3])
{
    return m_inner->get_object_bounds(object_id, min, max);
}

bool tvkRT_api_base::set_object_rounded_edges(int object_id, float radius, float value)
{
    return m_inner->set_object_rounded_edges(object_id, radius, value);
}

bool tvkRT_api_base::get_object_rounded_edges(int object_id, float* radius, float* value)
{
    return m_inner->get_object_rounded_edges(object_id, radius, value);
}

bool tvkRT_api_base::set_object_transform(int object_id, const double matrix[16], const double local[16],
                                          bool fast)
{
    return m_inner->set_object_transform(object_id, matrix, local, fast);
}

bool tvkRT_api_base::set_group_transform(tvkGroup* group, const double matrix[16], bool fast)
{
    return m_inner->set_group_transform(group, matrix, fast);
}

bool tvkRT_api_base::transform_light(tvkLight* light, const double matrix[16], bool fast)
{
    return m_inner->transform_light(light, matrix, fast);
}

bool tvkRT_api_base::set_animation_time(float seconds)
{
    return m_inner->set_animation_time(seconds);
}

tvkInstaller_edit* tvkRT_api_base::get_installer_edit(tvkGroup_item* item)
{
    return m_inner->get_installer_edit(item);
}

bool tvkRT_api_base::apply_installer_edit(tvkInstaller_edit* edit)
{
    return m_inner->apply_installer_edit(edit);
}

void tvkRT_api_base::free_installer_edit(tvkInstaller_edit* edit)
{
    m_inner->free_installer_edit(edit);
}

bool tvkRT_api_base::assign_material(int material_id, int object_id)
{
    return m_inner->assign_material(material_id, object_id);
}

bool tvkRT_api_base::hide_material(int material_id, bool leave_out)
{
    return m_inner->hide_material(material_id, leave_out);
}

bool tvkRT_api_base::show_material(int material_id, bool leave_out)
{
    return m_inner->show_material(material_id, leave_out);
}

bool tvkRT_api_base::hide_materials_named(const char* pattern)
{
    return m_inner->hide_materials_named(pattern);
}

bool tvkRT_api_base::show_materials_named(const char* pattern)
{
    return m_inner->show_materials_named(pattern);
}

int tvkRT_api_base::hidden_material_names(char*** names)
{
    return m_inner->hidden_material_names(names);
}

tvkRT_name_list tvkRT_api_base::material_mapping_list()
{
    return m_inner->material_mapping_list();
}

void tvkRT_api_base::set_material_mapping(const tvkRT_material_map& mapping)
{
    m_inner->set_material_mapping(mapping);
}

int tvkRT_api_base::duplicate_material(int material_id, int flag)
{
    return m_inner->duplicate_material(material_id, flag);
}

tvkShader_edit* tvkRT_api_base::get_shader_edit(int material_id, tvkShader* shader)
{
    return m_inner->get_shader_edit(material_id, shader);
}

bool tvkRT_api_base::apply_shader_edit(tvkShader_edit* edit)
{
    return m_inner->apply_shader_edit(edit);
}

void tvkRT_api_base::free_shader_edit(tvkShader_edit* edit)
{
    m_inner->free_shader_edit(edit);
}

bool tvkRT_api_base::list_marked_materials(std::vector<int>& ids)
{
    return m_inner->list_marked_materials(ids);
}

tvkRT_material_file* tvkRT_api_base::load_material_file(const char* path)
{
    return m_inner->load_material_file(path);
}

bool tvkRT_api_base::save_material_file(const char* path, int version, const char* const* names,
                                        tvkMaterial* const* materials, int count, const unsigned char* icon,
                                        int icon_size)
{
    return m_inner->save_material_file(path, version, names, materials, count, icon, icon_size);
}

bool tvkRT_api_base::begin_material_preview(int quality)
{
    return m_inner->begin_material_preview(quality);
}

bool tvkRT_api_base::render_material_preview(tvkMaterial* material, int width, int height,
                                             unsigned char* rgba)
{
    return m_inner->render_material_preview(material, width, height, rgba);
}

bool tvkRT_api_base::end_material_preview()
{
    return m_inner->end_material_preview();
}

bool tvkRT_api_base::load_preview_scene(const char* path, int samples)
{
    return m_inner->load_preview_scene(path, samples);
}

bool tvkRT_api_base::render_material_preview2(tvkMaterial* material, int width, int height,
                                              unsigned char* rgba)
{
    return m_inner->render_material_preview2(material, width, height, rgba);
}

bool tvkRT_api_base::restore_realtime_renderer()
{
    return m_inner->restore_realtime_renderer();
}

int tvkRT_api_base::collect_material_textures(int count, tvkMaterial* const* materials,
                                              tvkRT_texture_list* list, int* capacity, const char* exclude)
{
    return m_inner->collect_material_textures(count, materials, list, capacity, exclude);
}

int tvkRT_api_base::list_texture_files(tvkRT_texture_list* list, bool include_hidden)
{
    return m_inner->list_texture_files(list, include_hidden);
}

bool tvkRT_api_base::free_image(const char* file_name)
{
    return m_inner->free_image(file_name);
}

bool tvkRT_api_base::move_node(int node_id, int parent_id, int after_id)
{
    return m_inner->move_node(node_id, parent_id, after_id);
}

void tvkRT_api_base::get_material_mapping(tvkRT_material_map& mapping)
{
    m_inner->get_material_mapping(mapping);
}
