// A render API that publishes frames the test makes, keeps the image and environment
// settings in one record and records environment rotations; cameras and picks as the core
// tests' fake API answers them; everything else goes to a real API that was never started.
#pragma once
#include "FakeRenderApi.h"
#include "tvkRT_settings.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

class FrameApi : public FakeRenderApi
{
  public:
    FrameApi()
    {
        settings.brightness = 1.0f;
        settings.gamma = 2.2f;
        settings.environment_brightness = 1.0f;
        settings.bloom_radius = 9.0f;
    }

    // A new frame: red rises along x, green along y (row 0 is the bottom row), blue fixed.
    void publishGradient(int width, int height)
    {
        std::vector<unsigned char>& buffer = buffers[next];
        buffer.resize(size_t(width) * size_t(height) * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                unsigned char* p = &buffer[(size_t(y) * size_t(width) + size_t(x)) * 3];
                p[0] = static_cast<unsigned char>(x * 255 / (width > 1 ? width - 1 : 1));
                p[1] = static_cast<unsigned char>(y * 255 / (height > 1 ? height - 1 : 1));
                p[2] = 77;
            }
        publishedSlot = next;
        publishedSize = {width, height, 3, 1};
        next = 1 - next;
        ready = true;
    }
    // A new 8-bit frame of the given bytes (RGB, rows bottom up; in stereo, two views, the
    // right one after the left one).
    void publishBytes(int width, int height, const std::vector<unsigned char>& bytes, int views = 1)
    {
        buffers[next] = bytes;
        publishedSlot = next;
        publishedSize = {width, height, 3, views};
        next = 1 - next;
        ready = true;
    }
    // A new float frame, filled per pixel (x, y with row 0 at the bottom).
    template <typename Fill> void publishFloat(int width, int height, Fill fill)
    {
        std::vector<float>& buffer = floatBuffers[nextFloat];
        buffer.resize(size_t(width) * size_t(height) * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                fill(x, y, &buffer[(size_t(y) * size_t(width) + size_t(x)) * 3]);
        publishedFloatSlot = nextFloat;
        publishedFloatSize = {width, height, 3, 1};
        nextFloat = 1 - nextFloat;
        floatReady = true;
    }
    // A new float frame of two views (the right one after the left one), filled per view and
    // pixel (view 0 the left eye).
    template <typename Fill> void publishFloatStereo(int width, int height, Fill fill)
    {
        std::vector<float>& buffer = floatBuffers[nextFloat];
        buffer.resize(size_t(width) * size_t(height) * 3 * 2);
        for (int view = 0; view < 2; ++view)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    fill(view, x, y,
                         &buffer[((size_t(view) * height + size_t(y)) * size_t(width) + size_t(x)) * 3]);
        publishedFloatSlot = nextFloat;
        publishedFloatSize = {width, height, 3, 2};
        nextFloat = 1 - nextFloat;
        floatReady = true;
    }
    const float* floatPixelsOf(int slot) const { return floatBuffers[slot].data(); }
    int lastPublishedFloat() const { return publishedFloatSlot; }
    const float* get_float_frame(bool consume) override
    {
        if (!floatReady)
            return nullptr;
        if (consume)
            floatReady = false;
        heldSize = publishedFloatSize;
        return floatBuffers[publishedFloatSlot].data();
    }
    const unsigned char* pixelsOf(int slot) const { return buffers[slot].data(); }
    int lastPublished() const { return publishedSlot; }

    int init(const tvkRT_init_parm*) override { return 0; }
    const unsigned char* get_frame(bool consume) override
    {
        ++frameRequests;
        if (!ready)
            return nullptr;
        if (consume)
            ready = false;
        heldSize = publishedSize;
        return buffers[publishedSlot].data();
    }
    tvkRT_frame_size held_frame_size() override { return heldSize; }
    bool get_settings(tvkRT_settings* out, tvkRT_settings_mask mask, int) override
    {
        if (mask & RTSET_IMAGE_ADJUST) {
            out->brightness = settings.brightness;
            out->gamma = settings.gamma;
        }
        if (mask & RTSET_ENVIRONMENT_BRIGHTNESS)
            out->environment_brightness = settings.environment_brightness;
        if (mask & RTSET_CAMERA_EFFECTS) {
            out->camera_effects = settings.camera_effects;
            out->bloom_radius = settings.bloom_radius;
            out->bloom_intensity = settings.bloom_intensity;
            out->vignetting = settings.vignetting;
        }
        return true;
    }
    bool set_settings(const tvkRT_settings* in, tvkRT_settings_mask mask, int) override
    {
        masks.push_back(mask);
        if (mask & RTSET_IMAGE_ADJUST) {
            settings.brightness = in->brightness;
            settings.gamma = in->gamma;
        }
        if (mask & RTSET_ENVIRONMENT_BRIGHTNESS)
            settings.environment_brightness = in->environment_brightness;
        if (mask & RTSET_GRAPHICS_EFFECTS)
            graphicsEffects = in->graphics_effects != 0;
        return true;
    }
    void set_resolution(int width, int height) override { resolutions.push_back({width, height}); }
    // Records the rotation about the vertical axis in degrees (as the render context reads it
    // back: from the image of the x axis) and whether it was the fast update.
    void set_environment_transform(const double matrix[16], bool fast) override
    {
        std::copy(matrix, matrix + 16, environment);
        environmentRotations.push_back({-std::atan2(matrix[2], matrix[0]) * 57.29577951308232, fast});
    }
    bool get_environment_transform(double matrix[16]) override
    {
        std::copy(environment, environment + 16, matrix);
        return true;
    }

    tvkRT_settings settings{};
    std::vector<uint32_t> masks;
    std::vector<std::pair<int, int>> resolutions;
    std::vector<std::pair<double, bool>> environmentRotations;
    double environment[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool graphicsEffects = false;
    int frameRequests = 0;

  private:
    std::vector<unsigned char> buffers[2];
    int next = 0;
    int publishedSlot = 0;
    bool ready = false;
    tvkRT_frame_size publishedSize;
    tvkRT_frame_size heldSize;
    std::vector<float> floatBuffers[2];
    int nextFloat = 0;
    int publishedFloatSlot = 0;
    bool floatReady = false;
    tvkRT_frame_size publishedFloatSize;
};
