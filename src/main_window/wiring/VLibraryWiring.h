// The library window's wiring: the library context makes the dock through the maker this
// wiring hands it (the material library's dialogs are the library window's widgets);
// Window > Library with its pages, the M key, the toolbar's library buttons, and the renderings
// upload of the plug-ins.
#pragma once
#include "VFeatureWiring.h"

class QAction;
class VLibraryWindow;
class VPluginInterface;

class VLibraryWiring : public VFeatureWiring
{
    Q_DECLARE_TR_FUNCTIONS(VMainWindow)

  public:
    using VFeatureWiring::VFeatureWiring;
    ~VLibraryWiring() override;

    void createWindows() override;
    void addEntries(VMenuRegistry& menus) override;
    void connectFeatures() override;
    void placeDocks() override;
    void quit() override;

    VLibraryWindow* libraryWindow() const { return dock; }

    // Shows the library window on its first page, or hides it when it is in view.
    void toggleLibrary();
    // A page number shows the library window on that page; 0 toggles the window.
    void showLibraryPage(int page);
    void showLibraryPageAction(QAction* action);
    // M: the library window on its Materials page, or away.
    void toggleMaterials();
    // Runs the renderings upload dialog over the window.
    void uploadRenderingsToGrabCAD();
    // Hands the file paths of the items selected on the library window's page to the plug-in
    // (an empty list from a page without files).
    void sendPluginSelectedItems(VPluginInterface* plugin);

  private:
    void installLibraryWindow();

    VLibraryWindow* dock = nullptr;
    // Made here while the library context makes none; the context deletes its own.
    bool ownsDock = false;
};
