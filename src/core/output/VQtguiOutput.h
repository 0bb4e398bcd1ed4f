#pragma once

class tvkScene;

// Registers the "qtgui" output driver with the scene. The output window is not built yet:
// nothing is registered, so a render warns that it cannot open "qtgui" and writes its files.
void register_qtgui_output(tvkScene* scene);
