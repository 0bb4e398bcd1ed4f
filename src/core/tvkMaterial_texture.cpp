/*
 * Resets a texture record by assignment and reaches its edit's parameter entries.
 */
#include "tvkMaterial_texture.h"

#include "render_api/tvkShader_edit.h"

void tvkMaterial_texture::reset()
{
    *this = tvkMaterial_texture();
}

std::vector<tvkShader_edit_parm>* tvkMaterial_texture::edit_parameters() const
{
    return edit ? &edit->entries : nullptr;
}
