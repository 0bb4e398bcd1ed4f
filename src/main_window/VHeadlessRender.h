// The command-line render: one scene file rendered without a main window ("-render",
// "-server"), and the small start-up helpers beside it.
#pragma once
#include <QString>

// The frames an animation job renders in place of its own range ("-frames"); both -1 to keep
// the job's range.
struct VFrameRangeOverride {
    int first = -1;
    int last = -1;
    bool given() const { return first >= 0 && last >= first; }
};

// Renders the scene file and returns 0; -1 when there is no scene path. Other failures end
// the process with -1 after their message. renderFolder: the folder the user chose for the
// job's output (as the Renderings folder, the job may write there); empty for none.
int run_headless_render(const char* programPath, const char* scenePath, bool removeScene, bool server,
                        int threads, VFrameRangeOverride frames = {}, const QString& renderFolder = {});
// "Error: <message>" on standard error (a command-line render never shows a box).
void print_error(const char* message);
// Makes sure a Qt application object exists for the engine's Qt output module.
bool ensure_output_application();
// Starts the program again, detached: with "-first" when the argument is empty or "-first".
void restart_detached(const char* argument);
