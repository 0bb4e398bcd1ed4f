// Primary rays of a camera: pinhole with four half-angles, orthographic window, or a thin lens
// for depth of field. Pixels count from the top-left corner, y down; (x + 0.5, y + 0.5) is a
// pixel's centre. The frame is world space (the camera matrix already applied).
#pragma once
#include "math/tvk_vector.h"

class tvkCamera_rays
{
  public:
    // position, viewing direction and up vector (need not be orthogonal or normalised).
    bool set_frame(const tvkVector& position, const tvkVector& direction, const tvkVector& up);
    // Half-angles in degrees: left, right, bottom, top.
    void set_perspective(float left, float right, float bottom, float top);
    // Window in camera units: left, right, bottom, top.
    void set_orthographic(float left, float right, float bottom, float top);
    // Thin lens: aperture radius (scene units, 0 = pinhole) and focus distance.
    void set_lens(double aperture_radius, double focus_distance);
    // Lens points traced per camera sample (the studio's "lens samples"; at least 1): the
    // sample's colour is their mean, so depth of field smooths at a fixed pixel sample count.
    void set_lens_samples(int count);
    // 1 for a pinhole: its rays do not depend on the lens point.
    int lens_samples() const { return aperture_ > 0.0 ? lens_samples_ : 1; }
    // Lens point k of n for a camera sample whose own lens point is (u, v): a stratified set
    // (Hammersley) shifted by (u, v), so the n points cover the lens evenly and k = 0 is (u, v).
    static void lens_point(int k, int n, float u, float v, float& lens_u, float& lens_v);
    void set_image_size(int width, int height);

    // Ray through image position (x, y) in pixels; lens_u, lens_v in [0, 1) pick the lens point.
    // The direction is normalised.
    void generate(double x, double y, float lens_u, float lens_v, tvkVector& origin,
                  tvkVector& direction) const;

    // Pixel position of a world point; false when it lies behind the camera.
    bool pixel_location(const tvkVector& point, double& x, double& y) const;

    // Ray cone of one pixel: width at the camera and spread per unit of distance (radians),
    // at the image centre.
    void pixel_cone(double& width, double& spread) const;

    bool orthographic() const { return orthographic_; }
    // A thin lens: rays depend on the lens point.
    bool has_lens() const { return aperture_ > 0.0; }
    void image_size(int& width, int& height) const
    {
        width = width_;
        height = height_;
    }
    const tvkVector& position() const { return position_; }
    const tvkVector& direction() const { return forward_; }
    const tvkVector& right() const { return right_; }
    const tvkVector& up() const { return up_; }

  private:
    // Image position → tangent-plane offsets (perspective) or window offsets (orthographic).
    void plane_offsets(double x, double y, double& h, double& v) const;

    tvkVector position_{0, 0, 0};
    tvkVector forward_{0, 0, -1}, right_{1, 0, 0}, up_{0, 1, 0};
    double tan_left_ = 0.41421356, tan_right_ = 0.41421356, tan_bottom_ = 0.41421356, tan_top_ = 0.41421356;
    double window_[4] = {-1, 1, -1, 1};
    bool orthographic_ = false;
    double aperture_ = 0.0, focus_ = 1.0;
    int lens_samples_ = 1;
    int width_ = 1, height_ = 1;
};
