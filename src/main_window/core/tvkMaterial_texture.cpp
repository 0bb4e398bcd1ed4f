/*
 * Resets a texture slot, freeing a disabled slot's shader edit before its pointer is overwritten.
 */
#include "tvkMaterial_texture.h"

#include "tvkRT_api.h"

void tvkMaterial_texture::reset(tvkRT_api* api)
{
    if (api && !enabled && edit)
        api->free_shader_edit(edit);
    *this = tvkMaterial_texture();
}
