/*
 * Works out a pixel's channel offsets by walking the mask bits upward from 0x2 with a running
 * offset that starts behind the three colour floats.
 */
#include "output/tvk_channel_layout.h"

#include <algorithm>

#include "defs/tvk_options.h"

// Mask 0x107 with four extra channels gives alpha 3, depth 4, extra 5 and count 9.
tvkChannel_layout tvk_output_channel_layout(const tvkOptions& o)
{
    tvkChannel_layout l;
    const uint32_t m = o.output_mask;
    int next = 3;
    if (m & 0x2)
        l.alpha = next++;
    if (m & 0x4)
        l.depth = next++;
    if (m & 0x8) {
        l.normal = next;
        next += 3;
    }
    // Three zeros for 0x10, as the pixel samplers pack them.
    if (m & 0x10)
        next += 3;
    if (m & 0x20)
        next += 3;
    if (m & 0x40)
        next += 3;
    if (m & 0x80)
        next += 3;
    if (m & 0x100) {
        l.extra = next;
        next += std::max(o.extra_channels, 0);
    }
    l.count = next;
    return l;
}
