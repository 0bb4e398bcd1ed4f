// Editable copies of engine parameters: a tvkShader_edit holds a material's shader tree
// (one entry per editable parameter, sub-shaders as nested edits), a tvkInstaller_edit an
// animation installer's parameters. The GUI changes the copied values; the render thread
// writes them back between passes (apply) and deletes the edit when asked.
#pragma once
#include <string>
#include <vector>

#include "tvkShader_edit_parm.h"
#include "base/tvk_types.h"

class tvkShader_edit
{
  public:
    enum Flag : int {
        SecondSlot = 1,  // set by the caller: the shader also fills the material's second slot
        HasColor = 2,    // some entry has "-color-"
        HasSpecular = 4, // some entry has "-specular-"
        NotLight = 8,    // the shader is not a light shader
    };

    tvkShader_edit() = default;
    ~tvkShader_edit();
    tvkShader_edit(const tvkShader_edit&) = delete;
    tvkShader_edit& operator=(const tvkShader_edit&) = delete;

    // Edit of shader (the material's own shader when null); null without a shader.
    static tvkShader_edit* build(tvkMaterial* material, tvkShader* shader);
    // Deep copy: entries, matrix copies, nested edits.
    tvkShader_edit* clone() const;
    // Makes the edit's shader the material's and writes the values back. Returns whether
    // the lighting changed (a light shader came or went, or a light shader was edited).
    bool apply(tvkRay* ray);
    // The entry of a parameter name, or null.
    tvkShader_edit_parm* entry(const char* name);

    tvkMaterial* material = nullptr;
    tvkShader* shader = nullptr;
    std::string attributes;
    std::vector<tvkShader_edit_parm> entries;
    int count = 0;
    int flags = 0;
    int further = 0; // kept by copies for the caller

  private:
    static tvkShader_edit* build_tree(tvkMaterial* material, tvkShader* shader, int depth);
    void write_values() const;
};

class tvkInstaller_edit
{
  public:
    tvkInstaller_edit() = default;
    ~tvkInstaller_edit();
    tvkInstaller_edit(const tvkInstaller_edit&) = delete;
    tvkInstaller_edit& operator=(const tvkInstaller_edit&) = delete;

    // Edit of the installer parameters of an animation; null without one.
    static tvkInstaller_edit* build(tvkAnimation* owner);
    tvkInstaller_edit* clone() const;
    // Copies the values back into the owner's parameter block.
    void apply() const;
    tvkShader_edit_parm* entry(const char* name);

    tvkAnimation* owner = nullptr;
    std::vector<tvkShader_edit_parm> entries;
};

// Whether shader is one of the light shaders ("tvk_mesh_light", "tvk_point_light",
// "tvk_ies_light").
bool tvkShader_is_light(const tvkShader* shader);
