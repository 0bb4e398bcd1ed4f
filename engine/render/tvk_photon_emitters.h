// Which emitting triangle a photon leaves from: one choice by power (area × radiance) over
// every emitting triangle, and one over the triangles of each emitting material, built once
// when the render scene is built. A material's group is found by the material the render
// material was made from or by its surface shader, so a photon asks no list of materials.
//
// A photon from triangle i carries flux_i / p_i, where p_i is the probability of choosing i:
// the expected power of a photon is the total flux of the group, and each triangle's share
// of the photons (and of their power) follows its power.
#pragma once
#include <unordered_map>
#include <vector>

#include "math/tvk_vector.h"
#include "math/tvk_distribution.h"

class tvkPhoton_emitters
{
  public:
    struct Emitter {
        tvkVectorf flux;                // radiant flux leaving the triangle (all its sides)
        const void* material = nullptr; // the scene-model material its render material came from
        const void* shader = nullptr;   // that material's surface shader
    };
    struct Choice {
        int emitter = -1;        // index into the list build() was given
        float probability = 0.f; // of choosing it within the group
        float reuse = 0.f;       // the choosing number stretched over the choice, in [0, 1)
    };

    // emitters in the render scene's emitter order.
    void build(const std::vector<Emitter>& emitters);
    // key: nullptr for every emitter, else a material or shader as given to build().
    bool pick(const void* key, float u, Choice& out) const;
    // Total flux of the emitters a key names (zero when none).
    tvkVectorf flux(const void* key) const;

  private:
    struct Group {
        std::vector<int> members;
        tvkDistribution1D choice;
        tvkVectorf flux;
    };
    const Group* group_of(const void* key) const;

    Group all_;
    std::vector<Group> groups_;
    std::unordered_map<const void*, int> group_index_; // material and shader keys
};
