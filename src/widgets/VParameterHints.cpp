/*
 * Reads hints by finding an annotation's key with strstr() and scanning the numbers after it with
 * sscanf(), over a struct that already holds the defaults.
 */
#include "VParameterHints.h"

#include <cstdio>
#include <cstring>

namespace
{
// The annotation starting at its key, or null when the text has none.
const char* findAnnotation(const char* help, const char* key)
{
    return help ? std::strstr(help, key) : nullptr;
}
} // namespace

bool helpHasHint(const char* help, const char* flag)
{
    return findAnnotation(help, flag) != nullptr;
}

VFloatHints VFloatHints::parse(const char* help)
{
    VFloatHints hints;
    // sscanf() stops at the first mismatch and leaves later targets alone: "-spin,0,10-" sets
    // sliderMin 0 and sliderMax 10, and step stays 0.1.
    if (const char* spin = findAnnotation(help, "-spin"))
        std::sscanf(spin, "-spin,%g,%g,%g-\n", &hints.sliderMin, &hints.sliderMax, &hints.step);
    if (const char* limits = findAnnotation(help, "-limits"))
        std::sscanf(limits, "-limits,%g,%g-\n", &hints.lowest, &hints.highest);
    return hints;
}

VIntegerHints VIntegerHints::parse(const char* help)
{
    VIntegerHints hints;
    // %d stops at a decimal point, so "-spin,2.5,8,1-" sets only sliderMin, to 2.
    if (const char* spin = findAnnotation(help, "-spin"))
        std::sscanf(spin, "-spin,%d,%d,%d-\n", &hints.sliderMin, &hints.sliderMax, &hints.step);
    if (const char* limits = findAnnotation(help, "-limits"))
        std::sscanf(limits, "-limits,%d,%d-\n", &hints.lowest, &hints.highest);
    return hints;
}
