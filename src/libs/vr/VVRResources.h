#pragma once

// Registers the turntable web-output resources (page and instruction templates, viewer script,
// icons, the widget bundle's property list) under ":/res/VR/".
void register_vr_resources();
