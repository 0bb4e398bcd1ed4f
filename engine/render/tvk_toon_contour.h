// Where a "tvk_toon" surface shows its contour colour. A line of the contour width runs along
// the silhouette (on the surface's side of it), along interior edges where the surface folds
// by more than the contour angle and along the borders of other materials (centred on the
// edge). Curved silhouettes are found from the surface's curvature; every contour is found
// by probe rays from the ray's origin through a ring around the hit, the ring turned by a
// sample value so that the pixel's samples together draw a smooth line.
#pragma once

class tvkRender_scene;
struct tvkRender_material;
struct tvkSurface_hit;
class tvkVector;

// cone_width: the ray's footprint at the hit (0: no pixel size known, so contours measured in
// pixels are off); u_ring in [0, 1) turns the probe ring.
bool tvk_toon_contour(const tvkRender_scene& scene, const tvkRender_material& toon, const tvkSurface_hit& hit,
                      const tvkVector& wo, double cone_width, float u_ring);
