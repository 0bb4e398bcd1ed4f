// Engine lifecycle: one engine per render-API object, several per process. Each engine
// owns one scene and the scene's render object.
#pragma once
#include <memory>

#include "base/tvk_types.h"

class tvkEngine
{
  public:
    tvkEngine();
    ~tvkEngine();
    tvkEngine(const tvkEngine&) = delete;
    tvkEngine& operator=(const tvkEngine&) = delete;

    tvkScene* scene() const { return m_scene.get(); }
    tvkRender* render() const { return m_render.get(); }

  private:
    std::unique_ptr<tvkScene> m_scene;
    std::unique_ptr<tvkRender> m_render;
};

// New engine (argument reserved, 0), or nullptr.
tvkEngine* tvk_init(int reserved);
// Releases the engine and its scene.
void tvk_exit(tvkEngine* engine, int reserved);
tvkRender* tvk_get_render(tvkEngine* engine);
// The render object lives as long as its engine; this releases what it holds for a run.
void tvk_free_render(tvkRender* render);
tvkRender* tvk_get_scene_render(tvkScene* scene);
