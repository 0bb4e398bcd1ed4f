/*
 * Loading ignores its argument, clears enabled and reports false every time.
 */
#include "VVRSettings.h"

VVRSettings::VVRSettings() = default;

bool VVRSettings::load(const tvkRT_settings&)
{
    enabled = false;
    return false;
}
