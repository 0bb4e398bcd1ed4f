// An engine of a test's own, ended with the test: its scene and scene builder.
#pragma once
#include "api/tvk_engine.h"
#include "api/tvk_render.h"

struct Scene_test_engine {
    tvkEngine* engine = tvk_init(0);
    ~Scene_test_engine() { tvk_exit(engine, 0); }
    tvkScene* scene() const { return engine->scene(); }
    tvkScene_builder& builder() const { return *tvk_get_render(engine)->scene_builder(); }
};
