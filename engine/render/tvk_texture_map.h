// An image texture on a material's colour: the picture, how it is projected onto the surface
// and placed (placement matrix, scale, shift, angle), and how its values are adjusted
// (brightness, contrast, modulation by the material's colour). Lookups repeat the picture
// and filter it: bilinear at the sharpest, trilinear through a box-filtered pyramid when the
// ray's footprint covers more than a texel.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/tvk_matrix.h"
#include "math/tvk_vector.h"

class tvkCamera_rays;

enum tvkProjection : int {
    tvkPROJECT_PLANAR_X = 0,
    tvkPROJECT_PLANAR_Y = 1,
    tvkPROJECT_PLANAR_Z = 2,
    tvkPROJECT_UV = 3,
    tvkPROJECT_BOX = 4,
    tvkPROJECT_SPHERICAL = 5,
    tvkPROJECT_CYLINDRICAL = 6,
    tvkPROJECT_CAMERA = 7,
    tvkPROJECT_PLANAR_NORMAL = 8, // labels: along texture-space x, picture on (y, z)
    tvkPROJECT_MATCAP = 9,
    tvkPROJECT_MATCAP_VCOL = 10,
    tvkPROJECT_MATCAP_TEX = 11
};

// Where a texture is looked up.
struct tvkTexture_point {
    tvkVector p, n;         // object space; n unit, on the side being shaded
    float u = 0.f, v = 0.f; // the mesh's texture coordinates (has_uv)
    bool has_uv = false;
    // Gradients of u and v on the surface (object space; zero when unknown): UV-mapped bump
    // tangents and footprints.
    tvkVector grad_u, grad_v;
    // World position and normal, and the render camera: camera and MatCap projections.
    tvkVector world_p, world_n;
    const tvkCamera_rays* camera = nullptr;
    // Width of the ray's footprint on the surface, object units (0: sharpest lookup).
    double footprint = 0.0;
    // Mean curvature of the surface there (1 / radius, positive where convex); computed only
    // for the patterns that ask for it.
    float curvature = 0.f;
};

class tvkTexture_map
{
  public:
    // rgb: width * height * 3 linear floats, bottom row first.
    tvkTexture_map(std::vector<float> rgb, int width, int height);
    // An 8-bit picture kept 8-bit: width * height pixels of `channels` bytes (3, or 4 where the
    // fourth is a label's straight coverage), bottom row first. srgb: colour bytes are
    // sRGB-encoded (decoded on read), else they are values v / 255. The pyramid is 8-bit too.
    tvkTexture_map(std::vector<uint8_t> pixels, int width, int height, int channels, bool srgb);
    // Makes the picture a label laid over the surface's own colour: alpha holds width * height
    // straight coverage values. Colour is kept premultiplied so filtering never bleeds the
    // colour of uncovered texels into the edge. Ignored when the size does not match.
    void set_alpha(const std::vector<float>& alpha);
    bool has_alpha() const { return !levels_.empty() && levels_[0].has_alpha(); }
    // The picture multiplied in by projection 11 ("MatCap * Tex"), looked up on the mesh's
    // texture coordinates (the box projection without them).
    void set_second(std::vector<float> rgb, int width, int height);
    void set_second(std::vector<uint8_t> pixels, int width, int height, int channels, bool srgb);

    int projection = tvkPROJECT_BOX;
    float scale_u = 1.f, scale_v = 1.f; // object units per repeat (turns for angles); negative mirrors
    float shift_u = 0.f, shift_v = 0.f; // in repeats
    float angle = 0.f;                  // degrees
    bool wrap = true;                   // repeat (else clamp to the edge)
    // Object space to texture space, applied before the projection.
    tvkMatrix placement;
    // Planar projections (0, 1, 2, 8): false shows the picture only where the surface faces
    // the projection's positive axis; elsewhere the map gives default_colour.
    bool two_sided = true;
    // Where the map shows no picture (outside it without wrap, the back of a one-sided
    // planar map) it gives this colour, or for a label the surface's own colour.
    tvkVectorf default_colour{0.f, 0.f, 0.f};
    float colour_scale = 1.f; // brightness: multiplies the picture
    float contrast = 1.f;     // about 0.5: 0.5 + (c - 0.5) * contrast, at least 0
    bool modulate = false;    // the picture times default_colour
    // Height a bump picture's full white stands for (times the bump slot's strength).
    float texture_depth = 1.f;
    // Pyramid level offset of filtered lookups ("texture filter" 4 is sharper than 3).
    float lod_bias = 0.f;

    // Colour at an object-space point with its object-space normal; uv are the mesh's own
    // texture coordinates when it has them (has_uv).
    tvkVectorf lookup(const tvkVector& p, const tvkVector& n, float u, float v, bool has_uv) const;
    tvkVectorf lookup(const tvkTexture_point& at) const;
    // The colour a surface of colour `below` shows there: the picture, or for a label the
    // label over `below` by its coverage.
    tvkVectorf shade(const tvkVectorf& below, const tvkVector& p, const tvkVector& n, float u, float v,
                     bool has_uv) const;
    tvkVectorf shade(const tvkVectorf& below, const tvkTexture_point& at) const;
    // An overlay's colour: the picture's straight (not premultiplied) colour, adjusted;
    // default_colour where the map shows no picture.
    tvkVectorf colour(const tvkTexture_point& at) const;
    // Where an overlay lies: 0 outside the picture (no wrap) or on the back of a one-sided
    // map; else by mode 1 the alpha (1 without one), 2 the colour's luminance, 3 one minus it,
    // anything else 1.
    float coverage(const tvkTexture_point& at, int mode) const;
    // Colour at texture coordinates before placement (0..1 covers the picture once); for a
    // label, premultiplied colour with its coverage in *alpha. width: footprint in picture
    // units (0: bilinear on the full picture).
    tvkVectorf sample(float s, float t, float* alpha = nullptr, float width = 0.f) const;

    // Normal perturbed by the picture as a bump map, in object space. n: the surface normal
    // (unit, on the side being shaded); grad_u, grad_v: gradients of the mesh's u and v on the
    // surface (zero without texture coordinates). A tangent-space normal map (normal_map) bends
    // n by (2 rgb - 1) with its x and y scaled by `strength`; a height map displaces the surface
    // by strength x texture_depth x luminance along n.
    tvkVector perturb_normal(const tvkVector& p, const tvkVector& n, float u, float v, bool has_uv,
                             const tvkVector& grad_u, const tvkVector& grad_v, bool normal_map,
                             float strength) const;
    // The same at a texture point (p, n, u, v, has_uv, grad_u, grad_v), with the picture read
    // filtered over the point's footprint: the normals (or slopes) under it averaged, so that a
    // bumpy picture seen from afar flattens instead of aliasing.
    tvkVector perturb_normal(const tvkTexture_point& at, bool normal_map, float strength) const;
    int width() const { return levels_.empty() ? 0 : levels_[0].width; }
    int height() const { return levels_.empty() ? 0 : levels_[0].height; }
    int level_count() const { return int(levels_.size()); }
    // Bytes the pixels take, pyramid and second picture included.
    size_t memory_bytes() const;

    // (s, t) in the picture before filtering, from a surface point. False where the map shows
    // no picture there (the back of a one-sided planar map).
    bool coordinates(const tvkTexture_point& at, float& s, float& t) const;
    void coordinates(const tvkVector& p, const tvkVector& n, float u, float v, bool has_uv, float& s,
                     float& t) const;

  private:
    struct Level {
        int width = 0, height = 0;
        std::vector<float> rgb; // linear colour (premultiplied for a label)
        std::vector<float> alpha;
        // Or 8-bit: byte_channels interleaved, straight colour, coverage linear.
        std::vector<uint8_t> bytes;
        int byte_channels = 0;
        const float* decode = nullptr; // colour byte -> linear value
        bool has_alpha() const { return !alpha.empty() || byte_channels == 4; }
    };
    static Level byte_level(std::vector<uint8_t> pixels, int width, int height, int channels, bool srgb);
    void build_levels();
    void build_byte_levels();
    bool project(int mode, const tvkTexture_point& at, bool one_sided, float& s, float& t) const;
    // (s, t) repeated into [0, 1) (or clamped to [0, 1] without wrap); non-finite ones to 0.
    void into_picture(float& s, float& t) const;
    tvkVectorf bilinear(const Level& level, float s, float t, float* alpha) const;
    // The same for (s, t) already brought into the picture.
    tvkVectorf bilinear_inside(const Level& level, float s, float t, float* alpha) const;
    static tvkVectorf bilinear_bytes(const Level& level, const std::array<size_t, 4>& index,
                                     const std::array<float, 4>& weight, float* alpha);
    // Width of the footprint in picture units (s and t) at a point, from its surface width.
    float picture_width(const tvkTexture_point& at, float s, float t) const;
    tvkVectorf adjusted(const tvkVectorf& picture) const;
    // The adjusted (filtered) picture at a point whose picture coordinates are (s, t).
    tvkVectorf picture_at(const tvkTexture_point& at, float s, float t) const;
    // Gradients of s and t on the surface (normal n) for the planar and box projections (mode),
    // which are linear in the point, and the two tangents they were measured along. False for
    // the other projections.
    bool planar_gradients(int mode, const tvkVector& n, tvkVector& grad_s, tvkVector& grad_t, tvkVector& e1,
                          tvkVector& e2) const;

    std::vector<Level> levels_; // [0] the picture, then halved by box filtering down to 1 x 1
    Level second_;
};
