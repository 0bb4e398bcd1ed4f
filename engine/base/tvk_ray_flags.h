// Bits of the engine ray's flag word that the tracer sets and the program's samplers read.
#pragma once
#include <cstdint>

// The trace hit something that moves within the shutter; the motion-blur sampler integrates
// over the shutter only then.
constexpr uint32_t tvkRAY_HIT_MOVING = 0x80000000u;
