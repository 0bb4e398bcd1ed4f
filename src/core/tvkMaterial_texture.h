// One texture-map slot or label of the edited material: the texture shader's edit and the
// values the map and label pages show. A plain record with value semantics.
#pragma once
#include "math/tvk_matrix.h"

#include <QString>

#include <cstdint>
#include <vector>

class tvkShader_edit;
struct tvkShader_edit_parm;

// Projection codes of maps and labels ("project" of image maps, "uvmap_projection" of
// procedural ones).
enum VTextureProjection : int {
    ProjectionPlanarX = 0,
    ProjectionPlanarY = 1,
    ProjectionPlanarZ = 2,
    ProjectionUV = 3,
    ProjectionBox = 4,
    ProjectionSpherical = 5,
    ProjectionCylindrical = 6,
    ProjectionCamera = 7,
    ProjectionPlanar = 8, // a label's normal projection
    ProjectionMatCap = 9,
    ProjectionMatCapVertexColor = 10,
    ProjectionMatCapTexture = 11,
};

class tvkMaterial_texture
{
  public:
    // Opacity modes of an overlay that uses the map's alpha.
    enum OpacityMode : int { OpacityAlpha = 1, OpacityColor = 2, OpacityInverseColor = 3 };

    tvkMaterial_texture() = default;

    // Puts every field back to its default. The record only points at its edit: the material
    // manager owns the edits (in its tree, or kept loose until linked).
    void reset();
    // The parameter entries of the texture shader's edit (a procedural map's own parameters),
    // edited in place; null without an edit.
    std::vector<tvkShader_edit_parm>* edit_parameters() const;

    tvkShader_edit* edit = nullptr;            // the texture shader's edit
    tvkShader_edit* procedural_edit = nullptr; // the edit a procedural map was read from
    QString path;                              // image file, or the procedural shader's type name
    QString path2;                             // second image file
    QString shader_name;                       // procedural shader type as read
    tvkMatrix placement;                       // object to texture space
    float scale_u = 1.0f;
    float scale_v = 1.0f;
    float shift_u = 0.0f;
    float shift_v = 0.0f;
    float angle = 0.0f;
    float contrast = 1.0f;
    float texture_depth = 1.0f;
    bool repeat = true;
    bool two_sided = true;
    bool flip_u = false;
    bool flip_v = false;
    int projection = ProjectionBox;
    float color_scale = 1.0f; // the map pages' Brightness (the picture's multiplier)
    float bump_scale = 1.0f;
    float specular[3] = {0.0f, 0.0f, 0.0f}; // a label's specular colour
    float ior = 1.5f;                       // a label's refraction index
    int32_t dpi = 0;
    bool normal_map = false;
    bool enabled = false;
    bool scale_locked = true;
    bool modulate = false;
    int image_width = 1;
    int image_height = 1;
    int opacity_mode = OpacityColor;
    bool use_alpha = false; // the overlay uses the map's alpha (marks the opacity overlay)
    bool sync = true;
    bool procedural = false;
    bool replaced = false; // edit is a new procedural shader; the old one goes at the next write
    // Values of the material pages that have no texture parameter of their own.
    float intensity = 1.0f;
    bool visible = true;
    bool blend_with_color = false;
};
