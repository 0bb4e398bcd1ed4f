// An image texture on a material's colour: the picture, how it is projected onto the surface
// and placed (scale, shift, angle). Lookups repeat the picture and filter bilinearly.
#pragma once
#include <vector>

#include "math/tvk_vector.h"

enum tvkProjection : int {
    tvkPROJECT_PLANAR_X = 0,
    tvkPROJECT_PLANAR_Y = 1,
    tvkPROJECT_PLANAR_Z = 2,
    tvkPROJECT_UV = 3,
    tvkPROJECT_BOX = 4,
    tvkPROJECT_SPHERICAL = 5,
    tvkPROJECT_CYLINDRICAL = 6
};

class tvkTexture_map {
public:
    // rgb: width * height * 3 linear floats, bottom row first.
    tvkTexture_map(std::vector<float> rgb, int width, int height);
    // Makes the picture a label laid over the surface's own colour: alpha holds width * height
    // straight coverage values. Colour is kept premultiplied so filtering never bleeds the
    // colour of uncovered texels into the edge. Ignored when the size does not match.
    void set_alpha(const std::vector<float>& alpha);
    bool has_alpha() const { return !alpha_.empty(); }

    int projection = tvkPROJECT_BOX;
    float scale_u = 1.f, scale_v = 1.f;   // object units per repeat (turns for angles); negative mirrors
    float shift_u = 0.f, shift_v = 0.f;   // in repeats
    float angle = 0.f;                    // degrees
    bool wrap = true;                     // repeat (else clamp to the edge)
    // Without wrap, a surface point outside the picture ([0, 1] in both coordinates) shows
    // this colour, or for a label the surface's own colour.
    tvkVectorf default_colour{0.f, 0.f, 0.f};
    float colour_scale = 1.f;

    // Colour at an object-space point with its object-space normal; uv are the mesh's own
    // texture coordinates when it has them (has_uv).
    tvkVectorf lookup(const tvkVector& p, const tvkVector& n, float u, float v, bool has_uv) const;
    // The colour a surface of colour `below` shows there: the picture, or for a label the
    // label over `below` by its coverage.
    tvkVectorf shade(const tvkVectorf& below, const tvkVector& p, const tvkVector& n, float u, float v,
                     bool has_uv) const;
    // Colour at texture coordinates before placement (0..1 covers the picture once); for a
    // label, premultiplied colour with its coverage in *alpha.
    tvkVectorf sample(float s, float t, float* alpha = nullptr) const;

    // Normal perturbed by the picture as a bump map, in object space. n: the surface normal
    // (unit, on the side being shaded); grad_u, grad_v: gradients of the mesh's u and v on the
    // surface (zero without texture coordinates). A tangent-space normal map (normal_map) bends
    // n by (2 rgb - 1) with its x and y scaled by `strength`; a height map displaces the surface
    // by strength x luminance along n.
    tvkVector perturb_normal(const tvkVector& p, const tvkVector& n, float u, float v, bool has_uv,
                             const tvkVector& grad_u, const tvkVector& grad_v, bool normal_map,
                             float strength) const;
    int width() const { return width_; }
    int height() const { return height_; }

    // (s, t) in the picture before filtering, from a surface point.
    void coordinates(const tvkVector& p, const tvkVector& n, float u, float v, bool has_uv, float& s, float& t) const;

private:

    std::vector<float> rgb_;
    std::vector<float> alpha_;
    int width_, height_;
};
