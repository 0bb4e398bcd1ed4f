// A camera context wired to a fake render API, undo manager and scene manager.
#pragma once
#include "FakeRenderApi.h"
#include "VCameraContext.h"
#include "VContext.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>

inline constexpr double kRadians = 0.017453292519943295;

// The orbit direction of an azimuth and inclination in degrees (positive looks down).
inline tvkVector orbitDirection(double azimuth, double inclination)
{
    const double a = azimuth * kRadians;
    const double i = inclination * kRadians;
    // The result has unit length; azimuth turns from +x towards +z. Azimuth 0 with inclination 30
    // gives about (0.87, -0.5, 0).
    return {std::cos(a) * std::cos(i), -std::sin(i), std::sin(a) * std::cos(i)};
}

// A record looking along the orbit direction at lookAt from `distance` away, upright.
inline VCameraRecord orbitRecord(double azimuth, double inclination, double distance, tvkVector lookAt,
                                 float fieldOfView = 60.0f)
{
    const tvkVector d = orbitDirection(azimuth, inclination);
    // Looking along +x, right is +z and up comes out as +y. At an inclination of ±90 degrees d is
    // parallel to the y axis and right has practically no length, so callers must stay short of
    // that.
    const tvkVector right = cross(d, tvkVector(0, 1, 0)).normalized();
    const tvkVector up = cross(right, d).normalized();
    // Looking along +x at the origin from distance 10 puts the camera at (-10, 0, 0).
    const tvkVector p = lookAt - d * distance;
    VCameraRecord record;
    for (int i = 0; i < 3; ++i) {
        record.position[i] = float(p[i]);
        record.direction[i] = float(d[i]);
        record.up[i] = float(up[i]);
        record.lookAt[i] = float(lookAt[i]);
    }
    record.hasLookAt = 1;
    record.fieldOfView = fieldOfView;
    return record;
}

// Byte for byte up to the last field (the padding after it is left out).
inline bool sameRecord(const VCameraRecord& a, const VCameraRecord& b)
{
    // Bits are compared, not values, so 0.0f and -0.0f count as different.
    return std::memcmp(&a, &b, offsetof(VCameraRecord, hasLookAt) + 1) == 0;
}

inline tvkVector vectorOf(const float v[3])
{
    return {v[0], v[1], v[2]};
}

inline testing::AssertionResult vectorsNear(const tvkVector& actual, const tvkVector& expected,
                                            double tolerance)
{
    // Each axis is checked on its own, and a NaN fails its comparison, so it ends in the failure
    // message.
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not within " << tolerance
           << " of (" << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

#define EXPECT_VECTOR_NEAR(actual, expected, tolerance)                                                      \
    EXPECT_TRUE(vectorsNear((actual), (expected), (tolerance)))

class CameraTest : public testing::Test
{
  protected:
    CameraTest() : undo(context), scene(context), camera(context)
    {
        context->setRealtimeApi(&api);
        context->setUndo(&undo);
        context->setSceneManager(&scene);
        scene.set_render_api(&api);
        // A box of 4 by 2 by 6 centred on (1, 1, 1), so the three axes can be told apart.
        api.setBounds(-1, 0, -2, 3, 2, 4);
        camera.setViewSize(1000, 500);
    }
    ~CameraTest() override
    {
        // The context outlives the test, but the objects it points to are members destroyed right
        // after this body, so the pointers are cleared first.
        context->setRealtimeApi(nullptr);
        context->setUndo(nullptr);
        context->setSceneManager(nullptr);
        context->setFinalRendering(false);
        context->setCameraMoving(false);
    }

    // Declared first because members are constructed in this order and undo, scene and camera take
    // the context.
    VContext* context = VContext::instance();
    FakeRenderApi api;
    VUndo undo;
    tvkScene_manager scene;
    VCameraContext camera;
};
