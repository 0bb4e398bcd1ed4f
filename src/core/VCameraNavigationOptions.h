#pragma once

// The configuration values navigation reads, handed over by whoever owns the configuration
// (and again whenever it changes).
struct VCameraNavigationOptions {
    bool undoCameraMovements = false;
    bool spaceNavigatorModelMode = false;
    float spaceNavigatorSensitivity = 0.5f;
    bool spaceNavigatorMajorAxis = true;
};
