// The declaration back end of a scene's render: outputs (begin_output, their parameters,
// end_output) and the "pixel_buffer" block ("clown_material" string, "render_layers" list
// of strings, given as an array parameter or as a list). After end_pixel_buffer the
// buffer's handle is pixel_buffer_handle(); the program stores it in the current camera to
// switch the buffer on and clears it after the render. Everything else is ignored.
#pragma once
#include <string>
#include <vector>

#include "scene/tvk_scene_api.h"

class tvkPixel_buffer;

class tvkOutput_declarations : public tvkScene_api
{
  public:
    explicit tvkOutput_declarations(tvkScene* scene);

    void begin_output(const char* name, const char* type, const char* data) override;
    void end_output() override;
    void set_parameter(const char* name, int type, const void* value) override;
    void begin_list(const char* name) override;
    void add_list_value(int type, const void* value) override;
    void end_list() override;
    void begin_pixel_buffer() override;
    void end_pixel_buffer() override;
    void* pixel_buffer_handle() override;

    // Whether the last begin_output was accepted (an unknown type or data is refused).
    bool last_output_accepted() const { return m_output_accepted; }

  private:
    enum State { NONE, OUTPUT, PIXEL_BUFFER };
    tvkScene* m_scene;
    State m_state = NONE;
    bool m_output_accepted = false;
    bool m_in_list = false;
    std::string m_list_name;
    std::vector<std::string> m_list;
    std::string m_clown;
    std::vector<std::string> m_layers;
    bool m_has_layers = false;
    tvkPixel_buffer* m_handle = nullptr;
};
