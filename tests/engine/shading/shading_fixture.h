// An engine with its scene, scene text read into it, and small image files in a scratch
// folder that is on the engine's search path.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "base/tvk_types.h"

class Shading_engine
{
  public:
    Shading_engine();
    ~Shading_engine();
    tvkScene* scene() const;
    // Reads scene text into the scene; false when the reader fails.
    bool read(const std::string& text) const;

  private:
    tvkEngine* engine_;
};

class Image_folder
{
  public:
    Image_folder(); // made and put on the search path
    ~Image_folder();
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // A width × height 8-bit picture of one colour (P6).
    void write_ppm(const std::string& name, int width, int height, const unsigned char rgb[3]) const;
    // A width × height float picture of one colour (PFM).
    void write_pfm(const std::string& name, int width, int height, const float rgb[3]) const;
    // A float picture from width × height × 3 values, bottom row first (as PFM stores them).
    void write_pfm_pixels(const std::string& name, int width, int height,
                          const std::vector<float>& rgb) const;
    // A PNG that declares a width × height 8-bit RGB picture and holds no pixels: its header
    // alone, then an empty image data chunk and the end.
    void write_png_header(const std::string& name, int width, int height) const;

  private:
    std::filesystem::path path_;
};

// Scene text of a unit card (object "Card", id 4096, in group "Scene", id 4100) 5 in front of a
// 45-degree camera looking at it, up to and including the card's geometry: the caller adds the
// card's materials and closes the object and the group ("  }\n}\n"). `definitions` stands
// between the camera and the group.
std::string card_scene_head(const std::string& definitions = {});
