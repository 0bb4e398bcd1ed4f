#pragma once

// Registers the turntable web-output resources; there are none yet.
void register_vr_resources();
