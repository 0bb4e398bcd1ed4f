// The turntable's rotation-centre chooser (environment, object or a custom node) as the render
// dialog's turntable page holds it: a widget the turntable feature makes, and the two values it
// reports.
#pragma once
#include <functional>

class QWidget;

class VRotationCenterChooser
{
  public:
    virtual ~VRotationCenterChooser() = default;

    // The chooser's widget; the page lays it out and owns it through its parent.
    virtual QWidget* widget() = 0;
    // Rebuilds the scene tree, marking the node with this id.
    virtual void populate(int centerNodeId) = 0;
    // Selects a centre type; cameraSettingsChanged keeps the user's own camera.
    virtual void setCenterType(int type, bool cameraSettingsChanged) = 0;

    // Called by the chooser when the user picks a centre type or a node.
    std::function<void(int)> rotationCenterModeChanged;
    std::function<void(int)> selectedNodeIdChanged;
};
