#include "VQtguiOutput.h"

void register_qtgui_output(tvkScene*) {}
