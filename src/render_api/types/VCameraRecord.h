// The camera description the application and the render API exchange: a plain record,
// world space, copied byte for byte (undo elements keep whole copies of it).
#pragma once
#include <cstdint>

struct VCameraRecord {
    // Bits of `flags`.
    enum Flag : uint32_t {
        Locked = 0x1,
        Active = 0x2,
        Deleted = 0x4,
        Unlisted = 0x8,
        Viewset = 0x10, // the camera keeps its own environment and realtime settings
    };

    float position[3] = {0.0f, 0.0f, 0.0f};
    float direction[3] = {0.0f, 0.0f, 1.0f};
    float up[3] = {0.0f, 1.0f, 0.0f};
    float lookAt[3] = {0.0f, 0.0f, 0.0f};
    float fieldOfView = 45.0f; // full angle, degrees
    float distance = 0.0f;     // to the look-at point; orthographic: the view's scale
    float focalLength = 0.0f;  // millimetres (36 mm frame)
    float fStop = 1.4f;
    float focusDistance = 5.0f;
    uint32_t flags = 0;
    uint8_t orthographic = 0;
    uint8_t depthOfField = 0;
    uint8_t hasLookAt = 0; // lookAt holds a chosen point
};
