// Conversion between the roughness of the shading model (0 smooth … 1 rough) and the
// gloss percentage the panels show (100 mirror … 0 matte):
// g = 100 × (1 − r)^(1/p), r = 1 − (g / 100)^p, both clamped to their ranges.
#pragma once

float tvk_gloss_from_roughness(float roughness, float power);
float tvk_roughness_from_gloss(float gloss, float power);
