// One ambient record: the indirect irradiance computed at a surface point, with its gradients,
// dominant directions and validity radius. The same 188 bytes are the records of the ambient
// cache file "tvkA".
#pragma once
#include <cstdint>

struct tvkAmbient_record {
    float importance;     // the hit's importance, at most 1, at least 0.05 once computed
    int32_t depth;        // diffuse depth: 0, 1 or 2 once inserted
    float scaled_radius;  // gradient-limited harmonic radius times the accuracy
    float inverse_radius; // 1/R of the final radius
    float position[3];
    float normal[3];                    // the hit's shading axis N
    float geometric_normal[3];          // Ng
    float translational_gradient[3][3]; // per channel R, G, B: an x, y, z vector
    float rotational_gradient[3][3];
    float irradiance[3];   // already multiplied by pi
    float backside[3];     // radiance seen behind the surface
    float direction[3][3]; // per channel, of length 1/(|N·d̂| + 0.001)
    float origin_mark;     // 0 computed in this render, -1 loaded from a file
};
static_assert(sizeof(tvkAmbient_record) == 188, "ambient records are 188 bytes");
