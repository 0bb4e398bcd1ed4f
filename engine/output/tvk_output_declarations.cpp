/*
 * Turns a stream of declaration calls into outputs and pixel buffers. m_state records which block
 * is open and so decides where set_parameter and finished lists go. Outputs are passed on to the
 * scene's set as they come, whereas a pixel buffer's values are gathered in members and built in
 * end_pixel_buffer. A list must end before its pixel buffer does, or its values are dropped.
 */
#include "output/tvk_output_declarations.h"

#include <cstring>
#include <memory>

#include "output/tvk_output.h"
#include "output/tvk_output_set.h"
#include "output/tvk_pixel_buffer.h"
#include "runtime/tvk_messages.h"

tvkOutput_declarations::tvkOutput_declarations(tvkScene* scene) : m_scene(scene) {}

void tvkOutput_declarations::begin_output(const char* name, const char* type, const char* data)
{
    m_state = OUTPUT;
    // The answer is kept because parameters attach to the last accepted declaration: after a
    // refused output they would otherwise land on the one before it.
    m_output_accepted = tvk_output_declare(m_scene, name, type, data);
}

void tvkOutput_declarations::end_output()
{
    if (m_state == OUTPUT)
        m_state = NONE;
}

void tvkOutput_declarations::set_parameter(const char* name, int type, const void* value)
{
    if (!name || !value)
        return;
    if (m_state == OUTPUT) {
        if (m_output_accepted)
            tvk_output_declare_parameter(m_scene, name, type, value);
        return;
    }
    if (m_state != PIXEL_BUFFER)
        return;
    // A string value arrives as the address of a char pointer, hence the extra dereference; a null
    // text counts as empty.
    if (std::strcmp(name, "clown_material") == 0 && type == tvkSTRING) {
        const char* text = *static_cast<const char* const*>(value);
        m_clown = text ? text : "";
    } else if (std::strcmp(name, "render_layers") == 0 && type == (tvkARRAY | tvkSTRING)) {
        const auto* array = static_cast<const tvkArray*>(value);
        m_layers.clear();
        m_has_layers = true;
        auto* const* texts = static_cast<char* const*>(array->data);
        // Null entries become empty strings, so the later layers keep their positions.
        for (int32_t i = 0; texts && i < array->count; ++i)
            m_layers.emplace_back(texts[i] ? texts[i] : "");
    }
}

void tvkOutput_declarations::begin_list(const char* name)
{
    m_in_list = true;
    m_list_name = name ? name : "";
    m_list.clear();
}

void tvkOutput_declarations::add_list_value(int type, const void* value)
{
    if (!m_in_list || type != tvkSTRING || !value)
        return;
    const char* text = *static_cast<const char* const*>(value);
    m_list.emplace_back(text ? text : "");
}

void tvkOutput_declarations::end_list()
{
    if (!m_in_list)
        return;
    m_in_list = false;
    // Lists are collected in any state, but only "render_layers" inside a pixel buffer is used.
    if (m_state == PIXEL_BUFFER && m_list_name == "render_layers") {
        m_layers = std::move(m_list);
        m_has_layers = true;
    }
    m_list.clear();
}

// Values from an earlier pixel buffer are cleared so that they cannot leak into this one.
void tvkOutput_declarations::begin_pixel_buffer()
{
    m_state = PIXEL_BUFFER;
    m_clown.clear();
    m_layers.clear();
    m_has_layers = false;
}

void tvkOutput_declarations::end_pixel_buffer()
{
    if (m_state != PIXEL_BUFFER)
        return;
    m_state = NONE;
    auto buffer = std::make_unique<tvkPixel_buffer>();
    // A bad range only warns; the buffer is still built and handed on, and open_all asks valid()
    // before it counts the channels.
    if (!m_clown.empty() && !buffer->set_clown(m_clown.c_str()))
        tvk_warning("Pixel buffer: bad channel range \"%s\" for \"clown_material\"\n", m_clown.c_str());
    if (m_has_layers && !buffer->set_layers(m_layers))
        tvk_warning("Pixel buffer: bad channel range in \"render_layers\"\n");
    tvkOutput_set* set = tvk_output_set_of(m_scene);
    // The set owns the buffer and m_handle only points to it, so the handle must not be freed by
    // whoever receives it.
    m_handle = set ? set->keep_pixel_buffer(std::move(buffer)) : nullptr;
}

void* tvkOutput_declarations::pixel_buffer_handle()
{
    return m_handle;
}
