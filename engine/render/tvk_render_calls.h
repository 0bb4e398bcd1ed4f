// Installs what lower layers reach the tracer through: a light's illuminate, the shading
// layer's shadow rays and texture coordinates. The engine object does it at start-up and the
// first tracing state does it too (the first call installs, later ones do nothing); a call
// made before either finds no tracer, as before any scene is compiled.
#pragma once

void tvk_render_install_calls();
