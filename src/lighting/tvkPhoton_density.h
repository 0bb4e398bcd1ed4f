// The density estimate of irradiance from a photon map at a surface point, shared by the photon
// irradiance cache and visual importance: up to n photons near the point, those off the
// surface's plane or facing away dropped, the rest weighted towards the centre.
#pragma once

class tvkPhoton_map;
class tvkRay;

struct tvkPhoton_density {
    float irradiance[3] = {0.f, 0.f, 0.f};
    int kept = 0;                 // photons that passed the plane tests
    double inverse_lengths = 0.0; // sum of the front photons' inverse segment lengths
    bool estimated = false;       // more than 2 photons kept: irradiance is valid
};

tvkPhoton_density tvk_photon_density(const tvkPhoton_map& map, int count, const tvkRay& hit);
