// The project window's wiring: its dock, the menus it fills (Environment, Camera, Settings
// and View > Scene Sets, through VProjectMenus), Window > Project with its pages, the keys of
// those entries, the background switches and the toolbars' project buttons.
#pragma once
#include "VFeatureWiring.h"

class QAction;
class VProjectMenus;
class VProjectWindow;

class VProjectWiring : public VFeatureWiring
{
    Q_DECLARE_TR_FUNCTIONS(VMainWindow)

  public:
    using VFeatureWiring::VFeatureWiring;
    ~VProjectWiring() override;

    void createWindows() override;
    void addEntries(VMenuRegistry& menus) override;
    void connectFeatures() override;
    void placeDocks() override;

    VProjectWindow* projectWindow() const { return dock; }
    VProjectMenus* menus() const { return projectMenus; }

    // Space and "Project...": hides the project window when it is in view, else opens it.
    void toggleProject();
    // A page number opens the project window on that page; 0 toggles the window.
    void showProjectPage(int page);
    void showProjectPageAction(QAction* action);
    void editMaterial();
    void editCamera();
    void showScenePage();
    // The background as one undo step: the environment image or the plain colour (the
    // backplate hidden), or the backplate over the background as it was.
    void showEnvironment();
    void showColorBackground();
    void showBackplate();

  private:
    void showBackground(bool environmentShown);
    void addProjectPagesMenu(VMenuRegistry& menus);

    VProjectWindow* dock = nullptr;
    VProjectMenus* projectMenus = nullptr;
};
