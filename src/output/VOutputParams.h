// The display adjustments of the output view, edited in place by the effects panel.
#pragma once
#include <QColor>

struct VOutputParams {
    float gamma = 2.0f;
    float brightness = 1.0f; // the gain
    float bloomIntensity = 0.0f;
    float bloomRadius = 5.0f;
    float bloomThreshold = 0.0f;
    float vignetteIntensity = 0.0f;
    bool bloomEnabled = false;
    float hue = 0.0f;        // turn of the hue circle, 0..1
    float saturation = 1.0f; // factor
    QColor whitePoint = QColor(255, 255, 255);
};
