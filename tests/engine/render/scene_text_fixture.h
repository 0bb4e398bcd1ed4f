// A scene written as scene-file text, parsed by a fresh engine and prepared for tracing; the
// file and the engine go when the object does.
#pragma once
#include <string>

class tvkEngine;
class tvkScene;

class Scene_text
{
  public:
    Scene_text() = default;
    ~Scene_text();
    Scene_text(const Scene_text&) = delete;
    Scene_text& operator=(const Scene_text&) = delete;

    // Writes the scene-file header and `body`, parses it and prepares a width x height render.
    // False (with a test failure) when any step fails.
    bool load(const std::string& body, int width = 32, int height = 32);
    tvkScene* scene() const { return scene_; }

    // An object of two triangles (corners: 12 numbers, wound 0 1 2, 0 2 3) with a material of
    // its own (the shader text and material id given).
    static std::string quad(const char* name, const char* corners, const char* shader, int id);

  private:
    std::string path_;
    tvkEngine* engine_ = nullptr;
    tvkScene* scene_ = nullptr;
};
