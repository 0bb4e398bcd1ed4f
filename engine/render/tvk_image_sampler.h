// Image samplers turn the camera's view into pixels (the engine's tiled sampler, the
// program's realtime and adaptive samplers). Renderers pair an illumination with a sampler
// under a name; using a renderer installs both on the scene.
#pragma once
#include "base/tvk_types.h"

class tvkIllum_api;

class tvkImage_sampler
{
  public:
    virtual ~tvkImage_sampler();
    virtual const char* name() const = 0;
    // Renders the scene's image; non-zero when it was stopped.
    virtual int render(tvkScene* scene) = 0;
    // Called when the sampler starts (before render); 0 = go on.
    virtual int start(tvkScene* scene);
};

void tvk_add_image_sampler(tvkScene* scene, tvkImage_sampler* sampler);
// The current renderer's sampler, or nullptr.
tvkImage_sampler* tvk_get_image_sampler(tvkScene* scene);
// Registers (or replaces) a renderer: an illumination and a sampler under a name.
void tvk_add_renderer(tvkScene* scene, const char* name, tvkIllum_api* illum, tvkImage_sampler* sampler);
// Installs the named renderer's pair; false for an unknown name.
bool tvk_use_renderer(tvkScene* scene, const char* name);
// Looks a renderer up without installing it.
bool tvk_find_renderer(tvkScene* scene, const char* name, tvkIllum_api** illum, tvkImage_sampler** sampler);
