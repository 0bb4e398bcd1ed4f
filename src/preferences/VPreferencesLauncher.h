// Opens the preferences dialog for the main window and carries out what follows a
// "Save changes": background shade, material-preview environment, restart, library redraw.
#pragma once
#include <functional>

class QWidget;
class VContext;

struct VPreferencesFollowUps {
    // Shades the realtime view's background to a brightness level (-3 .. 3).
    std::function<void(int level)> shadeBackground;
    // Offers to save a modified scene before a restart; false when the program must stay
    // (the chosen save failed), and then it does not restart.
    std::function<bool()> confirmQuit;
    // The library window (null while there is none).
    std::function<QWidget*()> libraryWindow;
};

class VPreferencesLauncher
{
  public:
    // Runs the dialog modally over the main window. True when it was accepted. After an
    // accepted dialog that asked for a restart the program restarts and the process ends.
    static bool run(VContext* context, QWidget* mainWindow, const VPreferencesFollowUps& followUps);
};
