// Queued parameter edits (codes 13, 14, 23 and 24): the edit travels as a pointer at
// argument offset 0; the render thread writes it back or deletes it.
#pragma once
#include "base/tvk_types.h"

class tvkInstaller_edit;
class tvkShader_edit;
struct tvkRT_command;

tvkRT_command* tvkRT_edit_command(int code, tvkShader_edit* edit);
tvkRT_command* tvkRT_edit_command(int code, tvkInstaller_edit* edit);
// Runs one of the edit commands; false for other codes. lighting_changed (may be null) is
// set when an applied shader edit changed the scene's lighting.
bool tvkRT_edit_run_command(tvkRay* ray, tvkRT_command* command, bool* lighting_changed);
