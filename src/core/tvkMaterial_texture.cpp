#include "tvkMaterial_texture.h"

void tvkMaterial_texture::reset()
{
    *this = tvkMaterial_texture();
}
