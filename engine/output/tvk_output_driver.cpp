/*
 * Gives drivers harmless defaults, so a driver overrides just the calls it needs, and forwards
 * driver registration to the scene's output set. By default opening and saving succeed, blocks are
 * ignored and a stop is never asked for.
 */
#include "output/tvk_output_driver.h"

#include "output/tvk_output_set.h"

tvkOutput_driver::tvkOutput_driver() = default;
tvkOutput_driver::~tvkOutput_driver() = default;

bool tvkOutput_driver::open(tvkScene*, int, int, int, const char*, int, int)
{
    return true;
}
bool tvkOutput_driver::save_image(tvkScene*)
{
    return true;
}
void tvkOutput_driver::end_frame(tvkScene*) {}
void tvkOutput_driver::put_block(tvkImage_block*) {}
void tvkOutput_driver::put_constant_block(tvkImage_block*) {}
bool tvkOutput_driver::query_stop(int*)
{
    return false;
}
// Whole-image strips arrive here, so a driver that overrides only put_block still receives them.
void tvkOutput_driver::add_block(tvkImage_block* block)
{
    put_block(block);
}
void tvkOutput_driver::put_preview_block(tvkImage_block*) {}

void tvk_register_output(tvkScene* scene, const char* name, tvkInstaller* installer)
{
    if (tvkOutput_set* set = tvk_output_set_of(scene))
        set->register_driver(name, installer);
}

tvkInstaller* tvk_output_driver_find(tvkScene* scene, const char* name)
{
    tvkOutput_set* set = tvk_output_set_of(scene);
    return set ? set->driver_type(name) : nullptr;
}
