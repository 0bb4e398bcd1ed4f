// Where each kind of value sits inside a rendered pixel, from the options' output mask:
// colour 0–2, then alpha (0x2), depth (0x4, 1 float), normal (0x8, 3 floats), the zero and
// shading channels (0x10, 0x20, 0x40, 0x80: three floats each), then the pixel-buffer
// channels (0x100).
#pragma once

class tvkOptions;

struct tvkChannel_layout {
    int alpha = -1; // -1 = not rendered
    int depth = -1;
    int normal = -1;
    int extra = -1; // first pixel-buffer channel (channel "f1")
    int count = 3;  // floats per pixel
};

tvkChannel_layout tvk_output_channel_layout(const tvkOptions& options);
