/*
 * Registers one shared installer for the "qtgui" output with the scene; the installer describes
 * the driver's parameters and size and builds a VRenderOutputObserver in memory the caller
 * supplies.
 */
#include "VQtguiOutput.h"

#include "VRenderOutputObserver.h"

#include <new>

namespace
{

// The order has to match downSample, animationMode and animationEnd in VRenderOutputObserver,
// whose fields are filled in table order.
const tvkInstaller_parameter kParameters[] = {
    {7, "down_sample", "downsample high resolution images"},
    {7, "animation_mode", "animation mode"},
    {7, "animation_end", "end animation mode"},
    {0, "", ""},
};

} // namespace

VOutput_installer::VOutput_installer() : tvkInstaller("qtgui") {}

VOutput_installer::~VOutput_installer() = default;

int VOutput_installer::instance_size() const
{
    return int(sizeof(VRenderOutputObserver));
}

void* VOutput_installer::create_instance(void*, void* memory)
{
    if (!memory)
        return nullptr;
    return new (memory) VRenderOutputObserver;
}

void* VOutput_installer::upcast(void* instance)
{
    return instance;
}

const tvkInstaller_parameter* VOutput_installer::parameter_table() const
{
    return kParameters;
}

int VOutput_installer::parameter_offset() const
{
    // Right after the driver's base part: its table pointer, a zero word and the interface tag.
    return 16;
}

void register_qtgui_output(tvkScene* scene)
{
    // Static because the scene is given its address, which must stay valid after this function
    // returns.
    static VOutput_installer installer;
    tvk_register_output(scene, "qtgui", &installer);
}
