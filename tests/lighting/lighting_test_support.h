// Helpers of the final-render lighting tests: a scene parsed from text and prepared, with an
// illumination that stores photon hits through tvkPhoton_maps, and the replay of a fuzz corpus.
#pragma once
#include <string>

#include "ScratchFolder.h"
#include "render/tvk_illum_api.h"
#include "base/tvk_types.h"

class tvkEngine;
class tvkOptions;

// Passes every photon hit the engine reports to the store rule of the photon maps.
class Storing_illum : public tvkIllum_api
{
  public:
    void store_photon(const float power[3], tvkRay* hit) override;
};

// The scene text written to a scratch folder, parsed and prepared for an image of the given
// size, with a Storing_illum installed; ok() tells whether all of that worked.
class Parsed_scene
{
  public:
    Parsed_scene(const std::string& text, int width, int height);
    ~Parsed_scene();
    Parsed_scene(const Parsed_scene&) = delete;
    Parsed_scene& operator=(const Parsed_scene&) = delete;

    bool ok() const { return scene != nullptr; }
    tvkScene* scene = nullptr;
    tvkOptions* options = nullptr;
    ScratchFolder folder{"vistrel_lighting"};

  private:
    tvkEngine* engine = nullptr;
    Storing_illum illum;
};

// Reads every file of the folder with read; returns how many there were.
int replay_corpus(const std::string& folder, void (*read)(const char* path));
