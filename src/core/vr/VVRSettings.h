// Turntable output settings stored with a scene.
#pragma once
#include <QString>

struct tvkRT_settings;

class VVRSettings
{
  public:
    enum Type { Animation = 6 };

    VVRSettings();

    // Reads the settings from the scene text the realtime settings carry. Turntable
    // output is not built yet: the settings stay disabled.
    bool load(const tvkRT_settings& settings);

    bool enabled = false;
    int type = 0;
    QString imageExtension = QStringLiteral("jpg");
    float colors[3] = {0.0f, 0.0f, 0.0f};
    bool ibooksNotice = false;
};
