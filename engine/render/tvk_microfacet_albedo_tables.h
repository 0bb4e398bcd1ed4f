// The tables behind tvk_microfacet_albedo: their nodes, the values built into the program and
// the quadrature that makes them. The values are computed once, by the `tvkalbedo` tool, and
// kept as source (tvk_microfacet_albedo_data.cpp): building them at run time cost a tenth of
// a short final render. A test recomputes them and compares.
#pragma once
#include <vector>

namespace tvk_albedo_tables
{

constexpr int kMu = 24;       // nodes at mu = (i + 0.5) / kMu
constexpr int kRough = 16;    // nodes at r = j / (kRough - 1)
constexpr int kEta = 12;      // nodes at eta = 1 + 2 k / (kEta - 1) (or its inverse)
constexpr int kFresnel = 129; // mean Fresnel reflectance at eta = 1 + 2 k / (kFresnel - 1)

enum Table_id { kConductor, kCoat, kDielectricOutside, kDielectricInside, kSheen, kTableCount };

// Slices over eta: one for the white conductor and the sheen, kEta for the others.
constexpr int eta_count(int table)
{
    return table == kConductor || table == kSheen ? 1 : kEta;
}

// E at (eta k, roughness j, mu i) is e[(k * kRough + j) * kMu + i]; its cosine-weighted mean
// over mu is average[k * kRough + j].
struct Table_view {
    const float* e;
    const float* average;
};

// The values built into the program (slices past a table's eta_count are zero).
extern const float built_in_e[kTableCount][kEta * kRough * kMu];
extern const float built_in_average[kTableCount][kEta * kRough];
extern const float built_in_fresnel_average[kFresnel];

inline Table_view built_in(Table_id table)
{
    return {built_in_e[table], built_in_average[table]};
}

// The same values by quadrature (seconds of CPU).
struct Computed {
    std::vector<float> e[kTableCount];
    std::vector<float> average[kTableCount];
    std::vector<float> fresnel_average;
};
Computed compute();

} // namespace tvk_albedo_tables
