// Called once by main before any widget of this library is made; safe to call again.
#pragma once

void vistrelwidgets_init_resources();
