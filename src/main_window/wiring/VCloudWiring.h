// The cloud-sharing dock's wiring: the cloud plug-in makes the dock, the wiring places it when
// it is first shown and asks for a login first when nobody is logged in; Window > Vistrel
// Cloud... and the main toolbar's button show and hide it, and the plug-in may ask for it.
#pragma once
#include "VFeatureWiring.h"

#include <QPointer>

class QDockWidget;

class VCloudWiring : public VFeatureWiring
{
    Q_DECLARE_TR_FUNCTIONS(VMainWindow)

  public:
    using VFeatureWiring::VFeatureWiring;
    ~VCloudWiring() override;

    void createWindows() override;
    void addEntries(VMenuRegistry& menus) override;
    void connectFeatures() override;

    // Null when the plug-in has no dock.
    QDockWidget* cloudDockWindow() const { return dock; }
    // Hides a visible cloud dock, else shows it.
    void toggleLoftBay();
    // Shows and raises the cloud dock, after a login when nobody is logged in.
    void showLoftBay();

  private:
    QPointer<QDockWidget> dock;
    bool placed = false;
};
