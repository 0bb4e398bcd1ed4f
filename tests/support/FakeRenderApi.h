// A render API whose camera calls are answered from a table and recorded, over an engine
// scene whose bounding box the test sets.
#pragma once
#include "VCameraRecord.h"
#include "tvkRT_api.h"
#include "render_api/tvkRT_api_base.h"
#include "tvkRT_pick.h"
#include "api/tvk_engine.h"
#include "scene/tvk_scene.h"

#include <map>
#include <string>
#include <vector>

class FakeRenderApi : public tvkRT_api_base
{
  public:
    FakeRenderApi() : tvkRT_api_base(tvkRT_create_api()), engine(tvk_init(0)) { setBounds(0, 0, 0, 0, 0, 0); }
    ~FakeRenderApi() override
    {
        tvkRT_free_api(inner());
        tvk_exit(engine, 0);
    }

    void setBounds(double x0, double y0, double z0, double x1, double y1, double z1)
    {
        tvkScene* s = engine->scene();
        s->bounds_min[0] = x0;
        s->bounds_min[1] = y0;
        s->bounds_min[2] = z0;
        s->bounds_max[0] = x1;
        s->bounds_max[1] = y1;
        s->bounds_max[2] = z1;
    }

    // Named cameras; "" is the engine's current camera (asked for without a name).
    std::map<std::string, VCameraRecord> cameras;
    std::vector<std::string> used;
    std::vector<VCameraRecord> updates;
    int waits = 0;
    int hitX = -1;
    int hitY = -1;
    tvkRT_pick hit;
    bool paused = false;

    bool get_camera(const char* name, VCameraRecord* record) override
    {
        const auto found = cameras.find(name ? name : "");
        if (found == cameras.end())
            return false;
        *record = found->second;
        return true;
    }
    bool use_camera(const char* name) override
    {
        used.emplace_back(name);
        return cameras.count(name) > 0;
    }
    bool update_active_camera(const VCameraRecord* record) override
    {
        updates.push_back(*record);
        return true;
    }
    bool wait_for_commands() override
    {
        ++waits;
        return true;
    }
    bool is_paused() override { return paused; }
    // A hit at pixel (hitX, hitY) only.
    bool pick(int x, int y, tvkRT_pick* result) override
    {
        if (x != hitX || y != hitY)
            return false;
        *result = hit;
        return true;
    }
    tvkScene* scene() override { return engine->scene(); }

  private:
    tvkEngine* engine;
};
