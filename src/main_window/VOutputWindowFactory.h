#pragma once

// Lets the output thread make an output window for every final render, shown on the display.
// Without a display (the offscreen platform) renders run without a window.
void install_output_window_factory();
