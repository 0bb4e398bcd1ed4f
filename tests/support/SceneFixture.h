// Builds an engine scene hierarchy through the engine's scene builder: nested groups with
// flags and names, scene-set groups, instances with materials and triangles, lights,
// animations and cameras. Calls nest like the hierarchy: group(...) ... end().
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class tvkAnimation;
class tvkEngine;
class tvkGroup;
class tvkLight;
class tvkObject;
class tvkScene;
class tvkScene_builder;

class SceneFixture
{
  public:
    SceneFixture();
    ~SceneFixture();
    SceneFixture(const SceneFixture&) = delete;
    SceneFixture& operator=(const SceneFixture&) = delete;

    tvkScene* scene() const;
    tvkScene_builder& builder() const;

    // Opens a group under the current one; sceneSet names a scene set ("model set").
    tvkGroup* group(const char* name, int32_t flags = 0, const char* sceneSet = nullptr);
    void end();
    // An instance of a quad mesh of `triangles` triangles (0 or more) with the named material
    // (defined on first use; nullptr for none).
    tvkObject* instance(const char* name, const char* material = "Paint", int triangles = 2);
    tvkLight* light(const char* name, const char* material = "Lamp");
    // An animation on the current group (or, inside object(), on the object).
    tvkAnimation* animation(const char* installer, const char* name, int groupId = -1);
    void camera(const char* name, int32_t flags = 0);
    // Ends the batch; the hierarchy is then complete.
    void finish();

    int materialId(const char* name) const;
    tvkGroup* root() const;
    // Gives the named material, when it is first used, that base shader instead of tvk_plastic.
    void setMaterialShader(const char* material, const char* shader) { shaders[material] = shader; }

  private:
    void useMaterial(const char* name);

    tvkEngine* engine;
    bool open = false;
    std::map<std::string, bool> defined;
    std::map<std::string, std::string> shaders;
    std::vector<tvkGroup*> groups;
};
