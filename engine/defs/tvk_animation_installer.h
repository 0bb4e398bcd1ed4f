// Animation installers: an instance is the animation's parameter block, laid out from the
// installer's table (8-byte aligned where a value holds pointers or doubles) and filled
// with the defaults by create_instance. Strings in a block are heap copies owned by the
// block; release_instance frees them. Typed access: tvkInstaller::set_parameter and
// get_parameter.
#pragma once
#include "defs/tvk_installer.h"

// Animation kinds: 0 translation, dolly; 1 rotation, orbit, inclination;
// 2 turntable, vr_object, vr_camera; 5 fade, material_color; 6 camera_switch_event.
enum tvkAnimation_kind : int {
    tvkANIM_MOVE = 0,
    tvkANIM_ROTATE = 1,
    tvkANIM_TURNTABLE = 2,
    tvkANIM_MATERIAL = 5,
    tvkANIM_EVENT = 6
};

struct tvkAnimation_parameter {
    int type;
    const char* name;
    const char* help;
    const char* default_value; // text form, nullptr = zero / empty
};

class tvkAnimation_installer : public tvkInstaller
{
  public:
    // parameters: count rows, kept by pointer (static tables).
    tvkAnimation_installer(const char* name, int kind, const tvkAnimation_parameter* parameters, int count);
    ~tvkAnimation_installer() override;

    int instance_size() const override;
    void* create_instance(void* ignored, void* memory) override;
    const tvkInstaller_parameter* parameter_table() const override;
    int parameter_offset() const override { return 0; }
    // The parameter block belongs to the animated item, one per animation.
    bool has_object_specific_data() const override { return true; }

    bool parameter_layout(int index, int* offset, int* length) const override;

    int kind() const { return m_kind; }
    const char* parameter_default(int index) const;

  private:
    int m_kind;
    const tvkAnimation_parameter* m_parameters;
    int m_count;
    tvkInstaller_parameter* m_table; // m_count rows + end marker
    int* m_offsets;
    int m_size;
};
