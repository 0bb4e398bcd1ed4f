// What the turntable wizard asks of the render dialog: the render dialog implements it and the
// main window hands it to the wizard, so the two windows need not know each other.
#pragma once

class VTurntableRenderHost
{
  public:
    virtual ~VTurntableRenderHost() = default;

    // Renders the turntable now, on the dialog's output page; false when the dialog's own
    // checks refused the render.
    virtual bool renderVRNow() = 0;
    // Shows the dialog on its output page with the turntable output chosen.
    virtual void showVRSettings() = 0;
    // The output page shows the turntable settings again as they now stand.
    virtual void refreshVRSettings() = 0;
};
