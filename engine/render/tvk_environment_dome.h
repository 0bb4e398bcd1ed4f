// The studio environment as a finite dome instead of a sphere at infinity: a sphere of a given
// radius whose centre (where the picture was taken from) stands at a height above the studio
// floor, optionally cut flat by the floor. What a ray sees of the environment is then the
// picture along the direction from that centre to where the ray leaves the dome, so the
// picture's own ground lies on the floor under the model instead of sliding with the camera.
#pragma once
#include "math/tvk_vector.h"

class tvkEnvironment_dome
{
  public:
    // radius: of the dome (scene units; 0 or less: the environment stays at infinity);
    // height: the centre's height above the floor as a share of the radius (kept within
    // [0.01, 1]); floor: y of the studio floor; flatten: the floor closes the dome.
    void set(double radius, double height, double floor, bool flatten);
    bool enabled() const { return radius_ > 0.0; }
    double radius() const { return radius_; }
    const tvkVector& centre() const { return centre_; }
    double floor() const { return floor_; }
    bool flatten() const { return flatten_; }

    // The direction to look the environment up along for a ray from origin along direction
    // (unit). The ray's own direction when the dome is off or the origin lies outside it.
    tvkVector lookup_direction(const tvkVector& origin, const tvkVector& direction) const;

  private:
    double radius_ = 0.0;
    tvkVector centre_{0, 0, 0};
    double floor_ = 0.0;
    bool flatten_ = false;
};
