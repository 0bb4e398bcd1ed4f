// The probe ray of the realtime view's context menu: realtime rendering is paused, the
// scene is traced without bounces under an illumination that gives no direct light and a
// constant irradiance of π (so a surface shows its own reflectance), and the ray of a pick
// at pixel (0, 0) is handed out. One probe may be open at a time in the process.
#pragma once
#include "base/tvk_types.h"

class tvkRT_api;
class tvkIllum_api;

// The picked ray, or null when the API has no scene or another probe is open.
tvkRay* tvkRT_begin_probe_ray(tvkRT_api* api);
// Puts the trace level and illumination back and resumes rendering; 1 when a probe was open.
int tvkRT_end_probe_ray(tvkRT_api* api);
// The illumination a probe installs.
tvkIllum_api* tvkRT_probe_illumination();
