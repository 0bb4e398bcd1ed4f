/*
 * Feeds photon tracing from one chain: sixteen candidate numbers first, then the generator. Call
 * seed before drawing, because an all-zero generator yields only zeros; the constants seed puts in
 * y, z and w rule that out.
 */
#include "lighting/tvkRT_gi_chain.h"

#include <cmath>

float tvkRT_gi_chain::next_uniform()
{
    if (read_index < 16)
        return candidate[read_index++];
    return next_number();
}

void tvkRT_gi_chain::seed(int32_t v, int, int)
{
    x = uint32_t(v);
    y = 362436069u;
    z = 521288629u;
    w = 88675123u;
}

float tvkRT_gi_chain::next_number()
{
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ (t ^ (t >> 8));
    // w × 2^-32 in double, then narrowed without rounding up to 1.
    const float f = float(double(w) * (1.0 / 4294967296.0));
    return f < 1.f ? f : 0.99999994f;
}

void tvkRT_gi_chain::fill_uniform()
{
    for (float& c : candidate)
        c = next_number();
}

void tvkRT_gi_chain::mutate(Controller& controller, int lo, int hi)
{
    controller.attempts += 1;
    const float rate = controller.attempts < 10 ? 0.01f : 0.01f / (float(controller.attempts) * 0.1f);
    controller.step += (controller.ratio - 0.234f) * rate;
    // A step of 0.2 gives an exponent near 6, so a draw of 0.5 moves a number by about 0.016; a
    // larger step lowers the exponent and lengthens the moves.
    const float exponent = 1.f / (std::fabs(controller.step) + 1e-5f) + 1.f;
    for (int d = lo; d <= hi; ++d) {
        const float e = std::pow(next_number(), exponent);
        const float v = next_number();
        float c = state[d] + (v >= 0.5f ? e : -e);
        if (c < 0.f)
            c = -c;
        else if (c >= 1.f)
            c = 2.f - c;
        candidate[d] = c;
    }
}
