// The procedural textures: a pattern value in [0, 1] computed at a surface point, mixing two
// colours (three for the weave) or, in a bump slot, standing for a height. Solid patterns
// work in texture space (the placement, divided by "scale"); the woven and brushed ones on
// the coordinates of their "uvmap_projection" with the uvmap scale, shift and angle.
// Deterministic: the same point always gives the same value.
#pragma once
#include "math/tvk_matrix.h"
#include "math/tvk_vector.h"
#include "render/tvk_texture_map.h"

class tvkProcedural_texture
{
  public:
    enum Kind : int {
        kBrushed,
        kWorley,
        kWeave,
        kColourGradient,
        kCurvature,
        kCarbon,
        kGranite,
        kLeather,
        kMarble,
        kFractalNoise,
        kNoise,
        kScratches,
        kWood
    };
    // The kind named by a shader type ("tvk_marble" ...); false for any other type.
    static bool kind_of(const char* type, Kind& kind);

    explicit tvkProcedural_texture(Kind kind);

    Kind kind;
    tvkVectorf colour1{1.f, 1.f, 1.f}, colour2{0.f, 0.f, 0.f};
    tvkVectorf colour3{0.f, 0.f, 0.f}; // the weave's gap colour (colour1, colour2: u, v threads)
    float scale = 1.f;                 // object units per pattern unit (solid patterns)
    float bump_height = 0.1f;          // height of the pattern's full value in a bump slot
    // Pattern parameters, by kind: brushed length and density, weave thread width, marble
    // veins, wood ring spacing and grain, cellular jitter, scratch density, curvature radius.
    float parameter1 = 0.5f, parameter2 = 0.5f;
    int octaves = 6;     // fractal noise
    int direction = 1;   // colour gradient: 0 u, 1 v, 2 w of texture space
    tvkMatrix placement; // object space to texture space
    // Coordinates of the woven and brushed patterns: projection, uvmap scale, shift, angle.
    tvkTexture_map surface{{}, 0, 0};

    // Works out the pattern's mean colour, which lookups over a wide footprint give. Call once
    // the parameters are set; without it wide footprints are averaged by samples alone.
    void prepare();
    tvkVectorf mean_colour() const { return mean_colour_; }

    // Pattern value in [0, 1] at a point.
    float pattern(const tvkTexture_point& at) const;
    // The colour there: between colour1 (value 0) and colour2 (value 1); the weave's own three.
    // Filtered over the point's footprint: averaged over a disc of its width where that covers
    // more than half a detail, turning into the mean colour as it covers many details in
    // every direction.
    tvkVectorf colour(const tvkTexture_point& at) const;
    // The colour at the point itself, unfiltered.
    tvkVectorf point_colour(const tvkTexture_point& at) const;
    // The footprint's width in units of the pattern's detail, along the surface direction where
    // the details are finest and where they are coarsest (both 0: no detail to filter, or no
    // footprint).
    void footprint_details(const tvkTexture_point& at, double& finest, double& coarsest) const;
    // n bent by the pattern as a height field of bump_height x strength (object space, unit),
    // flattened as the footprint covers many of the pattern's structures.
    tvkVector perturb_normal(const tvkTexture_point& at, float strength) const;

  private:
    float solid_pattern(const tvkVector& q) const;
    float woven_pattern(float s, float t, int* thread) const;
    tvkVectorf woven_colour(float s, float t) const;
    bool woven() const { return kind == kBrushed || kind == kCarbon || kind == kWeave; }
    // Size of a solid pattern's finest detail, in pattern units.
    double solid_detail() const;
    // Size of the pattern's largest structure (over which it averages out), in details.
    double structure_details() const;
    // How far a footprint of `coarsest` details in its coarsest direction has turned into the
    // mean (0 to 1), and that share at a point.
    double mean_share(double coarsest) const;
    double toward_mean(const tvkTexture_point& at) const;
    // Pattern-space coordinates of a point (scaled so that one unit is the finest detail);
    // false where the pattern is not defined.
    bool detail_coordinates(const tvkTexture_point& at, tvkVector& q) const;

    tvkVectorf mean_colour_{0.5f, 0.5f, 0.5f};
    bool prepared_ = false;
};

// Gradient noise in about [-1, 1] (0 at integer lattice points).
double tvk_gradient_noise(const tvkVector& p);
