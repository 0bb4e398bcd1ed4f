/*
 * Forwards the per-scene output functions to the scene's tvkOutput_set, which does the work and
 * the locking. tvk_output_set_of creates the set on first use, so it gives nullptr only for a null
 * scene; each function then answers false, 0 or nullptr, or does nothing. Even a plain query on a
 * new scene therefore attaches an empty set.
 */
#include "output/tvk_output.h"

#include "output/tvk_output_set.h"
#include "scene/tvk_status.h"

bool tvk_output_declare(tvkScene* scene, const char* name, const char* type, const char* data)
{
    tvkOutput_set* set = tvk_output_set_of(scene);
    return set && set->declare(name, type, data);
}

// Also false when nothing has been declared yet, because the parameter goes to the declaration
// kept last.
bool tvk_output_declare_parameter(tvkScene* scene, const char* name, int type, const void* value)
{
    tvkOutput_set* set = tvk_output_set_of(scene);
    return set && set->declare_parameter(name, type, value);
}

tvkScene_api* tvk_output_declaration_api(tvkScene* scene)
{
    tvkOutput_set* set = tvk_output_set_of(scene);
    return set ? set->declaration_api() : nullptr;
}

bool tvk_output_init(tvkScene* scene)
{
    tvkOutput_set* set = tvk_output_set_of(scene);
    return set && set->init();
}

bool tvk_output_begin(tvkScene* scene)
{
    tvkOutput_set* set = tvk_output_set_of(scene);
    return set && set->begin();
}

void tvk_output_end(tvkScene* scene)
{
    if (tvkOutput_set* set = tvk_output_set_of(scene))
        set->end();
}

void tvk_output_exit(tvkScene* scene)
{
    if (tvkOutput_set* set = tvk_output_set_of(scene))
        set->exit();
}

bool tvk_output_save_images(tvkScene* scene)
{
    tvkOutput_set* set = tvk_output_set_of(scene);
    return set && set->save_images();
}

// The 0 for a null scene equals tvkOUTPUT_NO_EVENT, so callers read it as no wish to stop.
int tvk_output_check_input(tvkScene* scene)
{
    tvkOutput_set* set = tvk_output_set_of(scene);
    return set ? set->check_input() : 0;
}

// The block is not const and reaches drivers directly when it needs no clipping, so it must stay
// alive until this returns.
void tvk_output_put_block(tvkScene* scene, tvkImage_block* block, int pixel_stride)
{
    if (tvkOutput_set* set = tvk_output_set_of(scene))
        set->put_block(block, pixel_stride, false);
}

// The `true` marks a one-pixel block; the set shows it on drivers and keeps it out of the frame
// that files are written from.
void tvk_output_put_constant_block(tvkScene* scene, tvkImage_block* block, int pixel_stride)
{
    if (tvkOutput_set* set = tvk_output_set_of(scene))
        set->put_block(block, pixel_stride, true);
}

// `false` means preview: drivers see the pixels, but the frame for the files stays as it was.
void tvk_show_block(tvkScene* scene, const tvkImage_frame* frame)
{
    if (tvkOutput_set* set = tvk_output_set_of(scene))
        set->put_frame(frame, false);
}

void tvk_output_block(tvkScene* scene, const tvkImage_frame* frame)
{
    if (tvkOutput_set* set = tvk_output_set_of(scene))
        set->put_frame(frame, true);
}

// Without a scene on the calling thread this does nothing, as the set lookup accepts a null scene.
void tvk_show_block(const tvkImage_frame* frame)
{
    tvk_show_block(tvk_thread_scene(), frame);
}

void tvk_output_block(const tvkImage_frame* frame)
{
    tvk_output_block(tvk_thread_scene(), frame);
}

void tvk_output_set_image_cache(tvkScene* scene, tvkImage_cache* cache)
{
    if (tvkOutput_set* set = tvk_output_set_of(scene))
        set->set_image_cache(cache);
}

int tvk_output_open_count(tvkScene* scene)
{
    tvkOutput_set* set = tvk_output_set_of(scene);
    return set ? set->open_count() : 0;
}

bool tvk_output_files_dropped(tvkScene* scene)
{
    tvkOutput_set* set = tvk_output_set_of(scene);
    return set && set->files_dropped();
}

int tvk_output_driver_count(tvkScene* scene)
{
    tvkOutput_set* set = tvk_output_set_of(scene);
    return set ? set->driver_count() : 0;
}
