// One feature's wiring into the main window: it makes the feature's docks and windows, adds
// their menu entries, docks and window shortcuts through the menu registry, and connects the
// feature to the frame (the toolbars, the central view) and to the core's signals. Each wiring
// is one file of its own in wiring/ that registers itself (VISTREL_WIRING, VFeatureWirings.h);
// the main window makes every registered wiring and runs its steps, so it names none of them.
// The menus' texts keep the main window's translation context, which holds every menu text.
#pragma once
#include <QCoreApplication>
#include <QObject>

class VContext;
class VMainWindow;
class VMenuRegistry;

class VFeatureWiring : public QObject
{
    Q_DECLARE_TR_FUNCTIONS(VMainWindow)

  public:
    VFeatureWiring(VMainWindow& window, VContext* context);
    ~VFeatureWiring() override;

    // The steps, in the order the window runs them; each step runs for every wiring before
    // the next step begins.
    // The docks and windows made at start, with the window as their parent.
    virtual void createWindows() {}
    // Menu entries in their groups, window shortcuts and the dock list.
    virtual void addEntries(VMenuRegistry& menus);
    // Connections to the toolbars, the central view and the core, once every feature's
    // windows and the central view exist.
    virtual void connectFeatures() {}
    // Puts the docks where the saved window state has them (or at their home) at start.
    virtual void placeDocks() {}
    // Closes the feature's windows that work on the scene: a scene is ready, or the program
    // quits.
    virtual void closeSceneWindows() {}
    // The program quits, once the scene windows are closed: stops what runs.
    virtual void quit() {}

  protected:
    VMainWindow& window;
    VContext* context;
};
