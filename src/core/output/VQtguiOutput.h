#pragma once

class tvkScene;

// Registers the "qtgui" output driver with the scene: a render then shows its image in the
// output window published for it.
void register_qtgui_output(tvkScene* scene);
