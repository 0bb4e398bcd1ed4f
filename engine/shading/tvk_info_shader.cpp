#include "shading/tvk_info_shader.h"

#include <cstring>

#include "base/tvk_shader_definition.h"
#include "scene/tvk_shader.h"
#include "shading/tvk_camera_shader.h"
#include "shading/tvk_surface_info.h"

int tvk_call_info_shader(tvkRay* ray, tvkShader* shader, int code, void* data)
{
    if (!shader)
        return 0;
    // Asked at every camera hit of a final render: the registered camera shader by its
    // definition, any other by name.
    static const tvkShader_definition* const camera = tvk_shader_definition_find(tvkCAMERA_SHADER_NAME);
    if ((camera && shader->definition() == camera) ||
        std::strcmp(shader->type_name(), tvkCAMERA_SHADER_NAME) == 0)
        return tvk_camera_shader_info(ray, shader, code, data);
    return tvk_surface_shader_info(ray, shader, code, data);
}
