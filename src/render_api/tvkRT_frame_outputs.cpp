#include "render_api/tvkRT_frame_outputs.h"

#include <cstddef>

#include "render_api/tvkRT_output_naming.h"
#include "scene/tvk_scene.h"

namespace
{

// Outputs whose name is where the image goes, rather than what a window shows.
bool names_a_place(const std::string& type)
{
    for (const char* place : {"jpeg", "png", "tiff8", "tiff", "exr", "texture"})
        if (type == place)
            return true;
    return false;
}

} // namespace

tvkRT_frame_outputs::tvkRT_frame_outputs(tvkScene* scene) : m_scene(scene)
{
    for (const tvkOutput_declaration& output : m_scene->outputs)
        m_declared.push_back(output.name);
}

tvkRT_frame_outputs::~tvkRT_frame_outputs()
{
    std::vector<tvkOutput_declaration>& outputs = m_scene->outputs;
    for (size_t i = 0; i < outputs.size() && i < m_declared.size(); ++i)
        outputs[i].name = m_declared[i];
}

bool tvkRT_frame_outputs::name_for_frame(int frame, const std::string& title)
{
    bool renamed = false;
    std::vector<tvkOutput_declaration>& outputs = m_scene->outputs;
    for (size_t i = 0; i < outputs.size() && i < m_declared.size(); ++i) {
        // The frame's own path already warned about a template that is no frame template.
        std::string name =
            names_a_place(outputs[i].type) ? tvkRT_format_frame_name(m_declared[i], frame, false) : title;
        if (name != outputs[i].name) {
            outputs[i].name = std::move(name);
            renamed = true;
        }
    }
    return renamed;
}
